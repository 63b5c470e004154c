#include "formats/TDataFormatPage.h"

#include "formats/TfmtFrame.h"

#include <QTabWidget>
#include <QVBoxLayout>

TDataFormatPage::TDataFormatPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TSData"));
    PCDataFormat = new QTabWidget(this);
    PCDataFormat->setObjectName(QStringLiteral("PCDataFormat"));
    fmtFrameDig = new TfmtFrame(QStringLiteral("fmtFrameDig"), PCDataFormat);
    fmtFrameAna = new TfmtFrame(QStringLiteral("fmtFrameAna"), PCDataFormat);
    fmtFrameSer = new TfmtFrame(QStringLiteral("fmtFrameSer"), PCDataFormat);
    fmtFrameCombined = new TfmtFrame(QStringLiteral("fmtFrameCombined"), PCDataFormat);
    PCDataFormat->addTab(fmtFrameDig, QStringLiteral("Digital"));
    PCDataFormat->addTab(fmtFrameAna, QStringLiteral("Analogue"));
    PCDataFormat->addTab(fmtFrameSer, QStringLiteral("RS232"));
    PCDataFormat->addTab(fmtFrameCombined, QStringLiteral("Combined"));
    PCDataFormat->setCurrentWidget(fmtFrameAna);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PCDataFormat);
}
