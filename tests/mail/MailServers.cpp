/*
 * Starts the servers by running the mail servers script under python3 as a child process. Its
 * first line of standard output, a JSON object of ports and credentials, shows that they are up.
 * start() retries startOnce(). The returned object owns the temporary directory handed to the
 * script and the child process, and its destructor stops the child. A reason starting with
 * "skipped" means the machine lacks a needed program; any other reason means a failed start.
 */
#include "mail/MailServers.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

std::unique_ptr<MailServers> MailServers::start(QString* whyNot)
{
    // A port found free may be taken by another test before the server binds
    // it: the servers then do not start, and are started afresh.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (std::unique_ptr<MailServers> servers = startOnce(whyNot))
            return servers;
        // A "skipped" reason cannot change on a retry, so it ends the loop at once.
        if (whyNot->startsWith(QLatin1String("skipped")))
            break;
    }
    return nullptr;
}

std::unique_ptr<MailServers> MailServers::startOnce(QString* whyNot)
{
    // A program counts as present when it is on the PATH or in /usr/sbin; the child's PATH gets
    // /usr/sbin and /sbin appended below so the script finds it there too.
    for (const char* program : {"dovecot", "openssl", "python3"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty() &&
            !QFileInfo::exists(QStringLiteral("/usr/sbin/") + QLatin1String(program))) {
            *whyNot = QStringLiteral("skipped: no %1 to run the mail servers").arg(QLatin1String(program));
            return nullptr;
        }
    }
    std::unique_ptr<MailServers> servers(new MailServers);
    // Debian's python3, which holds aiosmtpd, whatever else is first on the path.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), env.value(QStringLiteral("PATH")) + QStringLiteral(":/usr/sbin:/sbin"));
    servers->m_process.setProcessEnvironment(env);
    // Standard error goes straight to the test's own output, leaving standard output for the JSON
    // line alone.
    servers->m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    servers->m_process.start(python, {QStringLiteral(MAIL_SERVERS_SCRIPT), servers->m_dir.path()});
    if (!servers->m_process.waitForStarted(5000)) {
        *whyNot = QStringLiteral("skipped: python3 does not start");
        return nullptr;
    }
    // Waits in steps of up to 30 seconds until a whole line is buffered. If no more data comes,
    // readLine() gets a partial or empty line and the parse below fails.
    while (!servers->m_process.canReadLine() && servers->m_process.waitForReadyRead(30000)) {
    }
    const QJsonDocument ports = QJsonDocument::fromJson(servers->m_process.readLine());
    if (!ports.isObject()) {
        // The child is stopped and reaped before the object is dropped, so a failed attempt leaves
        // nothing running.
        servers->m_process.kill();
        servers->m_process.waitForFinished();
        *whyNot = QStringLiteral("the mail servers did not start (python3-aiosmtpd, dovecot-pop3d, dovecot-imapd?)");
        return nullptr;
    }
    servers->m_ports = ports.object();
    return servers;
}

MailServers::~MailServers()
{
    // Closing the child's standard input is the stop request; if it has not exited within ten
    // seconds it is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}
