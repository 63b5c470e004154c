/*
 * Turns each kind of message into one MessageBox with its title, icon and buttons, and hands it to
 * the seam, which shows it and returns the answer. The owner set last goes into every box.
 * QPointer reads null once that window is destroyed, so the box then has no owner.
 */
#include "platform/MessageBoxes.h"

#include <cstring>

MessageBoxes::MessageBoxes(IMessageBoxSeam& seam, QString applicationTitle)
    : m_seam(seam), m_title(std::move(applicationTitle))
{
}

BoxAnswer MessageBoxes::show(BoxIcon icon, const QString& title, const QString& text,
                             BoxButtons buttons, BoxAnswer defaultButton)
{
    // Every public kind ends here, so the seam is the only place a box is shown.
    return m_seam.show(MessageBox{icon, title, text, buttons, defaultButton, m_owner.data()});
}

void MessageBoxes::warning(const QString& text) { show(BoxIcon::Warning, QStringLiteral("Warning"), text); }
void MessageBoxes::error(const QString& text) { show(BoxIcon::Error, QStringLiteral("Error"), text); }
void MessageBoxes::information(const QString& text) { show(BoxIcon::Information, QStringLiteral("Information"), text); }
void MessageBoxes::plain(const QString& text) { show(BoxIcon::None, m_title, text); }
void MessageBoxes::applicationError(const QString& text) { show(BoxIcon::Error, m_title, withFullStop(text)); }

BoxAnswer MessageBoxes::warningQuestion(const QString& text, BoxButtons buttons, BoxAnswer defaultButton)
{
    return show(BoxIcon::Warning, QStringLiteral("Warning"), text, buttons, defaultButton);
}

BoxAnswer MessageBoxes::captioned(const QString& caption, BoxIcon icon, const QString& text)
{
    return show(icon, caption, text);
}

QString withReason(const QString& message, const QString& reason)
{
    // e.g. "Cannot save" with "Permission denied: /a" gives "Cannot save\nPermission denied: /a";
    // an empty reason adds no line.
    return reason.isEmpty() ? message : message + QLatin1Char('\n') + reason;
}

QString systemReason(int error, const QString& file)
{
    // strerror() gives the locale's text for the errno, e.g. EACCES gives "Permission denied" in
    // an English locale.
    return QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") + file;
}

QString withFullStop(const QString& text)
{
    // e.g. "Disk full" becomes "Disk full.", while "Disk full." and "Stopped!" stay as they are;
    // an empty text stays empty.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}
