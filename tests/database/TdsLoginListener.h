#pragma once

#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A stand-in for SQL Server on 127.0.0.1 that takes the TDS 7.x login of a
// real client (FreeTDS), records what arrived, and closes the connection:
// the pre-login is answered without encryption, so the login packet comes in
// clear. Runs in a thread of its own, since the client's connect blocks.
class TdsLoginListener {
public:
    struct Login {
        QString server, user, password, database;
    };

    TdsLoginListener();
    ~TdsLoginListener();
    TdsLoginListener(const TdsLoginListener&) = delete;
    TdsLoginListener& operator=(const TdsLoginListener&) = delete;

    quint16 port() const { return m_port; }
    std::vector<Login> logins() const;
    void clear();

private:
    void serve();
    void handle(int client);

    int m_socket = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Login> m_logins;
    std::thread m_thread;
};
