#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TRadioGroup;

// What a page hands to bindSettings: a getter and a setter for each name of
// the settings table that the page shows, which the window gives to the
// settings core, and which of its controls edit a setting, so that the window
// can show every setting read-only at once.
class SettingControls {
public:
    // A value set "plainly" runs what a user's change would; a "silent" one does not.
    struct Access {
        std::function<QVariant()> get;
        std::function<void(const QVariant& value, bool silently)> set;
    };
    struct Binding {
        QString name;
        Access access;
    };

    void text(const QString& name, QLineEdit* edit);
    void memo(const QString& name, QPlainTextEdit* memo);
    void check(const QString& name, QCheckBox* box);
    void radio(const QString& name, TRadioGroup* group);
    // The combo box reports only the user's choices, so setting its index runs no handler.
    void combo(const QString& name, QComboBox* combo);
    // Shown, not edited.
    void caption(const QString& name, QLabel* label);
    // A value that no single control holds.
    void value(const QString& name, Access access) { m_bindings.append({name, std::move(access)}); }
    // The value a missing key loads for this name, instead of the key table's.
    void setDefault(const QString& name, const QString& value) { m_defaults.insert(name, value); }
    // A control that changes a setting without being bound to one (a chooser's button, say).
    void alsoEdits(QWidget* control) { m_others << control; }

    const QList<Binding>& bindings() const { return m_bindings; }
    const QHash<QString, QString>& defaults() const { return m_defaults; }
    // The controls that edit a setting, in binding order.
    const QList<QWidget*>& controls() const { return m_controls; }
    // Every setting still shown, selectable and copyable, but not changeable.
    void showReadOnly() const;

private:
    QList<Binding> m_bindings;
    QHash<QString, QString> m_defaults;
    QList<QWidget*> m_controls;
    QList<QWidget*> m_others;
};
