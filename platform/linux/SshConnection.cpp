/*
 * Parses the --host text into an SshTarget and keeps one OpenSSH master connection to it. open
 * starts ssh as a control master on a socket in a private folder and polls ssh -O check until the
 * socket answers, the master exits or two minutes pass; close asks the master to exit, kills it if
 * needed and removes socket and folder. Commands then run as further ssh clients over the control
 * socket, either waited for by run, as an argument list for another process, or as a D-Bus
 * unixexec address. m_closing and m_opened let the finished handler tell a drop from a close.
 */
#include "platform/linux/SshConnection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>

std::optional<SshTarget> parseSshTarget(const QString& text, QString* why)
{
    // Each refusal writes the reason to *why and yields an empty optional, so why must point to a
    // QString.
    auto refuse = [why](const QString& reason) {
        *why = reason;
        return std::nullopt;
    };
    if (text.isEmpty())
        return refuse(QStringLiteral("--host needs a server: [user@]server[:port]"));
    // A leading '-' is refused because ssh would read the text as an option.
    if (text.startsWith(QLatin1Char('-')))
        return refuse(QStringLiteral("A server name cannot begin with \"-\": \"%1\"").arg(text));
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return refuse(QStringLiteral("A server name cannot hold blanks or control characters"));

    SshTarget target;
    QString hostPart = text;
    // The last '@' splits user from host, so a user name may itself hold '@': "a@b@host" gives
    // user "a@b" and host "host".
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    const QString user = at >= 0 ? text.left(at) : QString();
    if (at >= 0)
        hostPart = text.mid(at + 1);
    // at == 0 is an empty user before '@', as in "@host".
    if (at == 0 || user.startsWith(QLatin1Char('-')))
        return refuse(QStringLiteral("The user name before \"@\" is missing or begins with \"-\""));

    QString server = hostPart;
    QString port;
    // "[::1]:2222" gives server "::1" and port "2222"; "[::1]" alone gives no port.
    if (hostPart.startsWith(QLatin1Char('['))) {  // [IPv6 address]:port
        const qsizetype close = hostPart.indexOf(QLatin1Char(']'));
        if (close < 0)
            return refuse(QStringLiteral("\"[\" without \"]\" in the server's address"));
        server = hostPart.mid(1, close - 1);
        const QString rest = hostPart.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return refuse(QStringLiteral("Only \":port\" may follow the server's address"));
        port = rest.mid(1);
        if (rest == QLatin1String(":"))
            return refuse(QStringLiteral("The port after \":\" is missing"));
    } else if (hostPart.count(QLatin1Char(':')) == 1) {
        // Reached with exactly one colon, so host:port; an unbracketed IPv6 address has several
        // colons and stays whole as the server, with no port.
        server = hostPart.section(QLatin1Char(':'), 0, 0);
        port = hostPart.section(QLatin1Char(':'), 1);
        if (port.isEmpty())
            return refuse(QStringLiteral("The port after \":\" is missing"));
    }
    if (server.isEmpty() || server.startsWith(QLatin1Char('-')))
        return refuse(QStringLiteral("The server's name is missing or begins with \"-\""));
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        // toInt accepts a leading '+', which is refused separately; "0" and "65536" fall outside
        // the range.
        if (!ok || number < 1 || number > 65535 || port.startsWith(QLatin1Char('+')))
            return refuse(QStringLiteral("The port must be a number from 1 to 65535: \"%1\"").arg(port));
        target.port = number;
    }
    target.server = server;
    // destination keeps the user but not the brackets or port; the port reaches ssh as -p instead.
    target.destination = (user.isEmpty() ? QString() : user + QLatin1Char('@')) + server;
    return target;
}

namespace {

// A value of a D-Bus address, escaped as the address syntax asks.
QString addressValue(const QString& value)
{
    QString escaped;
    // Works on UTF-8 bytes: any byte outside the plain set, non-ASCII bytes included, becomes %xx
    // in lowercase hex, so a space becomes "%20" and a comma "%2c" and cannot break the address's
    // key=value list.
    for (const char c : value.toUtf8()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
        escaped += plain ? QString(QLatin1Char(c))
                         : QStringLiteral("%%1").arg(uint(static_cast<unsigned char>(c)), 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

} // namespace

SshConnection::SshConnection(SshTarget target, QObject* parent)
    : QObject(parent), m_target(std::move(target)), m_ssh(QStandardPaths::findExecutable(QStringLiteral("ssh")))
{
    // Only a master that ends after login and outside close() is reported as dropped; a failed
    // login or a close ends it silently.
    connect(&m_master, &QProcess::finished, this, [this] {
        if (!m_closing && m_opened)
            emit dropped();
        m_opened = false;
    });
}

SshConnection::~SshConnection()
{
    close();
}

bool SshConnection::open()
{
    if (m_ssh.isEmpty()) {
        m_why = QStringLiteral("There is no ssh program: install the package openssh-client.");
        return false;
    }
    // The control socket in a folder of the user's alone, made once: after a
    // drop the same path serves again, so that what was connected through it
    // connects again.
    if (m_folder.isEmpty()) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QByteArray pattern = QFile::encodeName(
            (runtime.isEmpty() ? QDir::tempPath() : runtime) + QStringLiteral("/telvara-ssh-XXXXXX"));
        // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
        if (!::mkdtemp(pattern.data())) {
            m_why = QStringLiteral("No private folder for the SSH connection could be made: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        m_folder = QFile::decodeName(pattern);
        m_control = m_folder + QStringLiteral("/control");
    }
    QFile::remove(m_control);  // a master that ended without removing it

    // -M makes this the control master on m_control, -N and -T run no command and no terminal,
    // ControlPersist=no ties the socket to this process, and the keep-alives end it after about 15
    // seconds of an unanswering server.
    QStringList args{QStringLiteral("-M"), QStringLiteral("-S"), m_control, QStringLiteral("-N"), QStringLiteral("-T"),
                     QStringLiteral("-o"), QStringLiteral("ControlPersist=no"),
                     QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=5"),
                     QStringLiteral("-o"), QStringLiteral("ServerAliveCountMax=3")};
    if (m_target.port > 0)
        args << QStringLiteral("-p") << QString::number(m_target.port);
    args << QStringLiteral("--") << m_target.destination;
    // Reset before starting, since a flag left set by an earlier close would hide a later drop.
    m_closing = false;
    m_master.setProcessChannelMode(QProcess::SeparateChannels);
    // The connection ends with the window, however the window ends.
    m_master.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_master.start(m_ssh, args);
    if (!m_master.waitForStarted()) {
        m_why = QStringLiteral("ssh could not be started: %1").arg(m_master.errorString());
        return false;
    }
    // Ready once the control socket answers; a login that fails ends the master.
    const QDeadlineTimer deadline(120000);  // a person may be typing a password
    while (!deadline.hasExpired()) {
        // Each round waits up to 100 ms for the master to end, then asks it through the socket
        // with -O check; the master ending first means the login failed, and its stderr says why.
        if (m_master.waitForFinished(100)) {
            m_why = QStringLiteral("ssh could not connect to %1: %2")
                        .arg(m_target.destination, QString::fromLocal8Bit(m_master.readAllStandardError()).trimmed());
            return false;
        }
        QProcess check;
        check.start(m_ssh, {QStringLiteral("-S"), m_control, QStringLiteral("-O"), QStringLiteral("check"),
                            QStringLiteral("--"), m_target.destination});
        if (check.waitForFinished(5000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0) {
            m_opened = true;
            return true;
        }
    }
    m_why = QStringLiteral("ssh did not connect to %1 in time").arg(m_target.destination);
    // Kills a master still waiting for a login and removes the folder, so the next open makes a
    // new one.
    close();
    return false;
}

bool SshConnection::isOpen() const
{
    // Running also covers a master still logging in, unlike m_opened.
    return m_master.state() == QProcess::Running;
}

void SshConnection::close()
{
    m_closing = true;
    // -O exit asks the master to end through its socket; if it has not ended within 3 s it is
    // killed.
    if (m_master.state() != QProcess::NotRunning) {
        QProcess exit;
        exit.setStandardOutputFile(QProcess::nullDevice());
        exit.setStandardErrorFile(QProcess::nullDevice());  // "Exit request sent."
        exit.start(m_ssh, {QStringLiteral("-S"), m_control, QStringLiteral("-O"), QStringLiteral("exit"),
                           QStringLiteral("--"), m_target.destination});
        exit.waitForFinished(5000);
        if (!m_master.waitForFinished(3000)) {
            m_master.kill();
            m_master.waitForFinished(3000);
        }
    }
    // With the folder gone, the next open creates a new private folder and socket path.
    if (!m_folder.isEmpty()) {
        QFile::remove(m_control);
        QDir().rmdir(m_folder);
        m_folder.clear();
    }
}

// The command words follow "--" and the destination, so ssh takes none of them as its own options.
QStringList SshConnection::arguments(const QStringList& command) const
{
    // Only over the master: without it (the link dropped) a command fails
    // instead of logging in again on its own.
    return QStringList{QStringLiteral("-S"), m_control, QStringLiteral("-o"), QStringLiteral("ControlMaster=no"),
                       QStringLiteral("-o"), QStringLiteral("ProxyCommand=/bin/false"),
                       QStringLiteral("-T"), QStringLiteral("--"), m_target.destination}
           + command;
}

QString SshConnection::dbusAddress(const QStringList& command) const
{
    // ssh itself is the program, with argv1 onward taken from arguments and each value escaped;
    // with command {"cat"} the last key is argv10=cat.
    QString address = QStringLiteral("unixexec:path=") + addressValue(m_ssh) + QStringLiteral(",argv0=ssh");
    const QStringList args = arguments(command);
    for (qsizetype i = 0; i < args.size(); ++i)
        address += QStringLiteral(",argv%1=%2").arg(i + 1).arg(addressValue(args[i]));
    return address;
}

int SshConnection::run(const QStringList& command, QByteArray* output, int timeoutMs) const
{
    QProcess process;
    process.start(m_ssh, arguments(command));
    // A timeout or a crash gives -1; otherwise ssh's exit code, which carries the remote
    // command's.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    // output is filled only when the command finished; its standard error is not read.
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode();
}
