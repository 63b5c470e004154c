#pragma once

#include "database/ui/T_DB.h"

#include <QGroupBox>

struct FormatLocale;
class MessageBoxes;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class SettingControls;

// The "Database" group: connection, SQL date-time format and table browser.
class TDatabaseGroup : public QGroupBox {
    Q_OBJECT
public:
    TDatabaseGroup(MessageBoxes& boxes, const FormatLocale& locale, QWidget* parent = nullptr);

    QWidget* Panel2;
    QGroupBox* GroupBox9;
    QLineEdit* ebDBServerName;
    QLineEdit* ebDatabaseName;
    QLabel* pnImage;
    QLabel* imgDBConnected;
    QGroupBox* GroupBox6;
    QLineEdit* ebSQLDateTimeFormat;
    QLabel* pnSQLDateTimeFormat;
    QToolButton* btnChangeConnection;
    QPushButton *btnDBData, *btnDBAna, *btnDBEvents, *btnDBRS232, *btnComb, *btnListVereVovos;
    QTableView* dbGrid;

    // Shows the SQL date-time format applied to the sample instant.
    void ebSQLDateTimeFormatChange();

    // The controls the database object shows its connection and tables in.
    T_DB::Controls databaseControls(const QList<QPixmap>* tickImages) const;
    // The database object the buttons act on and the connection string is
    // kept in; the window creates it during start-up.
    void useDatabase(T_DB* db) { m_db = db; }
    void bindSettings(SettingControls& controls);
    void setSqlMode(bool sql);

    void btnChangeConnectionClick();
    void btnDBDataClick();
    void btnDBAnaClick();
    void btnDBEventsClick();
    void btnDBRS232Click();
    void ick();  // "List VereVovos"

signals:
    void configChanged();

private:
    const FormatLocale& m_locale;
    T_DB* m_db = nullptr;
};
