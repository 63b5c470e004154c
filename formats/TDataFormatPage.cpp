/*
 * Builds the "Data Format" page as a tab widget holding four format frames, one per kind of output
 * line, all given the same locale. The constructor only creates and lays out the frames; it
 * connects no signals.
 */
#include "formats/TDataFormatPage.h"

#include "formats/TfmtFrame.h"

#include <QTabWidget>
#include <QVBoxLayout>

TDataFormatPage::TDataFormatPage(const FormatLocale& locale, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TSData"));
    PCDataFormat = new QTabWidget(this);
    PCDataFormat->setObjectName(QStringLiteral("PCDataFormat"));
    fmtFrameDig = new TfmtFrame(QStringLiteral("fmtFrameDig"), locale, PCDataFormat);
    fmtFrameAna = new TfmtFrame(QStringLiteral("fmtFrameAna"), locale, PCDataFormat);
    fmtFrameSer = new TfmtFrame(QStringLiteral("fmtFrameSer"), locale, PCDataFormat);
    fmtFrameCombined = new TfmtFrame(QStringLiteral("fmtFrameCombined"), locale, PCDataFormat);
    PCDataFormat->addTab(fmtFrameDig, QStringLiteral("Digital"));
    PCDataFormat->addTab(fmtFrameAna, QStringLiteral("Analogue"));
    PCDataFormat->addTab(fmtFrameSer, QStringLiteral("RS232"));
    PCDataFormat->addTab(fmtFrameCombined, QStringLiteral("Combined"));
    // The Analogue tab opens first, while the order of the addTab calls fixes the tab indexes from
    // 0 for Digital to 3 for Combined.
    PCDataFormat->setCurrentWidget(fmtFrameAna);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PCDataFormat);
}
