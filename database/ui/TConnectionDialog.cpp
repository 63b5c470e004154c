/*
 * Edits a SQL Server OLE DB connection string through a form and tests it. The constructor reads
 * the given string into the fields; each edit then calls update(), which rebuilds the string with
 * connectionString() and shows it with passwords masked. Test Connection translates that string to
 * ODBC and opens it on a DbWorker. ConnectionDialogSeam opens the dialog for the window and hands
 * back the new string only when OK is pressed.
 */
#include "database/ui/TConnectionDialog.h"

#include "database/ConnectionString.h"
#include "database/ui/DbWorker.h"
#include "platform/OdbcDrivers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QVBoxLayout>

namespace {

// In the same order as the provider combo's items: the combo's index picks the Provider value
// written.
const QStringList kProviders = {QStringLiteral("SQLOLEDB.1"), QStringLiteral("SQLNCLI11"), QStringLiteral("MSOLEDBSQL")};


} // namespace

TConnectionDialog::TConnectionDialog(const QString& connectionString, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Data Link Properties"));
    const auto pairs = parseConnectionString(connectionString);

    cbProvider = new QComboBox(this);
    cbProvider->addItems({QStringLiteral("SQL Server (SQLOLEDB)"), QStringLiteral("SQL Server Native Client (SQLNCLI11)"),
                          QStringLiteral("OLE DB Driver for SQL Server (MSOLEDBSQL)")});
    const QString provider = connectionValue(pairs, {"Provider"});
    // A stored provider matches on the part before the first dot, in any case: "SQLOLEDB.1" and
    // "sqloledb" both select index 0; with no match, or no Provider key, the combo keeps its first
    // item.
    for (int i = 0; i < kProviders.size(); ++i)
        if (provider.startsWith(kProviders[i].section(QLatin1Char('.'), 0, 0), Qt::CaseInsensitive))
            cbProvider->setCurrentIndex(i);
    ebServer = new QLineEdit(connectionValue(pairs, {"Data Source", "Server", "Address"}), this);
    ebServer->setPlaceholderText(QStringLiteral("host, host\\instance or host,port"));
    ebDatabase = new QLineEdit(connectionValue(pairs, {"Initial Catalog", "Database"}), this);
    cbIntegrated = new QCheckBox(QStringLiteral("Use integrated security"), this);
    cbIntegrated->setChecked(usesIntegratedSecurity(pairs));
    ebUser = new QLineEdit(connectionValue(pairs, {"User ID", "UID", "User"}), this);
    // The stored password fills the masked field; the string itself is shown only in ebResult,
    // through maskSecrets().
    ebPassword = new QLineEdit(connectionValue(pairs, {"Password", "PWD"}), this);
    ebPassword->setEchoMode(QLineEdit::Password);
    ebResult = new QLineEdit(this);
    ebResult->setReadOnly(true);
    ebResult->setAccessibleName(QStringLiteral("Connection string"));
    lbTestResult = new QLabel(this);
    lbTestResult->setWordWrap(true);
    lbTestResult->setTextFormat(Qt::PlainText);  // the driver's own words

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Provider:"), cbProvider);
    form->addRow(QStringLiteral("&Server:"), ebServer);
    form->addRow(QStringLiteral("&Database:"), ebDatabase);
    form->addRow(QString(), cbIntegrated);
    form->addRow(QStringLiteral("&User name:"), ebUser);
    form->addRow(QStringLiteral("Pass&word:"), ebPassword);
    form->addRow(QStringLiteral("Connection string:"), ebResult);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* test = buttons->addButton(QStringLiteral("&Test Connection"), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(test, &QPushButton::clicked, this, &TConnectionDialog::testConnection);

    for (QLineEdit* edit : {ebServer, ebDatabase, ebUser, ebPassword})
        connect(edit, &QLineEdit::textChanged, this, &TConnectionDialog::update);
    connect(cbIntegrated, &QCheckBox::toggled, this, &TConnectionDialog::update);
    connect(cbProvider, &QComboBox::currentIndexChanged, this, &TConnectionDialog::update);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lbTestResult);
    layout->addWidget(buttons);
    resize(520, sizeHint().height());
    // Fills ebResult and the enabled state now, since the fields were filled before their signals
    // were connected.
    update();
}

QString TConnectionDialog::connectionString() const
{
    // Keys are written in a fixed order; with integrated security, database "db" and server "srv",
    // the first provider gives "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security
    // Info=False;Initial Catalog=db;Data Source=srv".
    QStringList parts{QStringLiteral("Provider=") + kProviders.value(cbProvider->currentIndex())};
    if (cbIntegrated->isChecked()) {
        parts << QStringLiteral("Integrated Security=SSPI") << QStringLiteral("Persist Security Info=False");
    } else {
        // Each entered value goes through oleDbValue(), so a ";" or quote in a password or name
        // cannot end the value early or add a key.
        parts << QStringLiteral("Password=") + oleDbValue(ebPassword->text()) << QStringLiteral("Persist Security Info=True")
              << QStringLiteral("User ID=") + oleDbValue(ebUser->text());
    }
    parts << QStringLiteral("Initial Catalog=") + oleDbValue(ebDatabase->text())
          << QStringLiteral("Data Source=") + oleDbValue(ebServer->text());
    return parts.join(QLatin1Char(';'));
}

void TConnectionDialog::update()
{
    // While integrated security is checked, user name and password are left out of the string;
    // they are disabled, not cleared, and come back unchanged when it is unchecked.
    ebUser->setEnabled(!cbIntegrated->isChecked());
    ebPassword->setEnabled(!cbIntegrated->isChecked());
    ebResult->setText(maskSecrets(connectionString()));
}

void TConnectionDialog::testConnection()
{
    // Tests what OK would store, not the string the dialog started from; a string odbcConnection()
    // refuses is reported without trying to connect.
    const OdbcConnection odbc = odbcConnection(connectionString(), installedOdbcDrivers());
    if (!odbc.error.isEmpty()) {
        lbTestResult->setText(odbc.error);
        return;
    }
    // Off the window's thread, bounded by the login timeout and a hard limit,
    // with Cancel: a server that accepts and never answers freezes nothing.
    const QString options = DbWorker::withLoginTimeout(odbc.connectOptions);
    // With no timeout in the options this is 15 + 10 = 25 seconds.
    const std::chrono::seconds limit = std::chrono::seconds(DbWorker::loginTimeout(options)) + DbWorker::HardMargin;
    lbTestResult->setText(QStringLiteral("Testing the connection..."));
    DbWorker worker;
    try {
        // Copied so the lambda captures by value: a call left running can outlive this method and
        // the dialog.
        const QString connectString = odbc.connectString;
        const QVariant result = worker.run(
            [connectString, options](QSqlDatabase& db) {
                db.setDatabaseName(connectString);
                db.setConnectOptions(options);
                const bool open = db.open();
                const QString outcome = open ? QStringLiteral("Test connection succeeded.") : db.lastError().text();
                db.close();
                return QVariant(outcome);
            },
            limit, QStringLiteral("Testing the connection..."), this);
        // Either the success text or the driver's own error text; the label shows both as plain
        // text.
        lbTestResult->setText(result.toString());
    } catch (const DbCancelled&) {
        lbTestResult->setText(QStringLiteral("Test cancelled."));
    } catch (const std::exception& e) {
        // Includes run()'s time-out message and any exception thrown inside the lambda.
        lbTestResult->setText(QString::fromUtf8(e.what()));
    }
}

QString ConnectionDialogSeam::edit(const QString& connectionString)
{
    TConnectionDialog dialog(connectionString, QApplication::activeWindow());
    // Cancel hands back the string it was given, unchanged.
    return dialog.exec() == QDialog::Accepted ? dialog.connectionString() : connectionString;
}
