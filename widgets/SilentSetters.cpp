/*
 * Sets a control's state with its signals blocked so bound handlers do not run, and sets a memo's
 * text only when it differs from what it holds.
 */
#include "widgets/SilentSetters.h"

#include "widgets/TRadioGroup.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>

void SetCheckedSilently(bool value, QCheckBox* box)
{
    const QSignalBlocker blocker(box);
    box->setChecked(value);
}

void SetItemIndexSilently(int value, TRadioGroup* group)
{
    const QSignalBlocker blocker(group);
    group->setItemIndex(value);
}

void setMemoText(QPlainTextEdit* memo, const QString& text)
{
    if (memo->toPlainText() != text)
        memo->setPlainText(text);
}
