#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// A message that stays at the top of a window until what it says no longer
// holds: an icon, a text and, where there is something to do about it, one
// button. Unlike a message box it blocks nothing.
class TMessageBanner : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Information, Warning };

    TMessageBanner(Kind kind, const QString& buttonCaption, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

    QLabel* lbText;
    QPushButton* btnAction;  // null without a button

signals:
    void actionClicked();
};
