#pragma once

#include <QString>
#include <QVariant>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

class QSqlDatabase;
class QThread;
class QObject;
class QWidget;

// The user stopped a database call; the operation ends without a report.
class DbCancelled : public std::runtime_error {
public:
    DbCancelled() : std::runtime_error("Cancelled") {}
};

// One database connection on a thread of its own, so that a server that
// accepts the connection and never answers cannot freeze the window: each
// call waits with the window painting, a progress box with Cancel after a
// moment, and a time limit. A call that is cancelled or runs out of time is
// left to finish on its own; the worker is then spent and its connection
// with it (the next call needs a new worker).
class DbWorker {
public:
    DbWorker();
    ~DbWorker();
    DbWorker(const DbWorker&) = delete;
    DbWorker& operator=(const DbWorker&) = delete;

    // Runs work(connection) on the worker's thread, waits for it and returns
    // what it returned. Throws DbCancelled when the user cancels,
    // std::runtime_error when the limit passes; an exception thrown by
    // `work` comes through as it is. A call left running may end long after
    // run() returned: `work` must capture by value and hand back its result.
    QVariant run(std::function<QVariant(QSqlDatabase&)> work, std::chrono::seconds limit, const QString& label,
                 QWidget* parent);

    bool spent() const { return m_spent; }
    // Threads of spent workers still waiting on a driver: the program ends
    // without waiting for them (see main()).
    static int stillWaiting();

    // The login timeout of an ODBC connect-options text, or the one the
    // window gives when it names none; and the options with it in.
    static constexpr int DefaultLoginTimeout = 15;
    static int loginTimeout(const QString& connectOptions);
    static QString withLoginTimeout(const QString& connectOptions);
    // Beyond the driver's own timeout, how long the window waits at most.
    static constexpr std::chrono::seconds HardMargin{10};
    static constexpr std::chrono::seconds StatementLimit{60};

private:
    void abandon();

    QThread* m_thread;
    QObject* m_context;  // lives in the thread: calls run there
    QString m_name;      // the connection's name
    bool m_spent = false;
};
