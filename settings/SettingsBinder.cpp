#include "settings/SettingsBinder.h"

#include "settings/ProfileFile.h"
#include "settings/SettingsKeys.h"

#include <stdexcept>

using namespace Settings;

void SettingsBinder::bind(const QString& name, Accessor accessor)
{
    m_accessors.insert(name, std::move(accessor));
}

QStringList SettingsBinder::missingBindings() const
{
    QStringList missing;
    for (const KeyRow& row : keyTable())
        if (row.rule != LoadRule::Greeting && !m_accessors.contains(QLatin1String(row.binding)))
            missing << QLatin1String(row.binding);
    return missing;
}

const SettingsBinder::Accessor& SettingsBinder::accessor(const char* name) const
{
    const auto it = m_accessors.constFind(QLatin1String(name));
    if (it == m_accessors.constEnd())
        throw std::logic_error(std::string("settings key bound to no control: ") + name);
    return *it;
}

SettingsBinder::LoadResult SettingsBinder::load(const QString& path, const std::function<void()>& showGreeting,
                                                QString* problem) const
{
    ProfileDocument reader;
    if (const ProfileLoad loaded = loadProfile(path, reader);
        loaded == ProfileLoad::Unreadable || loaded == ProfileLoad::TooLarge) {
        *problem = profileProblem(loaded, path);
        return LoadResult::Unreadable;
    }

    const KeyRow& greeting = row(1);
    if (reader.readBool(QLatin1String(greeting.section), QLatin1String(greeting.readAs), false))
        showGreeting();

    for (const KeyRow& row : keyTable().subspan(1)) {
        const Accessor& target = accessor(row.binding);
        if (row.rule == LoadRule::SetUnchecked) {
            target.set(false, false);
            continue;
        }
        const QString section = QLatin1String(row.section);
        const QString key = QLatin1String(row.readAs);
        const QString fallback = m_defaults.value(QLatin1String(row.binding), QString::fromUtf8(row.defaultValue));
        QVariant value;
        switch (row.type) {
        case ValueType::String: value = reader.readString(section, key, fallback); break;
        case ValueType::Integer: value = reader.readInteger(section, key, fallback.toInt()); break;
        case ValueType::Boolean: value = reader.readBool(section, key, fallback == QLatin1String("1")); break;
        }
        if (row.rule == LoadRule::Inverted)
            value = !value.toBool();
        target.set(value, row.rule == LoadRule::Silent || row.rule == LoadRule::Inverted);
    }
    return LoadResult::Loaded;
}

bool SettingsBinder::save(const QString& path, QString* problem, const SafeFile::WhileWaiting& whileWaiting) const
{
    // The 78 writes are applied to the file's text in memory, then the file is
    // replaced once: a failure or a crash never leaves half a save behind.
    ProfileDocument document;
    if (const ProfileLoad loaded = loadProfile(path, document);
        loaded == ProfileLoad::Unreadable || loaded == ProfileLoad::TooLarge) {
        *problem = profileProblem(loaded, path);
        return false;
    }
    for (const int number : writeOrder()) {
        const KeyRow& row = Settings::row(number);
        QString text;
        if (row.rule == LoadRule::Greeting) {
            text = QStringLiteral("0");  // the greeting has been shown once the file is saved
        } else {
            QVariant value = accessor(row.binding).get();
            if (row.rule == LoadRule::Inverted)
                value = !value.toBool();
            switch (row.type) {
            case ValueType::String: text = value.toString(); break;
            case ValueType::Integer: text = QString::number(value.toInt()); break;
            case ValueType::Boolean: text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0"); break;
            }
        }
        document.write(QLatin1String(row.section), QLatin1String(row.key), text);
    }
    const ProfileSave saved = saveProfile(path, document, whileWaiting);
    if (saved != ProfileSave::Saved)
        *problem = profileProblem(saved, path);
    return saved == ProfileSave::Saved;
}
