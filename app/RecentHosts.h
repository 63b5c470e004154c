#pragma once

#include <QString>
#include <QStringList>

// The servers this account administered with --host, newest first, kept in
// its own configuration (~/.config/Kestrane/telvara-admin.conf), never in the
// machine's settings. What is read back is checked as --host checks it: an
// entry that ssh could take as an option is dropped.
class RecentHosts {
public:
    static constexpr int Most = 8;

    // `file`: where they are kept; the account's own file by default.
    explicit RecentHosts(QString file = QString());

    QStringList hosts() const;
    // Puts `host` first (once), keeping at most Most.
    void remember(const QString& host);

private:
    QString m_file;
};
