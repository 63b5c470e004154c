#pragma once

#include <QString>

// Text with every character up to the blank (blanks and control characters)
// removed from both ends, as the classic runtime's Trim does.
QString trimmedOfControls(const QString& text);
