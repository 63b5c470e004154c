#pragma once

#include "platform/SafeFile.h"

#include <QHash>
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

    enum class LoadResult { Loaded, Unreadable };
    // Reads the file and applies rows 2 to 79 in table order; the greeting is
    // shown first when GENERAL/FirstTimeUse is true. Errors of the handlers
    // that run propagate to the caller. Unreadable leaves why in `problem`.
    LoadResult load(const QString& path, const std::function<void()>& showGreeting, QString* problem) const;
    // Writes the 78 keys in writing order into the file's text and replaces
    // the file once; false when it could not be read or written (the file is
    // then as it was, and `problem` says why). whileWaiting runs while another
    // program holds the folder.
    bool save(const QString& path, QString* problem, const SafeFile::WhileWaiting& whileWaiting = {}) const;

private:
    const Accessor& accessor(const char* name) const;

    QHash<QString, Accessor> m_accessors;
    QHash<QString, QString> m_defaults;
};
