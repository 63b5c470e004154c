#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A private system-type bus: its own dbus-daemon, ended with this object.
class PrivateBus {
public:
    // False, with the reason, when dbus-daemon does not start.
    bool start(QString* whyNot);
    ~PrivateBus();
    QString address() const { return m_address; }
    qint64 pid() const { return m_daemon.processId(); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// The scripted systemd (fake-systemd) serving MainFrm.service on a bus;
// see fake_systemd.cpp for the script's options.
class FakeSystemdProcess {
public:
    FakeSystemdProcess(QString program, QString busAddress) : m_program(std::move(program)), m_bus(std::move(busAddress)) {}
    ~FakeSystemdProcess() { stop(); }
    // Starts it and waits until it owns systemd's name; false when it does not.
    bool serve(QStringList script);
    void stop();

private:
    QString m_program;
    QString m_bus;
    QProcess m_process;
};
