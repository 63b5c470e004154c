#pragma once

#include <QString>

class QCheckBox;
class QPlainTextEdit;
class TRadioGroup;

// Sets a check box or a radio group without running the handler bound to it,
// whether or not the state changes.
void SetCheckedSilently(bool value, QCheckBox* box);
void SetItemIndexSilently(int value, TRadioGroup* group);

// A memo's setter reports a change even for equal text; setting the text it
// already holds must be no change.
void setMemoText(QPlainTextEdit* memo, const QString& text);
