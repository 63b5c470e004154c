#pragma once

#include <QGroupBox>

struct FormatLocale;
class MessageBoxes;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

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

signals:
    void configChanged();

private:
    const FormatLocale& m_locale;
};
