#pragma once

#include <QWidget>

// The borderless window that covers start-up. It has no behaviour of its own.
class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);
};
