#pragma once

#include <QString>

class QLineEdit;

// Marks a box whose value the collector would refuse: a red frame and a
// tooltip that says what it accepts. Nothing is blocked: the value stays and
// is saved as typed. An empty reason takes the mark away.
void markRefused(QLineEdit* box, const QString& reason);
bool isMarkedRefused(const QLineEdit* box);
