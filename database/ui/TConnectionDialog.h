#pragma once

#include "platform/ConnectionDialog.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The connection properties of a SQL Server database: provider, server,
// database, user name and password or integrated security. It starts from a
// connection string and makes a new one from what is entered.
class TConnectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConnectionDialog(const QString& connectionString, QWidget* parent = nullptr);

    QString connectionString() const;

    QComboBox* cbProvider;
    QLineEdit* ebServer;
    QLineEdit* ebDatabase;
    QCheckBox* cbIntegrated;
    QLineEdit* ebUser;
    QLineEdit* ebPassword;
    QLineEdit* ebResult;
    QLabel* lbTestResult;

private:
    void update();
    void testConnection();
};

// The connection dialog as the window asks for it.
class ConnectionDialogSeam final : public IConnectionDialog {
public:
    QString edit(const QString& connectionString) override;
};
