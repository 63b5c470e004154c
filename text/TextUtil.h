#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Text with every character up to the blank (blanks and control characters)
// removed from both ends, as the classic runtime's Trim does.
QString trimmedOfControls(const QString& text);

// A file written on either system is UTF-8 when its bytes are valid UTF-8,
// otherwise Windows-1252, the code page in which Windows programs of Western
// Europe write their files.
bool isValidUtf8(const QByteArray& bytes);
// Every byte maps to one character, so no byte is ever replaced and encoding
// the text again gives the same bytes.
QString fromWindows1252(const QByteArray& bytes);
// The text in Windows-1252, or nothing when a character has no place in it.
std::optional<QByteArray> toWindows1252(const QString& text);
