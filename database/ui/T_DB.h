#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <memory>

class IConnectionDialog;
class MessageBoxes;
class QAbstractItemView;
class QLabel;
class QLineEdit;
class QSqlDatabase;
class QSqlQueryModel;

// The database access object: the SQL Server connection, the check and
// creation of the five tables that the collector fills, and the reads that
// feed the grid. Errors that no operation here reports are thrown (as
// std::runtime_error with the server's text) to the general error report.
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

    QSqlQueryModel* query() const { return FQuery.get(); }
    bool isOpen() const;

private:
    QSqlDatabase connection() const;
    // A query on a closed connection opens it first.
    void openIfClosed();
    void createTable(const QString& prefix, const QString& statement);
    void getName(const QString& statement, const QString& column, QString& name);
    void show(const QString& statement);

    MessageBoxes& m_boxes;
    IConnectionDialog& m_dialog;
    Controls m_controls;
    QString m_connectionName;
    std::unique_ptr<QSqlQueryModel> FQuery;  // the shared query: it feeds the grid
};
