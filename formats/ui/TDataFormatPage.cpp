#include "formats/ui/TDataFormatPage.h"

#include "formats/ui/TfmtFrame.h"

#include <QTabWidget>
#include <QVBoxLayout>

TDataFormatPage::TDataFormatPage(MessageBoxes& boxes, const FormatLocale& locale, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TSData"));
    PCDataFormat = new QTabWidget(this);
    PCDataFormat->setObjectName(QStringLiteral("PCDataFormat"));
    fmtFrameDig = new TfmtFrame(QStringLiteral("fmtFrameDig"), boxes, locale, PCDataFormat);
    fmtFrameAna = new TfmtFrame(QStringLiteral("fmtFrameAna"), boxes, locale, PCDataFormat);
    fmtFrameSer = new TfmtFrame(QStringLiteral("fmtFrameSer"), boxes, locale, PCDataFormat);
    fmtFrameCombined = new TfmtFrame(QStringLiteral("fmtFrameCombined"), boxes, locale, PCDataFormat);
    PCDataFormat->addTab(fmtFrameDig, QStringLiteral("D&igital"));
    PCDataFormat->addTab(fmtFrameAna, QStringLiteral("Analog&ue"));
    PCDataFormat->addTab(fmtFrameSer, QStringLiteral("&RS232"));
    PCDataFormat->addTab(fmtFrameCombined, QStringLiteral("&Combined"));
    PCDataFormat->setCurrentWidget(fmtFrameAna);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PCDataFormat);

    for (TfmtFrame* frame : {fmtFrameDig, fmtFrameAna, fmtFrameSer, fmtFrameCombined})
        connect(frame, &TfmtFrame::configChanged, this, &TDataFormatPage::configChanged);
}
