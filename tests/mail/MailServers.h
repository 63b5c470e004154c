#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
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
    // A second mailbox, empty, whose password is not ASCII.
    QString utf8User() const { return m_ports.value(QStringLiteral("utf8user")).toString(); }
    QString utf8Password() const { return m_ports.value(QStringLiteral("utf8password")).toString(); }

private:
    MailServers() = default;
    static std::unique_ptr<MailServers> startOnce(QString* whyNot);
    QTemporaryDir m_dir;
    QProcess m_process;
    QJsonObject m_ports;
};

// A test suite with one set of servers for those of its tests that need them,
// whose test CA stands for the system's certificate store. Such a test calls
// requireServers() first, in SetUp or at its top (then returning when
// IsSkipped() or HasFatalFailure()): the first call in the suite starts the
// servers; it skips the test where the machine lacks them, and fails it where
// they do not start. Tests that do not call it start nothing.
template <class Base>
class WithMailServers : public Base {
protected:
    static void TearDownTestSuite()
    {
        delete servers;
        servers = nullptr;
        tried = false;
        qunsetenv("SSL_CERT_FILE");
    }
    static void requireServers()
    {
        if (!tried) {
            tried = true;
            servers = MailServers::start(&whyNot).release();
            if (servers)
                qputenv("SSL_CERT_FILE", servers->caFile().toLocal8Bit());
        }
        if (!servers && whyNot.startsWith(QLatin1String("skipped")))
            GTEST_SKIP() << whyNot.toStdString();
        ASSERT_NE(servers, nullptr) << whyNot.toStdString();
    }

    static inline MailServers* servers = nullptr;
    static inline QString whyNot;
    static inline bool tried = false;
};
