#pragma once

#include <QFrame>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TRadioGroup;

// One output line layout: separators, date and time formats with previews,
// and the format builder. The main window holds four of these.
class TfmtFrame : public QFrame {
    Q_OBJECT
public:
    explicit TfmtFrame(const QString& name, QWidget* parent = nullptr);

    TRadioGroup* rgSep1;
    TRadioGroup* rgSep2;
    QGroupBox* GBDate;
    QLineEdit* ebDate;
    QLabel* pnDate;
    QGroupBox* GBTime;
    QLineEdit* ebTime;
    QLabel* pnTime;
    QGroupBox* GBFormatBuilder;
    QWidget* Panel1;
    QPushButton* btnClear;
    QLabel* Label6;
    QListWidget* lbTokens;
    QPlainTextEdit* ebFormatString;

    // The frame's change hook: marks the configuration changed.
    void cfgChanged();

signals:
    void configChanged();
};
