// The database object on a real SQL engine: SQLite through unixODBC and the
// real QODBC driver, with a loadable extension that gives it the parts of
// SQL Server's catalogue the window uses.
#include "app/TAdvancedPage.h"
#include "app/WindowFixture.h"
#include "database/ui/T_DB.h"
#include "database/ui/TDatabaseGroup.h"
#include "formats/ui/TDataFormatPage.h"
#include "formats/ui/TFilePage.h"
#include "formats/ui/TfmtFrame.h"
#include "support/UserTexts.h"

#include "database/ConnectionString.h"
#include "database/ui/DbWorker.h"
#include "database/ui/TConnectionDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// These are the five tables the window checks for, in the order the tests expect it to ask about
// them.
const char* const kTables[] = {"SN_Data", "Data", "Analogue", "Events", "RS232"};

QString question(const char* table, const QString& database)
{
    // With an empty database name, as when the name query fails, the text ends "database: '', do
    // you wish to create?".
    return QStringLiteral("Table: '%1' does not exist for database: '%2', do you wish to create?")
        .arg(QLatin1String(table), database);
}

// The fixture keeps the SQLite database file in the test's base folder and builds ODBC strings
// that load an extension into the SQLite3 driver. The default extension answers the catalogue and
// name queries, while a catalogue-only extension is used for the case where the name queries fail.
class DatabaseTest : public WindowTest {
protected:
    QString dbFile() const { return base.filePath(QStringLiteral("telvara.db")); }
    QString odbcString(const char* extension = TELVARA_MSSQL_EXTENSION) const
    {
        return QStringLiteral("DRIVER={SQLite3};Database=%1;LoadExt=%2;").arg(dbFile(), QLatin1String(extension));
    }

    // Runs SQL on the database file directly, outside the window.
    void sql(const QString& statement)
    {
        {
            // This connection uses Qt's own SQLite driver under the name "direct", not ODBC; it
            // sits in an inner scope so it is closed before removeDatabase.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("direct"));
            db.setDatabaseName(dbFile());
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            // A failed ASSERT returns only from this helper, with the failing statement as its
            // message.
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("direct"));
    }

    TMainFrm& startWithConnection(const QString& connection)
    {
        // The connection string is written into the [SQL] section before start(), so the window
        // loads it as stored settings.
        writeSettings("[SQL]\nConnection=" + connection.toUtf8() + "\n");
        TMainFrm& w = start();
        w.show();
        w.tbAdvanced->cbEnableSQL->setEnabled(true);  // the window never does; the tests switch it on
        return w;
    }

    // The click lands near the top-left corner of the check box rather than at QTest's default
    // centre, and it goes through the box's own click handling, so it runs the connect code as a
    // user's click would.
    void enableSql(TMainFrm& w) { QTest::mouseClick(w.tbAdvanced->cbEnableSQL, Qt::LeftButton, {}, QPoint(6, 6)); }
    TDatabaseGroup& group() { return *window->tbAdvanced->GroupBox8; }
    QPixmap image(int index) const { return window->TickImgLst.value(index); }
    // The label's pixmap is compared with an image from the window's list by pixel content: the
    // tests use index 1 after a connection and index 2 after a failure.
    bool shows(const QLabel* label, int index) const { return label->pixmap().toImage() == image(index).toImage(); }
};

TEST_F(DatabaseTest, ConnectAsksForEachMissingTableAndCreatesIt)
{
    TMainFrm& w = startWithConnection(odbcString());
    // The expected boxes are listed in the order they must appear, and each one carries the answer
    // the fake gives.
    fake.boxes.expect(question("SN_Data", QStringLiteral("telvara")), BoxAnswer::Yes);
    fake.boxes.expectAny();  // the engine's error: the trailing comma that SQL Server takes
    fake.boxes.expect(question("Data", QStringLiteral("telvara")), BoxAnswer::Yes);
    fake.boxes.expect(question("Analogue", QStringLiteral("telvara")), BoxAnswer::No);
    fake.boxes.expect(question("Events", QStringLiteral("telvara")), BoxAnswer::Closed);  // anything but No is Yes
    fake.boxes.expect(question("RS232", QStringLiteral("telvara")), BoxAnswer::Yes);
    enableSql(w);
    // Box 0 is the question about SN_Data, so box 1 is the engine's failure for its create
    // statement.
    const QString failure = fake.boxes.shown()[1].text;
    EXPECT_FALSE(failure.contains(QStringLiteral("QODBC"))) << failure.toStdString();
    EXPECT_FALSE(failure.trimmed().isEmpty());

    EXPECT_TRUE(shows(group().imgDBConnected, 1));
    EXPECT_FALSE(group().imgDBConnected->isHidden());
    // The server and database names are read back through the catalogue queries that the loaded
    // extension answers.
    EXPECT_EQ(group().ebDBServerName->text(), QStringLiteral("TESTHOST"));
    EXPECT_EQ(group().ebDatabaseName->text(), QStringLiteral("telvara"));
    // A successful connection marks the configuration as changed.
    EXPECT_TRUE(w.FConfigChanged);
    EXPECT_EQ(fake.boxes.shown()[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(fake.boxes.shown()[0].defaultButton, BoxAnswer::Yes);
    EXPECT_EQ(fake.boxes.shown()[1].icon, BoxIcon::None);
    EXPECT_TRUE(fake.boxes.shown()[1].text.contains(QStringLiteral("syntax error"))) << fake.boxes.shown()[1].text.toStdString();

    // Created: Data, Events and RS232; not SN_Data (its statement failed) nor Analogue (No).
    EXPECT_FALSE(w.DB->TableExists(QStringLiteral("SN_Data")));
    EXPECT_TRUE(w.DB->TableExists(QStringLiteral("Data")));
    EXPECT_FALSE(w.DB->TableExists(QStringLiteral("Analogue")));
    EXPECT_TRUE(w.DB->TableExists(QStringLiteral("Events")));
    EXPECT_TRUE(w.DB->TableExists(QStringLiteral("RS232")));
}

TEST_F(DatabaseTest, PresentTablesAreNotOfferedButOtherLetterCasesAre)
{
    // SQLite treats table names without regard to case, yet the window must still ask about
    // SN_Data, so only a name with the same letter case counts as present.
    sql(QStringLiteral("CREATE TABLE sn_data (SN text)"));       // another letter case: not the table
    sql(QStringLiteral("CREATE TABLE main.Data (SN text)"));     // made outside dbo: present
    sql(QStringLiteral("CREATE TABLE Analogue (x)"));
    sql(QStringLiteral("CREATE TABLE Events (x)"));
    sql(QStringLiteral("CREATE TABLE RS232 (x)"));
    TMainFrm& w = startWithConnection(odbcString());
    // Only SN_Data lacks a table with the same letter case, so this is the only question expected.
    fake.boxes.expect(question("SN_Data", QStringLiteral("telvara")), BoxAnswer::No);
    enableSql(w);
}

// The failure names the connection string, but never shows its password.
TEST_F(DatabaseTest, AFailedConnectionHidesThePassword)
{
    // The password is in double quotes because it holds a ";", and the whole quoted value must be
    // masked.
    const QString stored =
        QStringLiteral("Provider=SQLOLEDB.1;Password=\"s3cret;x\";User ID=sa;Data Source=127.0.0.1,1;Connect Timeout=2");
    TMainFrm& w = startWithConnection(stored);
    // The server part is empty because no name has been read yet, and the masked string keeps
    // every other pair as written.
    fake.boxes.expect(QStringLiteral("Unable to Connect to Database on server:  with Connection string: \r\n"
                                     "Provider=SQLOLEDB.1;Password=****;User ID=sa;Data Source=127.0.0.1,1;Connect Timeout=2"));
    // Whatever the second box says, it must not contain the password either, as the loop below
    // checks.
    fake.boxes.expectAny();
    enableSql(w);
    for (const MessageBox& box : fake.boxes.shown())
        EXPECT_FALSE(box.text.contains(QStringLiteral("s3cret"))) << box.text.toStdString();
}

TEST_F(DatabaseTest, AFailedConnectionReportsThenReachesTheGeneralErrorReport)
{
    // The database file lies in a folder that does not exist, so the driver cannot open it.
    const QString missing = QStringLiteral("DRIVER={SQLite3};Database=/nonexistent/folder/x.db;NoCreat=1;");
    TMainFrm& w = startWithConnection(missing);
    // No server name read yet: two blanks, then a line break and the string.
    fake.boxes.expect(QStringLiteral("Unable to Connect to Database on server:  with Connection string: \r\n") + missing);
    fake.boxes.expectAny();  // the second failure's own text, in the general error report
    enableSql(w);
    // Exactly two boxes are shown: the warning that names the string, then the general error
    // report with the program's title and an error icon.
    ASSERT_EQ(fake.boxes.shown().size(), 2u);
    EXPECT_EQ(fake.boxes.shown()[0].title, UserText::kWarningTitle);
    EXPECT_EQ(fake.boxes.shown()[1].title, QStringLiteral("telvara-admin"));
    EXPECT_EQ(fake.boxes.shown()[1].icon, BoxIcon::Error);
    EXPECT_TRUE(shows(group().imgDBConnected, 2));
    EXPECT_FALSE(w.FConfigChanged);  // the handler stopped at the error
}

TEST_F(DatabaseTest, NameQueriesThatFail)
{
    // With the catalogue-only extension, both name queries fail, each with its own box, and then
    // every table is asked about under an empty database name.
    TMainFrm& w = startWithConnection(odbcString(TELVARA_CATALOG_ONLY_EXTENSION));
    fake.boxes.expect(QStringLiteral("Database does not support this query"));
    fake.boxes.expect(QStringLiteral("Database does not support this query"));
    for (const char* table : kTables)
        fake.boxes.expect(question(table, QString()), BoxAnswer::No);
    enableSql(w);
    // The failed name queries do not stop the connection: the connected image is still shown.
    EXPECT_TRUE(shows(group().imgDBConnected, 1));
    EXPECT_EQ(group().ebDatabaseName->text(), QString());
}

TEST_F(DatabaseTest, ChangingTheConnectionString)
{
    TMainFrm& w = startWithConnection(odbcString());
    // The test enables the button itself, and no connection is made first, which is why the
    // database is still closed after the cancel.
    w.tbAdvanced->GroupBox8->btnChangeConnection->setEnabled(true);
    const QString stored = w.DB->ConnectionString;

    // Cancelled: nothing changes.
    QTest::mouseClick(group().btnChangeConnection, Qt::LeftButton);
    // The dialog is given the stored string as it stands.
    EXPECT_EQ(fake.connectionDialog.given.last(), stored);
    EXPECT_EQ(w.DB->ConnectionString, stored);
    EXPECT_FALSE(w.FConfigChanged);
    EXPECT_FALSE(w.DB->isOpen());

    // Only the letter case differs: a change, and it connects.
    fake.connectionDialog.answer = QString(stored).replace(QStringLiteral("DRIVER"), QStringLiteral("Driver"));
    // Connecting with the new string asks about all five tables again, and each answer No leaves
    // them uncreated.
    for (const char* table : kTables)
        fake.boxes.expect(question(table, QStringLiteral("telvara")), BoxAnswer::No);
    QTest::mouseClick(group().btnChangeConnection, Qt::LeftButton);
    EXPECT_EQ(w.DB->ConnectionString, *fake.connectionDialog.answer);
    EXPECT_TRUE(w.FConfigChanged);
    ASSERT_TRUE(w.SaveSettings());
    // Saving writes the new string with its new letter case to the settings file.
    EXPECT_TRUE(readSettings().contains("\nConnection=Driver={SQLite3};"));
}

TEST_F(DatabaseTest, TheReadButtonsFillTheGrid)
{
    sql(QStringLiteral("CREATE TABLE SN_Data (idx integer, SN text PRIMARY KEY, D_Units1 text, D_Units2 text, D_Units3 "
                       "text, D_Units4 text, A_Units1 text, A_Units2 text, A_Units3 text, A_Units4 text)"));
    for (const char* table : {"Data (Date_Time datetime, SN text, Period int, in1 float, in2 float, in3 float, in4 float)",
                              "Analogue (Date_Time datetime, SN text, Channel int, Value float)",
                              "Events (Date_Time datetime, SN text, Event int, Description text)",
                              "RS232 (Date_Time datetime, SN text, Channel int, Param int, Value text)"})
        sql(QStringLiteral("CREATE TABLE ") + QLatin1String(table));
    sql(QStringLiteral("INSERT INTO SN_Data VALUES (1, 'SN0001', 'mm', '', '', '', 'V', '', '', '')"));
    sql(QStringLiteral("INSERT INTO RS232 VALUES ('2009-08-22 23:55:00', 'SN0001', 1, 2, 'OK')"));
    TMainFrm& w = startWithConnection(odbcString());
    enableSql(w);
    QTableView* grid = group().dbGrid;

    // After Read Combined the grid shows the DB's own query model, with RS232's five columns, so
    // column 4 is Value and holds the one inserted row's "OK".
    QTest::mouseClick(group().btnComb, Qt::LeftButton);  // "Read Combined" shows RS232
    ASSERT_EQ(grid->model(), w.DB->query());
    EXPECT_EQ(w.DB->query()->rowCount(), 1);
    EXPECT_EQ(w.DB->query()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Value"));
    EXPECT_EQ(grid->model()->index(0, 4).data().toString(), QStringLiteral("OK"));

    QTest::mouseClick(group().btnListVereVovos, Qt::LeftButton);
    // SN_Data has ten columns, and this list leaves out idx, so nine columns remain, with SN
    // first.
    EXPECT_EQ(w.DB->query()->columnCount(), 9);  // no idx
    EXPECT_EQ(w.DB->query()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("SN"));

    QTest::mouseClick(group().btnDBEvents, Qt::LeftButton);  // an empty table still shows its titles
    EXPECT_EQ(w.DB->query()->rowCount(), 0);
    EXPECT_EQ(w.DB->query()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Description"));
    // None of the three reads should have raised a box.
    EXPECT_TRUE(fake.boxes.shown().empty());
}

TEST_F(DatabaseTest, ReadingAMissingTableReachesTheGeneralErrorReport)
{
    sql(QStringLiteral("CREATE TABLE SN_Data (x)"));
    for (const char* table : {"Data", "Events", "RS232"})
        sql(QStringLiteral("CREATE TABLE %1 (x)").arg(QLatin1String(table)));
    TMainFrm& w = startWithConnection(odbcString());
    // Analogue is the only table left missing, and answering No leaves it uncreated, so reading it
    // later has to fail.
    fake.boxes.expect(question("Analogue", QStringLiteral("telvara")), BoxAnswer::No);
    enableSql(w);
    // Clearing the boxes shown while connecting means the count below covers only the read.
    fake.boxes.clear();
    fake.boxes.expectAny();
    QTest::mouseClick(group().btnDBAna, Qt::LeftButton);
    ASSERT_EQ(fake.boxes.shown().size(), 1u);
    EXPECT_EQ(fake.boxes.shown()[0].title, QStringLiteral("telvara-admin"));
    // The read failure reaches the general error report, titled with the program's name and shown
    // with an error icon.
    EXPECT_EQ(fake.boxes.shown()[0].icon, BoxIcon::Error);
    EXPECT_TRUE(fake.boxes.shown()[0].text.contains(QStringLiteral("Analogue"))) << fake.boxes.shown()[0].text.toStdString();
}

// A server that accepts the connection and never answers: the window waits
// with a box that paints and offers Cancel, and the wait ends.
class SilentServer {
public:
    // Binding to port 0 on loopback lets the system choose a free port, which getsockname reads
    // back; the system completes up to 16 connections into the backlog, so a client connects and
    // then waits for an answer that never comes.
    SilentServer()
    {
        // The system accepts connections into the backlog; nobody reads or writes.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_fd, 16), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    QString connectionString(int timeout) const
    {
        // The port the system chose is used as the Data Source port, and the timeout goes into
        // Connect Timeout.
        return QStringLiteral("Provider=SQLOLEDB.1;Password=x;User ID=sa;Initial Catalog=T;Data Source=127.0.0.1,%1;"
                              "Connect Timeout=%2")
            .arg(m_port)
            .arg(timeout);
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// While it waits: whether the wait box was up, and how often the window painted.
struct WaitSeen {
    bool box = false;
    int paints = 0;
};

// Watches the wait from a timer, as a user looks at the screen; clicks Cancel
// on the wait box with the mouse when `cancel`.
void watchTheWait(QWidget* window, WaitSeen& seen, bool cancel)
{
    // The timer can only fire if the code that is waiting keeps the event loop running, so firing
    // at 700 ms already shows that the window did not block. At 1000 ms the first push button
    // found in the wait box, its Cancel, is clicked when cancel is set.
    QTimer::singleShot(700, [window, &seen, cancel] {
        auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // The wait box is recognised as the active modal widget, which must be visible and have
        // the object name "DatabaseWait".
        seen.box = box && box->isVisible() && box->objectName() == QLatin1String("DatabaseWait");
        struct Counter : QObject {
            int* paints;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*paints;
                // Returning false lets every paint event through; the filter only counts them.
                return false;
            }
        };
        auto* counter = new Counter;
        counter->paints = &seen.paints;
        // Parenting the counter to the watched window deletes it with the window.
        counter->setParent(window);
        window->installEventFilter(counter);
        // update() asks for a paint, so the count rises if paint events keep being handled during
        // the wait.
        window->update();
        QTimer::singleShot(300, [box, cancel] {
            if (cancel && box)
                QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
        });
    });
}

TEST_F(DatabaseTest, ConnectionDialogTestingASilentServerWaitsWithCancel)
{
    SilentServer server;
    // With a connect timeout of 2 seconds, an end before 1800 ms can only come from Cancel, which
    // is clicked at about 1000 ms.
    TConnectionDialog dialog(server.connectionString(2));
    dialog.show();
    QPushButton* test = nullptr;
    // The test button is found by its text, mnemonic included.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == QLatin1String("&Test Connection"))
            test = button;
    ASSERT_NE(test, nullptr);

    WaitSeen seen;
    watchTheWait(&dialog, seen, true);
    QElapsedTimer waited;
    waited.start();
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_LT(waited.elapsed(), 1800) << "Cancel ends the wait at once";
    EXPECT_TRUE(seen.box);
    EXPECT_GT(seen.paints, 0) << "the dialog painted while it waited";
    EXPECT_EQ(dialog.lbTestResult->text(), QStringLiteral("Test cancelled."));

}

// "Enable SQL Support" against the silent server: the connection waits the
// same way, and Cancel ends Connect without a report.
TEST_F(DatabaseTest, ConnectingToASilentServerWaitsWithCancel)
{
    SilentServer server;
    // With a 30-second timeout, only Cancel can end the wait within the 1800 ms checked below.
    TMainFrm& w = startWithConnection(server.connectionString(30));
    WaitSeen seen;
    watchTheWait(&w, seen, true);
    QElapsedTimer waited;
    waited.start();
    enableSql(w);
    EXPECT_LT(waited.elapsed(), 1800);
    EXPECT_TRUE(seen.box);
    EXPECT_GT(seen.paints, 0);
    // A cancelled connection shows no report at all, and it leaves the failure image and a closed
    // database.
    EXPECT_TRUE(fake.boxes.shown().empty());
    EXPECT_TRUE(shows(group().imgDBConnected, 2));
    EXPECT_FALSE(w.DB->isOpen());
}

// Left to run, each attempt ends at the login timeout (at the latest at the
// hard limit), and Connect reports as for any server it cannot reach.
TEST_F(DatabaseTest, ConnectingToASilentServerEndsAtTheLoginTimeout)
{
    SilentServer server;
    TMainFrm& w = startWithConnection(server.connectionString(1));
    // The report shows the connection string through maskSecrets, just as the failure report does
    // for any other string.
    fake.boxes.expect(QStringLiteral("Unable to Connect to Database on server:  with Connection string: \r\n")
                      + maskSecrets(server.connectionString(1)));
    fake.boxes.expectAny();  // the second attempt's failure, in the general error report
    WaitSeen seen;
    watchTheWait(&w, seen, false);
    QElapsedTimer waited;
    waited.start();
    enableSql(w);
    // There are two attempts, the first reported and the second ending in the general error
    // report, and each may last the 1-second timeout plus the hard margin. With a margin of m
    // seconds, the bound is 2 × (1 + m) seconds.
    EXPECT_LE(waited.elapsed(), 2 * (1 + DbWorker::HardMargin.count()) * 1000);
    EXPECT_TRUE(seen.box);
    EXPECT_GT(seen.paints, 0);
    EXPECT_TRUE(shows(group().imgDBConnected, 2));
}

TEST_F(DatabaseTest, SqlModeSwitchesTheControls)
{
    TMainFrm& w = startWithConnection(odbcString());
    TFilePage* file = w.TSFile;
    const std::vector<QWidget*> database = {group().btnChangeConnection, group().ebSQLDateTimeFormat, group().btnDBData,
                                            group().btnDBAna, group().btnDBEvents, group().btnDBRS232, group().btnComb,
                                            group().btnListVereVovos};
    const std::vector<QWidget*> files = {file->ebLog, file->ebHistory, file->ebAna, file->ebSer, file->ebSuffixLog,
                                         file->ebSuffixAna, file->ebSuffixHis, file->ebSuffixSer, file->cbMultiLog,
                                         file->cbMultiAna, file->cbMultiHis, file->cbMultiSer, file->cbMultiCom,
                                         file->cbMergeLog, file->cbMergeAna, file->cbMergeHis, file->cbMergeSer,
                                         file->cbMergeCom};
    const std::vector<QWidget*> untouched = {file->ebRaw, file->Edit1, file->ebSuffixRaw, file->ebSuffixComb, file->cbMultiRaw};
    for (const bool sqlOn : {false, true}) {
        SCOPED_TRACE(sqlOn ? "SQL on" : "SQL off");
        // Signals are blocked so that checking the box does not run the connect handler;
        // ApplySqlMode is then called directly to switch the controls.
        w.tbAdvanced->cbEnableSQL->blockSignals(true);
        w.tbAdvanced->cbEnableSQL->setChecked(sqlOn);
        w.tbAdvanced->cbEnableSQL->blockSignals(false);
        w.ApplySqlMode();
        for (QWidget* control : database)
            EXPECT_EQ(control->isEnabled(), sqlOn) << control->objectName().toStdString();
        // The connection image is hidden when SQL is off and shown when it is on.
        EXPECT_EQ(group().imgDBConnected->isHidden(), !sqlOn);
        for (QWidget* control : files)
            EXPECT_EQ(control->isEnabled(), !sqlOn) << control->objectName().toStdString();
        // These file controls keep the same state in both modes.
        for (QWidget* control : untouched)
            EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        // isVisibleTo checks each format builder against its own frame, so the check holds even
        // when that page is not on screen.
        for (TfmtFrame* frame : w.TSData->frames())
            EXPECT_EQ(frame->GBFormatBuilder->isVisibleTo(frame), !sqlOn);
    }
}

TEST_F(DatabaseTest, LoadingNeverSwitchesSqlOn)
{
    // The file asks for SQL to be enabled, but loading must leave it off.
    writeSettings("[SQL]\nEnabled=1\nConnection=Provider=SQLOLEDB.1;Data Source=db\n");
    TMainFrm& w = start();
    EXPECT_FALSE(w.tbAdvanced->cbEnableSQL->isChecked());
    EXPECT_FALSE(w.tbAdvanced->cbEnableSQL->isEnabled());
    EXPECT_FALSE(group().btnDBData->isEnabled());
    ASSERT_TRUE(w.SaveSettings());
    // Saving writes Enabled=0 back and keeps the stored connection string as it was.
    EXPECT_TRUE(readSettings().contains("\nEnabled=0\nConnection=Provider=SQLOLEDB.1;Data Source=db\n"));
}

} // namespace
