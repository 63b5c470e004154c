/*
 * Each binding method records a getter and a setter for one named setting and, except for
 * captions, the control itself, so the window can later read, load and freeze every setting.
 * Setters receive a silently flag; check boxes and radio groups honour it by blocking signals,
 * while the text, memo, combo and caption setters ignore it.
 */
#include "widgets/SettingControls.h"

#include "widgets/SilentSetters.h"
#include "widgets/TRadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

void SettingControls::text(const QString& name, QLineEdit* edit)
{
    m_controls << edit;
    value(name, {[edit] { return QVariant(edit->text()); },
                 [edit](const QVariant& v, bool) { edit->setText(v.toString()); }});
}

void SettingControls::memo(const QString& name, QPlainTextEdit* memo)
{
    m_controls << memo;
    // setMemoText skips equal text, so loading the value a memo already holds reports no change.
    value(name, {[memo] { return QVariant(memo->toPlainText()); },
                 [memo](const QVariant& v, bool) { setMemoText(memo, v.toString()); }});
}

void SettingControls::check(const QString& name, QCheckBox* box)
{
    m_controls << box;
    value(name, {[box] { return QVariant(box->isChecked()); },
                 [box](const QVariant& v, bool silently) {
                     if (silently)
                         SetCheckedSilently(v.toBool(), box);
                     else
                         box->setChecked(v.toBool());
                 }});
}

void SettingControls::radio(const QString& name, TRadioGroup* group)
{
    m_controls << group;
    value(name, {[group] { return QVariant(group->itemIndex()); },
                 [group](const QVariant& v, bool silently) {
                     if (silently)
                         SetItemIndexSilently(v.toInt(), group);
                     else
                         group->setItemIndex(v.toInt());
                 }});
}

void SettingControls::combo(const QString& name, QComboBox* combo)
{
    m_controls << combo;
    value(name, {[combo] { return QVariant(combo->currentIndex()); },
                 [combo](const QVariant& v, bool) {
                     const int index = v.toInt();
                     // An index outside the items, such as 5 with three items, clears the
                     // selection rather than picking one.
                     combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
                 }});
}

void SettingControls::caption(const QString& name, QLabel* label)
{
    // Not added to the controls, so showReadOnly leaves captions untouched.
    value(name, {[label] { return QVariant(label->text()); },
                 [label](const QVariant& v, bool) { label->setText(v.toString()); }});
}

void SettingControls::showReadOnly() const
{
    // Edits and memos become read-only rather than disabled so their text can still be selected;
    // other bound controls, and every control passed to alsoEdits, are disabled.
    for (QWidget* control : m_controls) {
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setReadOnly(true);  // still selectable and copyable
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            memo->setReadOnly(true);
        else
            control->setEnabled(false);
    }
    for (QWidget* control : m_others)
        control->setEnabled(false);
}
