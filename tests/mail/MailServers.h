#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// Real mail servers on 127.0.0.1 (Dovecot for POP3 and IMAP, aiosmtpd for
// SMTP, plain and TLS, plus a silent, a self-signed and a hanging-up peer),
// started by mail_servers.py and stopped with this object.
class MailServers {
public:
    // The servers, or nothing with the reason in `whyNot` when the machine
    // lacks them.
    static std::unique_ptr<MailServers> start(QString* whyNot);
    ~MailServers();

    int port(const char* name) const { return m_ports.value(QLatin1String(name)).toInt(); }
    QString caFile() const { return m_ports.value(QStringLiteral("ca")).toString(); }
    QString user() const { return m_ports.value(QStringLiteral("user")).toString(); }
    QString password() const { return m_ports.value(QStringLiteral("password")).toString(); }

private:
    MailServers() = default;
    QTemporaryDir m_dir;
    QProcess m_process;
    QJsonObject m_ports;
};
