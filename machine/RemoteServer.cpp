#include "machine/RemoteServer.h"

#include "mail/MailCheck.h"
#include "platform/linux/SshConnection.h"

namespace {

// What ssh or the server said (a server's banner reaches ssh's error output
// too), line by line as text that cannot escape or reorder the box.
QString asShown(const QString& said)
{
    QStringList lines;
    for (const QString& line : said.split(QLatin1Char('\n')))
        lines << QString::fromStdString(mailcheck::printable(line.toStdString()));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

RemoteServer connectToServer(SshConnection& ssh, const QString& bridge)
{
    RemoteServer server;
    if (!ssh.isOpen() && !ssh.open()) {
        server.why = asShown(ssh.why()) + QStringLiteral("\n\nssh uses your own configuration, keys and agent; where it must "
                                               "ask for a password it asks through SSH_ASKPASS.");
        return server;
    }
    auto files = std::make_unique<RemoteMachineFiles>(ssh.dbusAddress({bridge}), ssh.target().server);
    if (files->connect()) {
        server.files = std::move(files);
        return server;
    }
    // No bridge at all, or one that did not answer as this version asks.
    if (ssh.run({QStringLiteral("command"), QStringLiteral("-v"), bridge}) != 0)
        server.why = QStringLiteral("%1 has no %2: install the package %3 (version %4) there.")
                         .arg(ssh.target().server, bridge, QLatin1String(TelvaraBridge::Package),
                              QStringLiteral(TELVARA_VERSION));
    else
        server.why = QStringLiteral("The file bridge on %1 did not answer: %2").arg(ssh.target().server, asShown(files->why()));
    return server;
}

QString reconnectToServer(SshConnection& ssh, RemoteMachineFiles& files)
{
    if (!ssh.isOpen() && !ssh.open())
        return asShown(ssh.why());
    return files.connect() ? QString() : asShown(files.why());
}
