#include "platform/linux/ui/LinuxMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

QMessageBox::StandardButton toStandard(BoxAnswer answer)
{
    switch (answer) {
    case BoxAnswer::Ok: return QMessageBox::Ok;
    case BoxAnswer::Yes: return QMessageBox::Yes;
    case BoxAnswer::No: return QMessageBox::No;
    case BoxAnswer::Cancel: return QMessageBox::Cancel;
    case BoxAnswer::Closed: return QMessageBox::NoButton;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon toIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None: return QMessageBox::NoIcon;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

BoxAnswer LinuxMessageBoxes::show(const MessageBox& box)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (box.buttons == BoxButtons::YesNo)
        buttons = QMessageBox::Yes | QMessageBox::No;
    else if (box.buttons == BoxButtons::YesNoCancel)
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;

    // The program writes its breaks as CR LF; a lone CR breaks a line too.
    QString text = box.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));

    // A child of its window, so that the window manager keeps it above that
    // window (the splash included) and it is modal to it.
    QWidget* owner = qobject_cast<QWidget*>(box.owner);
    QMessageBox dialog(toIcon(box.icon), box.title, text, buttons, owner ? owner : QApplication::activeWindow());
    dialog.setTextFormat(Qt::PlainText);  // texts from files, servers and drivers are never markup
    dialog.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    dialog.setDefaultButton(toStandard(box.defaultButton));
    // Escape and the title bar's close button press a hidden button of their
    // own, so that closing is not taken for "No".
    QAbstractButton* closed = nullptr;
    if (box.buttons == BoxButtons::YesNoCancel) {
        dialog.setEscapeButton(QMessageBox::Cancel);
    } else {
        closed = dialog.addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
        closed->hide();
        dialog.setEscapeButton(closed);
    }
    dialog.exec();
    QAbstractButton* clicked = dialog.clickedButton();
    if (!clicked || clicked == closed)
        return BoxAnswer::Closed;
    switch (dialog.standardButton(clicked)) {
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    default: return BoxAnswer::Ok;
    }
}
