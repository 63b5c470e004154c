#pragma once

#include <QWidget>
#include <array>

struct FormatLocale;
class MessageBoxes;
class SettingControls;
class QTabWidget;
class TfmtFrame;

// The "Data Format" page: one format frame for each kind of output line.
class TDataFormatPage : public QWidget {
    Q_OBJECT
public:
    TDataFormatPage(MessageBoxes& boxes, const FormatLocale& locale, QWidget* parent = nullptr);

    QTabWidget* PCDataFormat;
    TfmtFrame* fmtFrameDig;
    TfmtFrame* fmtFrameAna;
    TfmtFrame* fmtFrameSer;
    TfmtFrame* fmtFrameCombined;

    // The frames in the settings' order: Digital, Analogue, RS232, Combined.
    std::array<TfmtFrame*, 4> frames() const { return {fmtFrameDig, fmtFrameAna, fmtFrameSer, fmtFrameCombined}; }
    void bindSettings(SettingControls& controls);
    void FillTokenLists();
    void setSqlMode(bool sql);

signals:
    void configChanged();
};
