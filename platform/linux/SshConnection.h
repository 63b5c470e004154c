#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// Where --host points: [user@]server[:port] as the user's own ssh reads it.
struct SshTarget {
    QString destination;  // [user@]server, handed to ssh as one argument
    int port = 0;         // 0: ssh's own choice (its config, or 22)
    QString server;       // the server's name alone, for captions
};

// Reads [user@]server[:port] ([user@][address]:port for an IPv6 address).
// Nothing, with why, for a name that ssh could take as an option (it begins
// with "-"), one with blanks or control characters, or a bad port.
std::optional<SshTarget> parseSshTarget(const QString& text, QString* why);

// One connection to a server through the user's own OpenSSH client, with
// their config, keys, agent and known hosts: a master process whose control
// socket lives in a private runtime folder, and over it any number of
// commands, each without a further login. Nothing listens on the network.
class SshConnection : public QObject {
    Q_OBJECT
public:
    explicit SshConnection(SshTarget target, QObject* parent = nullptr);
    ~SshConnection() override;

    // Logs in (ssh asks through SSH_ASKPASS if it must); false with why().
    bool open();
    // Ends the master and removes the control socket and its folder.
    void close();
    bool isOpen() const;
    QString why() const { return m_why; }
    const SshTarget& target() const { return m_target; }

    // The argument vector that runs `command` on the server over the
    // connection (never through a local shell).
    QStringList arguments(const QStringList& command) const;
    QString program() const { return m_ssh; }
    // A D-Bus address whose connection is `command`'s standard input and output on the server.
    QString dbusAddress(const QStringList& command) const;
    // Runs `command` on the server and waits for it; its exit code, -1 when it could not run.
    int run(const QStringList& command, QByteArray* output = nullptr, int timeoutMs = 30000) const;

signals:
    // The master ended without close(): the link is gone.
    void dropped();

private:
    SshTarget m_target;
    QString m_ssh;
    QString m_folder;   // the private runtime folder
    QString m_control;  // the control socket in it
    QProcess m_master;
    bool m_closing = false;
    bool m_opened = false;  // logged in: its end is a drop
    QString m_why;
};
