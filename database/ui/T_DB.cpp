#include "database/ui/T_DB.h"

#include "database/ConnectionString.h"
#include "formats/TextUtil.h"
#include "platform/ConnectionDialog.h"
#include "platform/MessageBoxes.h"
#include "platform/OdbcDrivers.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QSqlError& error)
{
    throw std::runtime_error(error.text().toStdString());
}

} // namespace

T_DB::T_DB(MessageBoxes& boxes, IConnectionDialog& dialog, Controls controls)
    : m_boxes(boxes),
      m_dialog(dialog),
      m_controls(controls),
      m_connectionName(QStringLiteral("telvara-db-%1").arg(quintptr(this))),
      FQuery(std::make_unique<QSqlQueryModel>())
{
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connectionName);
}

T_DB::~T_DB()
{
    Disconnect();
    if (m_controls.dbGrid && m_controls.dbGrid->model() == FQuery.get())
        m_controls.dbGrid->setModel(nullptr);
    FQuery.reset();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase T_DB::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool T_DB::isOpen() const
{
    return connection().isOpen();
}

void T_DB::Disconnect()
{
    FQuery->clear();  // the grid lets go of its rows before the connection closes
    QSqlDatabase db = connection();
    if (db.isOpen())
        db.close();
}

void T_DB::openIfClosed()
{
    QSqlDatabase db = connection();
    if (db.isOpen())
        return;
    const OdbcConnection odbc = odbcConnection(ConnectionString, installedOdbcDrivers());
    if (!odbc.error.isEmpty())
        throw std::runtime_error(odbc.error.toStdString());
    // User name and password stay inside the string: QODBC would append them unquoted.
    db.setDatabaseName(odbc.connectString);
    db.setConnectOptions(odbc.connectOptions);
    if (!db.open())
        fail(db.lastError());
}

void T_DB::Connect()
{
    Disconnect();
    if (ConnectionString.isEmpty())
        ConnectionString = m_dialog.edit(ConnectionString);

    bool open = false;
    try {
        openIfClosed();
        open = true;
    } catch (const std::exception&) {
        m_boxes.warning(QStringLiteral("Unable to Connect to Database on server: ") + FServerName
                        + QStringLiteral(" with Connection string: \r\n") + maskSecrets(ConnectionString));
    }
    const QList<QPixmap>& images = *m_controls.tickImages;
    if (open) {
        m_controls.imgDBConnected->setPixmap(images.value(1));
        GetDatabaseName(FDatabaseName);
        m_controls.ebDatabaseName->setText(FDatabaseName);
        GetServerName(FServerName);
        m_controls.ebDBServerName->setText(FServerName);
    } else {
        m_controls.imgDBConnected->setPixmap(images.value(2));
    }

    // Checked whether or not the connection opened: the first check opens it
    // again, and a second failure ends Connect through the general error report.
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
}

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
    FQuery->clear();
    openIfClosed();
    QSqlQuery query(connection());
    if (!query.exec(QStringLiteral("SELECT name FROM dbo.sysobjects WHERE xtype = 'U'")))
        fail(query.lastError());
    const int column = query.record().indexOf(QStringLiteral("name"));
    while (query.next())
        if (trimmedOfControls(query.value(column).toString()) == name)  // the catalogue may pad names
            return true;
    return false;
}

void T_DB::createTable(const QString& prefix, const QString& statement)
{
    const BoxAnswer answer = m_boxes.warningQuestion(prefix + FDatabaseName + QStringLiteral("', do you wish to create?"),
                                                     BoxButtons::YesNo, BoxAnswer::Yes);
    if (answer == BoxAnswer::No)
        return;
    try {
        openIfClosed();
        QSqlQuery command(connection());
        if (!command.exec(statement)) {
            // The server's own words, without the driver's "Unable to execute statement".
            const QSqlError error = command.lastError();
            m_boxes.plain(error.databaseText().isEmpty() ? error.text() : error.databaseText());
        }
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

void T_DB::getName(const QString& statement, const QString& column, QString& name)
{
    FQuery->clear();
    try {
        openIfClosed();
        QSqlQuery query(connection());
        if (!query.exec(statement))
            fail(query.lastError());
        if (query.next())
            name = query.value(query.record().indexOf(column)).toString();
    } catch (const std::exception&) {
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
    m_controls.dbGrid->setModel(FQuery.get());
    openIfClosed();
    FQuery->setQuery(QSqlQuery(statement, connection()));
    if (FQuery->lastError().isValid())
        fail(FQuery->lastError());
}

void T_DB::ShowDataTable() { show(QStringLiteral("SELECT Date_Time, SN, Period,in1, in2, in3, in4 FROM Data")); }
void T_DB::ShowAnalogueTable() { show(QStringLiteral("SELECT Date_Time, SN, Channel, Value FROM Analogue")); }
void T_DB::ShowEventsTable() { show(QStringLiteral("SELECT Date_Time, SN, Event, Description FROM Events")); }
void T_DB::ShowRS232Table() { show(QStringLiteral("SELECT Date_Time, SN, Channel, Param, Value FROM RS232")); }

void T_DB::ShowSNDataTable()
{
    show(QStringLiteral("SELECT SN, D_Units1, D_Units2, D_Units3, D_Units4, A_Units1, A_Units2, A_Units3, A_Units4 FROM SN_Data"));
}
