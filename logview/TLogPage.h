#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;
class QTableView;

// The "Log" page: the service log view and its buttons.
class TLogPage : public QWidget {
    Q_OBJECT
public:
    explicit TLogPage(QWidget* parent = nullptr);

    // A virtualised one-column view: a log of millions of lines costs only
    // its line offsets, where a text document would hold every line.
    QTableView* MemoMessage;
    QPushButton* btnRefreshLog;
    QCheckBox* cbVerbose;
    QPushButton* btnClearLog;
};
