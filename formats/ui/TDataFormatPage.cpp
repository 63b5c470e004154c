/*
 * Builds the "Data Format" page from four format frames in a tab widget and passes each frame's
 * configChanged on as the page's own. Every other call fans out to the frames in the fixed order
 * Digital, Analogue, RS232, Combined: settings binding with a key prefix for each frame, filling
 * of the token lists, and SQL mode. That order has to match both the indexes of
 * Settings::FrameNames and those of tokenVocabulary.
 */
#include "formats/ui/TDataFormatPage.h"

#include "formats/TokenVocabularies.h"
#include "formats/ui/TfmtFrame.h"
#include "settings/SettingsKeys.h"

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
    // Each & marks the tab's Alt shortcut letter: I, U, R and C.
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

void TDataFormatPage::bindSettings(SettingControls& controls)
{
    // Frame i gets Settings::FrameNames[i] followed by a dot as its prefix, so its keys read as
    // that name, a dot, and then a control name such as "ebDate".
    const auto all = frames();
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i]->bindSettings(controls, QLatin1String(Settings::FrameNames[i]) + QLatin1Char('.'));
}

void TDataFormatPage::FillTokenLists()
{
    const auto all = frames();
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i]->FillTokenList(tokenVocabulary(int(i)));
}

void TDataFormatPage::setSqlMode(bool sql)
{
    for (TfmtFrame* frame : frames())
        frame->setSqlMode(sql);
}
