#pragma once

#include <QWidget>

class QTabWidget;
class TfmtFrame;

// The "Data Format" page: one format frame for each kind of output line.
class TDataFormatPage : public QWidget {
    Q_OBJECT
public:
    explicit TDataFormatPage(QWidget* parent = nullptr);

    QTabWidget* PCDataFormat;
    TfmtFrame* fmtFrameDig;
    TfmtFrame* fmtFrameAna;
    TfmtFrame* fmtFrameSer;
    TfmtFrame* fmtFrameCombined;
};
