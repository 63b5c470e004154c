#pragma once

#include <QWidget>

struct FormatLocale;
class MessageBoxes;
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

signals:
    void configChanged();
};
