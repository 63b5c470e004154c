/*
 * Stores the recent host list under one key of a QSettings store. Every call opens the store
 * again, so the object holds nothing but the file path. Reads keep only distinct entries that
 * parse as SSH targets, at most Most of them.
 */
#include "app/RecentHosts.h"

#include "platform/linux/SshConnection.h"

#include <QSettings>
#include <memory>

namespace {

const QString kKey = QStringLiteral("RecentHosts");

std::unique_ptr<QSettings> open(const QString& file)
{
    // An empty path selects the account's native settings under the organisation and application
    // names. Any other path is an INI file.
    return file.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("Kestrane"), QStringLiteral("telvara-admin"))
                          : std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace

RecentHosts::RecentHosts(QString file) : m_file(std::move(file)) {}

QStringList RecentHosts::hosts() const
{
    QStringList hosts;
    for (const QString& host : open(m_file)->value(kKey).toStringList()) {
        QString why;
        // For example, a stored list of "a", "a" and an entry that does not parse comes back as
        // just "a"; reading stops adding once Most entries are kept.
        if (hosts.size() < Most && !hosts.contains(host) && parseSshTarget(host, &why))
            hosts << host;
    }
    return hosts;
}

void RecentHosts::remember(const QString& host)
{
    // Starting from the filtered read means every write also drops duplicates and entries that no
    // longer parse. `host` itself is stored without being checked.
    QStringList hosts = this->hosts();
    hosts.removeAll(host);
    hosts.prepend(host);
    // With Most already stored plus a new host, the new one comes first and the oldest falls off.
    open(m_file)->setValue(kKey, hosts.mid(0, Most));
}
