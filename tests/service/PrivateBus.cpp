/*
 * Starts a throwaway D-Bus daemon and a scripted systemd for tests. PrivateBus::start writes a bus
 * config into its temporary folder, runs dbus-daemon on it and keeps the first line it prints as
 * the bus address; the destructor kills the daemon. FakeSystemdProcess::serve runs the fake
 * systemd program on such an address and returns true only once it owns org.freedesktop.systemd1
 * there, so the bus must be started before anything is served on it.
 */
#include "service/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

bool PrivateBus::start(QString* whyNot)
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        *whyNot = QStringLiteral("no temporary folder for the bus");
        return false;
    }
    // A system-type bus on a unix socket named bus in the temporary folder, with EXTERNAL
    // authentication and a policy that allows every user to own any name and send or receive any
    // message.
    file.write(QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>system</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>\n"
        "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>\n"
        "<allow send_type=\"method_call\"/><allow send_type=\"method_return\"/><allow send_type=\"error\"/>\n"
        "<allow send_type=\"signal\"/><allow receive_type=\"method_call\"/><allow receive_type=\"method_return\"/>\n"
        "<allow receive_type=\"error\"/><allow receive_type=\"signal\"/></policy></busconfig>\n")
                   .arg(m_dir.filePath(QStringLiteral("bus")))
                   .toUtf8());
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    // With --print-address the daemon writes its address, so the first readable output is that
    // line.
    if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) {
        *whyNot = QStringLiteral("dbus-daemon does not start (is it installed?)");
        return false;
    }
    // Trimmed of its newline; a blank line gives false.
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

PrivateBus::~PrivateBus()
{
    // Waited on so the daemon has ended before the temporary folder holding its socket and config
    // is removed with the members.
    m_daemon.kill();
    m_daemon.waitForFinished();
}

bool FakeSystemdProcess::serve(QStringList script)
{
    script << QStringLiteral("--address") << m_bus;
    // MainFrm.service unless the script names its own unit.
    if (!script.contains(QStringLiteral("--unit")))
        script << QStringLiteral("--unit") << QStringLiteral("MainFrm.service");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_program, script);
    if (!m_process.waitForStarted(5000))
        return false;
    // Named after the bus, so serving again on the same bus reuses the same probe connection.
    QDBusConnection probe = QDBusConnection::connectToBus(m_bus, QStringLiteral("probe ") + m_bus);
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms for up to 5 s; a failed query reads as false and keeps it waiting.
    while (!probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.systemd1")).value()) {
        if (waited.elapsed() > 5000)
            return false;
        QThread::msleep(10);
    }
    return true;
}

void FakeSystemdProcess::stop()
{
    // Does nothing when the process never started or has already ended, so the destructor may call
    // it after an explicit stop.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}
