#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class IConnectionDialog;
class MessageBoxes;
class QAbstractItemView;
class QLabel;
class QLineEdit;
class DbWorker;
class QSqlDatabase;
class QStandardItemModel;

// The database access object: the SQL Server connection, the check and
// creation of the five tables that the collector fills, and the reads that
// feed the grid. Errors that no operation here reports are thrown (as
// std::runtime_error with the server's text) to the general error report.
// Every call to the server runs off the window's thread (DbWorker), bounded
// by the login timeout and a hard limit, and can be cancelled; a cancelled
// operation ends without a report.
class T_DB {
public:
    struct Controls {
        QLabel* imgDBConnected;
        QLineEdit* ebDBServerName;
        QLineEdit* ebDatabaseName;
        QAbstractItemView* dbGrid;
        const QList<QPixmap>* tickImages;
    };

    T_DB(MessageBoxes& boxes, IConnectionDialog& dialog, Controls controls);
    ~T_DB();
    T_DB(const T_DB&) = delete;
    T_DB& operator=(const T_DB&) = delete;

    QString FDatabaseName;
    QString FServerName;
    QString ConnectionString;
    // Where the names of the installed ODBC drivers come from (the only ones
    // a connection string may name); the driver manager's own list until set.
    void setDriverList(std::function<QStringList()> drivers) { m_drivers = std::move(drivers); }

    void Connect();
    void Disconnect();
    bool ChangeConnectionString(QString& connectionString);
    bool TableExists(const QString& name);
    void CreateSNDataTable();
    void CreateDataTable();
    void CreateAnalogueTable();
    void CreateEventsTable();
    void CreateRS232Table();
    void GetServerName(QString& name);
    void GetDatabaseName(QString& name);

    void ShowDataTable();
    void ShowAnalogueTable();
    void ShowEventsTable();
    void ShowRS232Table();
    void ShowSNDataTable();

    // The rows of the last read, as the grid shows them.
    QStandardItemModel* query() const { return FQuery.get(); }
    bool isOpen() const;

private:
    // Runs work on the connection, opening it first when it is closed (as a
    // query on a closed connection does).
    QVariant onConnection(std::function<QVariant(QSqlDatabase&)> work, const QString& label);
    DbWorker& worker();
    // Where the wait box belongs.
    QWidget* owner() const;
    void createTable(const QString& prefix, const QString& statement);
    void getName(const QString& statement, const QString& column, QString& name);
    void show(const QString& statement);

    MessageBoxes& m_boxes;
    IConnectionDialog& m_dialog;
    Controls m_controls;
    std::unique_ptr<DbWorker> m_worker;
    bool m_open = false;  // the worker's connection is open
    std::unique_ptr<QStandardItemModel> FQuery;  // the shared query's rows: they feed the grid
    std::function<QStringList()> m_drivers;
};
