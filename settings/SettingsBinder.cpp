/*
 * Connects the key table to the pages' controls: bind files a getter and setter under each binding
 * name, load walks the table from row 2 and feeds what the profile holds to the setters, and save
 * walks the writing order and reads values back through the getters. Binding must be complete
 * first, because load and save throw std::logic_error at the first unbound name; missingBindings
 * names those beforehand.
 */
#include "settings/SettingsBinder.h"

#include "settings/ProfileFile.h"
#include "settings/SettingsKeys.h"

#include <stdexcept>

using namespace Settings;

void SettingsBinder::bind(const QString& name, Accessor accessor)
{
    // A second bind under the same name replaces the first, since QHash::insert overwrites.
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

void SettingsBinder::load(const ProfileDocument& reader, const std::function<void()>& showGreeting) const
{
    // The greeting's read falls back to false rather than to the row's own default.
    const KeyRow& greeting = row(1);
    if (reader.readBool(QLatin1String(greeting.section), QLatin1String(greeting.readAs), false))
        showGreeting();

    // Rows are applied in table order; an exception from accessor or from a setter stops the walk
    // with the earlier rows already set.
    for (const KeyRow& row : keyTable().subspan(1)) {
        const Accessor& target = accessor(row.binding);
        if (row.rule == LoadRule::SetUnchecked) {
            target.set(false, false);
            continue;
        }
        const QString section = QLatin1String(row.section);
        const QString key = QLatin1String(row.readAs);
        // A default from setDefault wins over the table's; for example, a Boolean row with default
        // "1" and no override loads true when its key is missing.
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
}

void SettingsBinder::save(ProfileDocument& document) const
{
    for (const int number : writeOrder()) {
        const KeyRow& row = Settings::row(number);
        QString text;
        if (row.rule == LoadRule::Greeting) {
            text = QStringLiteral("0");  // the greeting has been shown once the file is saved
        } else {
            QVariant value = accessor(row.binding).get();
            // Inverted rows are flipped back, so the file keeps the table's sense: a check box
            // that shows true saves "0".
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
}
