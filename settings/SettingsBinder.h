#pragma once

#include <QHash>

class ProfileDocument;
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// Binds each name of the settings table to a getter and a setter and walks
// the table to load and save them. A value set "plainly" runs what a user's
// change would run (and only when the value changes); a "silent" one does not.
// Knows no widget: the pages bind their controls through widgets/SettingControls.
class SettingsBinder {
public:
    struct Accessor {
        std::function<QVariant()> get;
        std::function<void(const QVariant& value, bool silently)> set;
    };

    void bind(const QString& name, Accessor accessor);

    // The value a missing key loads for this binding, instead of the key table's
    // (a folder, say, that differs from one system to another).
    void setDefault(const QString& name, const QString& value) { m_defaults.insert(name, value); }

    // Bindings that the key table names and nobody bound; empty when complete.
    QStringList missingBindings() const;

    // Applies rows 2 to 79 of the file's text in table order; the greeting is
    // shown first when GENERAL/FirstTimeUse is true. Errors of the handlers
    // that run propagate to the caller.
    void load(const ProfileDocument& reader, const std::function<void()>& showGreeting) const;
    // Writes the 78 keys in writing order into the file's text, which the
    // caller then puts in place of the file at once.
    void save(ProfileDocument& document) const;

private:
    const Accessor& accessor(const char* name) const;

    QHash<QString, Accessor> m_accessors;
    QHash<QString, QString> m_defaults;
};
