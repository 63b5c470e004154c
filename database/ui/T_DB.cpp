/*
 * Implements T_DB around one gate, onConnection: it takes a DbWorker (a new one when none exists
 * or the last is spent), opens the ODBC connection on it when needed, then runs the caller's
 * lambda with the statement limit and a wait label. Values cross back from the worker's thread as
 * QVariant (string lists, or lists of lists for rows) and are turned into model rows or strings
 * here. Connect drops any old connection, opens a new one, shows the outcome on the tick image and
 * name boxes, then checks the five tables and offers to create the missing ones. A DbCancelled is
 * rethrown by the helpers and ends Connect or show silently; other std::exception failures become
 * message boxes or propagate.
 */
#include "database/ui/T_DB.h"

#include "database/ConnectionString.h"
#include "database/ui/DbWorker.h"
#include "platform/ConnectionDialog.h"
#include "platform/MessageBoxes.h"
#include "platform/OdbcDrivers.h"
#include "text/TextUtil.h"
#include "widgets/TickImages.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <optional>
#include <stdexcept>

namespace {

// Turns a failed Qt SQL call inside a worker lambda into an exception carrying the error text;
// [[noreturn]] lets the lambdas skip a return value after it.
[[noreturn]] void fail(const QSqlError& error)
{
    throw std::runtime_error(error.text().toStdString());
}

// Labels for the wait box: one while the connection opens, one while a statement runs.
const QString kConnecting = QStringLiteral("Connecting to the database server...");
const QString kWaiting = QStringLiteral("Waiting for the database server...");

} // namespace

// FQuery lives as long as this object, and the grid may hold it as its model, which the destructor
// has to undo.
T_DB::T_DB(MessageBoxes& boxes, IConnectionDialog& dialog, Controls controls)
    : m_boxes(boxes), m_dialog(dialog), m_controls(controls), FQuery(std::make_unique<QStandardItemModel>())
{
}

// The grid's model is detached before FQuery is freed, and only when it still points at FQuery, so
// the view never keeps a deleted model.
T_DB::~T_DB()
{
    Disconnect();
    if (m_controls.dbGrid && m_controls.dbGrid->model() == FQuery.get())
        m_controls.dbGrid->setModel(nullptr);
    FQuery.reset();
    m_worker.reset();  // an idle worker closes its connection; a spent one ends on its own
}

QWidget* T_DB::owner() const
{
    return m_controls.dbGrid ? m_controls.dbGrid->window() : nullptr;
}

// A spent worker cannot run again, so a new one replaces it; m_open is cleared because the new
// worker has no connection yet, and this is how onConnection knows to open one again.
DbWorker& T_DB::worker()
{
    if (!m_worker || m_worker->spent()) {
        m_worker = std::make_unique<DbWorker>();
        m_open = false;
    }
    return *m_worker;
}

// All three must hold: a worker whose work ends after opening makes this false even though m_open
// is still set.
bool T_DB::isOpen() const
{
    return m_open && m_worker && !m_worker->spent();
}

void T_DB::Disconnect()
{
    FQuery->clear();  // the grid lets go of its rows
    // The worker closes its connection on its own thread and ends; the next
    // call opens a new one.
    m_worker.reset();
    // Cleared so that the next onConnection opens a new connection on a new worker.
    m_open = false;
}

QVariant T_DB::onConnection(std::function<QVariant(QSqlDatabase&)> work, const QString& label)
{
    DbWorker& db = worker();
    if (!m_open) {
        // The driver list comes from setDriverList when set, otherwise from the installed drivers;
        // a non-empty error stops here before any connection attempt.
        const OdbcConnection odbc = odbcConnection(ConnectionString, m_drivers ? m_drivers() : installedOdbcDrivers());
        if (!odbc.error.isEmpty())
            throw std::runtime_error(odbc.error.toStdString());
        // User name and password stay inside the string: QODBC would append
        // them unquoted. A login timeout always, so that the driver gives up
        // on a silent server; the hard limit covers a driver that does not.
        const QString options = DbWorker::withLoginTimeout(odbc.connectOptions);
        // The hard limit is the login timeout read back from the options plus HardMargin: a login
        // timeout of 15 gives 15 s plus the margin.
        const std::chrono::seconds limit = std::chrono::seconds(DbWorker::loginTimeout(options)) + DbWorker::HardMargin;
        // Copied to a local so that the lambda captures it by value; it runs on the worker's
        // thread.
        const QString connectString = odbc.connectString;
        db.run(
            [connectString, options](QSqlDatabase& connection) {
                connection.setDatabaseName(connectString);
                connection.setConnectOptions(options);
                if (!connection.open())
                    fail(connection.lastError());
                return QVariant();
            },
            limit, kConnecting, owner());
        // Set only after the open returns: a failure or a cancel throws past this line, leaving
        // m_open false, so the next call tries again.
        m_open = true;
    }
    return db.run(std::move(work), DbWorker::StatementLimit, label, owner());
}

void T_DB::Connect()
{
    // Dropping the old connection first makes the test below a real new open.
    Disconnect();
    if (ConnectionString.isEmpty())
        ConnectionString = m_dialog.edit(ConnectionString);

    bool open = false;
    try {
        // The lambda does nothing: the call only opens the connection.
        onConnection([](QSqlDatabase&) { return QVariant(); }, kConnecting);
        open = true;
    } catch (const DbCancelled&) {
        m_controls.imgDBConnected->setPixmap(m_controls.tickImages->value(TickFailed));
        return;  // the user's choice: nothing to report, no tables checked
    } catch (const std::exception&) {
        m_boxes.warning(QStringLiteral("Unable to Connect to Database on server: ") + FServerName
                        + QStringLiteral(" with Connection string: \r\n") + maskSecrets(ConnectionString));
    }
    const QList<QPixmap>& images = *m_controls.tickImages;
    if (open) {
        m_controls.imgDBConnected->setPixmap(images.value(TickPassed));
        // FDatabaseName is read before the table checks because createTable puts it in its
        // question.
        GetDatabaseName(FDatabaseName);
        m_controls.ebDatabaseName->setText(FDatabaseName);
        GetServerName(FServerName);
        m_controls.ebDBServerName->setText(FServerName);
    } else {
        m_controls.imgDBConnected->setPixmap(images.value(TickFailed));
    }

    // Checked whether or not the connection opened: the first check opens it
    // again, and a second failure ends Connect through the general error report.
    try {
        // SN_Data is checked and created first: the Data table's foreign key references
        // SN_Data(SN). Each TableExists reads the whole table list again.
        if (!TableExists(QStringLiteral("SN_Data")))
            CreateSNDataTable();
        if (!TableExists(QStringLiteral("Data")))
            CreateDataTable();
        if (!TableExists(QStringLiteral("Analogue")))
            CreateAnalogueTable();
        if (!TableExists(QStringLiteral("Events")))
            CreateEventsTable();
        if (!TableExists(QStringLiteral("RS232")))
            CreateRS232Table();
    } catch (const DbCancelled&) {
    }
}

// Disconnects even when nothing changes. Returns true only when the edited text differs exactly;
// the new string goes back through the argument, and ConnectionString is not touched here.
bool T_DB::ChangeConnectionString(QString& connectionString)
{
    Disconnect();
    const QString changed = m_dialog.edit(connectionString);
    if (changed == connectionString)  // letter case counts
        return false;
    connectionString = changed;
    return true;
}

bool T_DB::TableExists(const QString& name)
{
    // Clearing FQuery empties the grid, since it may be showing these rows.
    FQuery->clear();
    const QStringList tables = onConnection(
                                   [](QSqlDatabase& db) {
                                       QSqlQuery query(db);
                                       // Lists user tables only (xtype 'U'); names are trimmed of
                                       // control characters before the comparison.
                                       if (!query.exec(QStringLiteral("SELECT name FROM dbo.sysobjects WHERE xtype = 'U'")))
                                           fail(query.lastError());
                                       const int column = query.record().indexOf(QStringLiteral("name"));
                                       QStringList names;
                                       while (query.next())  // the catalogue may pad names
                                           names << trimmedOfControls(query.value(column).toString());
                                       return QVariant(names);
                                   },
                                   kWaiting)
                                   .toStringList();
    // Case-sensitive: a table named "data" does not satisfy a check for "Data".
    return tables.contains(name);  // letter case counts
}

void T_DB::createTable(const QString& prefix, const QString& statement)
{
    // For example, the Data prefix with a database named Logs asks "Table: 'Data' does not exist
    // for database: 'Logs', do you wish to create?"; Yes is the default, and only an explicit No
    // skips the creation.
    const BoxAnswer answer = m_boxes.warningQuestion(prefix + FDatabaseName + QStringLiteral("', do you wish to create?"),
                                                     BoxButtons::YesNo, BoxAnswer::Yes);
    if (answer == BoxAnswer::No)
        return;
    try {
        const QString refused = onConnection(
                                    [statement](QSqlDatabase& db) {
                                        QSqlQuery command(db);
                                        // A refused statement comes back as text instead of an
                                        // exception, so the refusal is shown in a plain box and
                                        // Connect goes on to the next table.
                                        if (command.exec(statement))
                                            return QVariant();
                                        // The server's own words, without the driver's "Unable to execute statement".
                                        const QSqlError error = command.lastError();
                                        return QVariant(error.databaseText().isEmpty() ? error.text() : error.databaseText());
                                    },
                                    kWaiting)
                                    .toString();
        if (!refused.isEmpty())
            m_boxes.plain(refused);
    } catch (const DbCancelled&) {
        // Rethrown so that Connect's own catch ends the remaining table checks.
        throw;
    } catch (const std::exception& e) {
        m_boxes.plain(QString::fromUtf8(e.what()));
    }
}

void T_DB::CreateSNDataTable()
{
    createTable(QStringLiteral("Table: 'SN_Data' does not exist for database: '"),
                QStringLiteral("CREATE TABLE dbo.SN_Data (idx bigint IDENTITY(1,1),SN nvarchar(9) PRIMARY KEY,D_Units1 "
                               "nvarchar(10),D_Units2 nvarchar(10),D_Units3 nvarchar(10),D_Units4 nvarchar(10),A_Units1 "
                               "nvarchar(10),A_Units2 nvarchar(10),A_Units3 nvarchar(10),A_Units4 nvarchar(10),)"));
}

void T_DB::CreateDataTable()
{
    createTable(QStringLiteral("Table: 'Data' does not exist for database: '"),
                QStringLiteral("CREATE TABLE dbo.Data (Date_Time datetime,SN nvarchar(9),Period INT,in1 float,in2 "
                               "float,in3 float,in4 float,PRIMARY KEY(Date_Time, SN),FOREIGN KEY(SN) REFERENCES "
                               "SN_Data(SN))"));
}

void T_DB::CreateAnalogueTable()
{
    createTable(QStringLiteral("Table: 'Analogue' does not exist for database: '"),
                QStringLiteral("CREATE TABLE dbo.Analogue (Date_Time datetime,SN nvarchar(9),Channel int,Value "
                               "float,PRIMARY KEY(Date_Time, SN, Channel))"));
}

void T_DB::CreateEventsTable()
{
    createTable(QStringLiteral("Table: 'Events' does not exist for database: '"),
                QStringLiteral("CREATE TABLE dbo.Events (Date_Time datetime,SN nvarchar(9),Event int,Description "
                               "nvarchar(200),PRIMARY KEY(Date_Time, SN, Event))"));
}

void T_DB::CreateRS232Table()
{
    createTable(QStringLiteral("Table: 'RS232' does not exist for database: '"),
                QStringLiteral("CREATE TABLE dbo.RS232 (Date_Time datetime,SN nvarchar(9),Channel int,Param int,Value "
                               "nvarchar(118),PRIMARY KEY(Date_Time, SN, Channel, Param))"));
}

// The name is left as it was when the query returns no row or fails, so the caller keeps its
// previous value.
void T_DB::getName(const QString& statement, const QString& column, QString& name)
{
    FQuery->clear();
    try {
        // A row or none: the first element says which.
        const QVariantList read = onConnection(
                                      [statement, column](QSqlDatabase& db) {
                                          QSqlQuery query(db);
                                          if (!query.exec(statement))
                                              fail(query.lastError());
                                          // The result is packed as [found, value]: [false] when
                                          // there is no row, [true, text] otherwise, because an
                                          // empty string alone could not tell "no row" from an
                                          // empty name.
                                          if (!query.next())
                                              return QVariant(QVariantList{false});
                                          return QVariant(QVariantList{
                                              true, query.value(query.record().indexOf(column)).toString()});
                                      },
                                      kWaiting)
                                      .toList();
        if (read.value(0).toBool())
            name = read.value(1).toString();
    } catch (const DbCancelled&) {
        throw;
    } catch (const std::exception&) {
        // Every error except a cancel ends up in this one fixed message; the name stays unchanged.
        m_boxes.plain(QStringLiteral("Database does not support this query"));
    }
}

void T_DB::GetServerName(QString& name)
{
    getName(QStringLiteral("SELECT serverproperty('Machinename') AS ServerName"), QStringLiteral("ServerName"), name);
}

void T_DB::GetDatabaseName(QString& name)
{
    getName(QStringLiteral("SELECT db_name() AS DataBaseName"), QStringLiteral("DataBaseName"), name);
}

void T_DB::show(const QString& statement)
{
    FQuery->clear();
    // The model is set on each call, so the grid shows FQuery even when it held another model.
    m_controls.dbGrid->setModel(FQuery.get());
    // Read whole on the worker's thread, shown here: a connection belongs to its thread.
    QVariantList table;  // the column names, then one list per row
    try {
        table = onConnection(
                    [statement](QSqlDatabase& db) {
                        QSqlQuery query(db);
                        // Forward-only, since the rows are read once in order.
                        query.setForwardOnly(true);
                        if (!query.exec(statement))
                            fail(query.lastError());
                        const QSqlRecord record = query.record();
                        QStringList columns;
                        for (int i = 0; i < record.count(); ++i)
                            columns << record.fieldName(i);
                        // The result is laid out as [columns, row1, row2, ...]: two rows give
                        // three elements, and mid(1) below gives back just the two rows.
                        QVariantList result{columns};
                        while (query.next()) {
                            QVariantList row;
                            for (int i = 0; i < record.count(); ++i)
                                row << query.value(i);
                            result << QVariant(row);
                        }
                        return QVariant(result);
                    },
                    QStringLiteral("Reading the table..."))
                    .toList();
    } catch (const DbCancelled&) {
        return;  // the grid stays empty
    }
    const QStringList columns = table.value(0).toStringList();
    const QVariantList rows = table.mid(1);
    FQuery->setColumnCount(int(columns.size()));
    FQuery->setHorizontalHeaderLabels(columns);
    for (const QVariant& row : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& value : row.toList()) {
            auto* item = new QStandardItem;
            item->setData(value, Qt::DisplayRole);
            // Cells are read-only: the grid only displays the rows and writes nothing back.
            item->setEditable(false);
            items << item;
        }
        FQuery->appendRow(items);
    }
}

// Each Show method names its columns explicitly, so the grid's column order follows the statement
// and not the table's definition.
void T_DB::ShowDataTable() { show(QStringLiteral("SELECT Date_Time, SN, Period,in1, in2, in3, in4 FROM Data")); }
void T_DB::ShowAnalogueTable() { show(QStringLiteral("SELECT Date_Time, SN, Channel, Value FROM Analogue")); }
void T_DB::ShowEventsTable() { show(QStringLiteral("SELECT Date_Time, SN, Event, Description FROM Events")); }
void T_DB::ShowRS232Table() { show(QStringLiteral("SELECT Date_Time, SN, Channel, Param, Value FROM RS232")); }

void T_DB::ShowSNDataTable()
{
    show(QStringLiteral("SELECT SN, D_Units1, D_Units2, D_Units3, D_Units4, A_Units1, A_Units2, A_Units3, A_Units4 FROM SN_Data"));
}
