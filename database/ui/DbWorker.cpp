/*
 * Runs each database call on a thread that belongs to one worker and one named connection, while
 * the window's thread runs a local event loop until the call is done, cancelled or out of time. A
 * shared Call carries the work in and the result or exception back, and its done flag is set last.
 * When the window gives up, abandon() spends the worker and queues the connection's cleanup behind
 * the running call; the thread then ends and is deleted, and g_waiting counts it until then.
 */
#include "database/ui/DbWorker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {

std::atomic<int> g_waiting{0};
// Gives each worker its own connection name: QSqlDatabase keeps connections by name, and each one
// is used only on its worker's thread.
std::atomic<int> g_serial{0};

// Shared by the waiting window and the worker's thread: a call the window
// gave up on still has somewhere to put its result.
struct Call {
    std::function<QVariant(QSqlDatabase&)> work;
    QString connection;
    std::atomic<bool> done{false};
    QVariant result;
    std::exception_ptr error;
};

} // namespace

DbWorker::DbWorker()
    : m_thread(new QThread), m_context(new QObject), m_name(QStringLiteral("telvara-db-worker-%1").arg(++g_serial))
{
    // Lambdas queued to m_context now run on the worker's thread, in the order they were queued.
    m_context->moveToThread(m_thread);
    m_thread->start();
}

DbWorker::~DbWorker()
{
    if (m_spent)
        return;  // already left to end on its own
    // Idle: the connection is closed and removed on its own thread, which then ends.
    const QString name = m_name;
    QMetaObject::invokeMethod(m_context, [name] {
        if (QSqlDatabase::contains(name)) {
            {
                // In its own block so the handle is gone before removeDatabase(), which expects no
                // handle to the connection to remain.
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        QThread::currentThread()->quit();
    });
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

void DbWorker::abandon()
{
    // The call still runs; once the driver returns, the thread closes its
    // connection, ends, and is deleted.
    m_spent = true;
    ++g_waiting;
    QThread* thread = m_thread;
    QObject* context = m_context;
    const QString name = m_name;
    // finished is handled on the thread that created the worker, where the QThread object lives,
    // so context and thread are deleted there after the thread has ended.
    QObject::connect(thread, &QThread::finished, thread, [thread, context] {
        delete context;
        thread->deleteLater();
        --g_waiting;
    });
    // Queued behind the running call, so the connection is closed only once the driver returns.
    QMetaObject::invokeMethod(context, [name] {
        if (QSqlDatabase::contains(name)) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        QThread::currentThread()->quit();
    });
}

int DbWorker::stillWaiting()
{
    return g_waiting;
}

int DbWorker::loginTimeout(const QString& connectOptions)
{
    static const QRegularExpression option(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=(\\d+)"));
    const QRegularExpressionMatch found = option.match(connectOptions);
    return found.hasMatch() ? found.captured(1).toInt() : DefaultLoginTimeout;
}

QString DbWorker::withLoginTimeout(const QString& connectOptions)
{
    // An option already named keeps its value; otherwise "" becomes "SQL_ATTR_LOGIN_TIMEOUT=15"
    // and "A=1" becomes "A=1;SQL_ATTR_LOGIN_TIMEOUT=15".
    if (connectOptions.contains(QLatin1String("SQL_ATTR_LOGIN_TIMEOUT")))
        return connectOptions;
    const QString timeout = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(DefaultLoginTimeout);
    return connectOptions.isEmpty() ? timeout : connectOptions + QLatin1Char(';') + timeout;
}

QVariant DbWorker::run(std::function<QVariant(QSqlDatabase&)> work, std::chrono::seconds limit, const QString& label,
                       QWidget* parent)
{
    if (m_spent)
        throw std::logic_error("a spent database worker was called");
    // Owned by both threads through the shared pointer, so an abandoned call still has its Call
    // after run() has returned.
    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    call->connection = m_name;
    QMetaObject::invokeMethod(m_context, [call] {
        try {
            if (!QSqlDatabase::contains(call->connection))
                QSqlDatabase::addDatabase(QStringLiteral("QODBC"), call->connection);
            QSqlDatabase db = QSqlDatabase::database(call->connection, false);
            call->result = call->work(db);
        } catch (...) {
            // Rethrown on the window's thread once done is seen there.
            call->error = std::current_exception();
        }
        call->done = true;
    });

    // The window paints and answers meanwhile; after a moment a box says what
    // it waits for and offers Cancel.
    QProgressDialog progress(label, QStringLiteral("Cancel"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("DatabaseWait"));
    progress.setWindowTitle(QStringLiteral("Database"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(300);
    // Otherwise setValue() could reset or close the box; with the range 0 to 0 it shows a busy bar
    // until the loop ends.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        progress.setValue(0);  // shows the box once the minimum duration has passed
        // Checked every 20 ms, so a limit of 25 seconds (25000 ms) ends the wait up to one
        // interval late.
        if (call->done || progress.wasCanceled() || waited.elapsed() >= std::chrono::milliseconds(limit).count())
            loop.quit();
    });
    poll.start();
    loop.exec();
    QApplication::restoreOverrideCursor();

    // Cancel and time-out both spend the worker; only the exception thrown tells them apart.
    if (!call->done) {
        const bool cancelled = progress.wasCanceled();
        abandon();
        if (cancelled)
            throw DbCancelled();
        throw std::runtime_error(QStringLiteral("No answer from the database server within %1 seconds")
                                     .arg(limit.count())
                                     .toStdString());
    }
    if (call->error)
        std::rethrow_exception(call->error);
    return call->result;
}
