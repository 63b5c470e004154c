#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

enum class BoxIcon { None, Information, Warning, Error };
enum class BoxButtons { Ok, YesNo, YesNoCancel };
// Closed: the box was dismissed without a button (Escape, the title bar's
// close button); each caller decides what that counts as. A box with a Cancel
// button answers Cancel instead.
enum class BoxAnswer { Ok, Yes, No, Cancel, Closed };

// One modal message box as the program asks for it.
struct MessageBox {
    BoxIcon icon = BoxIcon::None;
    QString title;
    QString text;      // line breaks as the program writes them (CR LF)
    BoxButtons buttons = BoxButtons::Ok;
    BoxAnswer defaultButton = BoxAnswer::Ok;
    // The window the box belongs to: it is shown above it and is modal to it.
    // None: the active window, if any.
    QObject* owner = nullptr;
};

// The seam: shows a box modally and returns the user's answer.
class IMessageBoxSeam {
public:
    virtual ~IMessageBoxSeam() = default;
    virtual BoxAnswer show(const MessageBox& box) = 0;
};

// The kinds of box the program shows. Every box goes through here, so the
// titles, icons and buttons of each kind are decided in one place.
class MessageBoxes {
public:
    MessageBoxes(IMessageBoxSeam& seam, QString applicationTitle);

    const QString& applicationTitle() const { return m_title; }
    // The window that every box from now on belongs to: the splash window
    // while it covers start-up, the main window after.
    void setOwner(QObject* owner) { m_owner = owner; }

    void warning(const QString& text);      // "Warning", OK
    void error(const QString& text);        // "Error", OK
    void information(const QString& text);  // "Information", OK
    void plain(const QString& text);        // application title, no icon, OK
    // The general error report for an error that no operation caught.
    void applicationError(const QString& text);
    BoxAnswer warningQuestion(const QString& text, BoxButtons buttons, BoxAnswer defaultButton);
    BoxAnswer captioned(const QString& caption, BoxIcon icon, const QString& text);

private:
    BoxAnswer show(BoxIcon icon, const QString& title, const QString& text,
                   BoxButtons buttons = BoxButtons::Ok, BoxAnswer defaultButton = BoxAnswer::Ok);

    IMessageBoxSeam& m_seam;
    QString m_title;
    QPointer<QObject> m_owner;
};

// An error text as the general error report shows it: a full stop is appended
// when the last character sorts after ".".
QString withFullStop(const QString& text);

// A message in the program's own words, then the system's reason (and the
// file it concerns) on a line of their own; the message alone without one.
QString withReason(const QString& message, const QString& reason);
// The system's words for an errno, and the file: "Permission denied: /path".
QString systemReason(int error, const QString& file);
