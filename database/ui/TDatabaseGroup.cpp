/*
 * Builds the Database group of the window: the connection's server and database names with a
 * status image, the SQL Server date-time format with a preview, a button to change the connection,
 * six read buttons and a table view. The change button, the format field and the read buttons
 * start disabled and the status image hidden; setSqlMode() switches them together. Clicks reach
 * handlers through connectGuarded() and call the T_DB object in m_db, the connection string is
 * bound to the settings through m_db, and databaseControls() hands the display widgets to the
 * database side.
 */
#include "database/ui/TDatabaseGroup.h"

#include "formats/DateTimeFormat.h"
#include "formats/SampleInstants.h"
#include "widgets/HandlerGuard.h"
#include "settings/SettingsKeys.h"
#include "widgets/Labels.h"
#include "widgets/SettingControls.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A name field that can be selected but not edited, its base painted in the button colour so it
// reads as a display rather than an input.
QLineEdit* readOnlyName(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setMinimumWidth(110);
    edit->setBackgroundRole(QPalette::Button);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
    return edit;
}

} // namespace

TDatabaseGroup::TDatabaseGroup(MessageBoxes& boxes, const FormatLocale& locale, QWidget* parent)
    : QGroupBox(QStringLiteral("Database"), parent), m_locale(locale)
{
    setObjectName(QStringLiteral("GroupBox8"));
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));

    GroupBox9 = new QGroupBox(QStringLiteral("Connection"), Panel2);
    GroupBox9->setObjectName(QStringLiteral("GroupBox9"));
    ebDBServerName = readOnlyName(QStringLiteral("ebDBServerName"), GroupBox9);
    ebDatabaseName = readOnlyName(QStringLiteral("ebDatabaseName"), GroupBox9);
    pnImage = new QLabel(GroupBox9);
    pnImage->setObjectName(QStringLiteral("pnImage"));
    pnImage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnImage->setFixedSize(24, 24);
    // Placed at 4,4 inside the 24 by 24 sunken panel, so a 16 by 16 picture sits centred in it.
    imgDBConnected = new QLabel(pnImage);
    imgDBConnected->setObjectName(QStringLiteral("imgDBConnected"));
    imgDBConnected->setGeometry(4, 4, 16, 16);
    imgDBConnected->setAccessibleName(QStringLiteral("Connection result"));
    imgDBConnected->setVisible(false);
    auto* names = new QFormLayout;
    names->addRow(QStringLiteral("Server:"), ebDBServerName);
    names->addRow(QStringLiteral("Database:"), ebDatabaseName);
    auto* connection = new QHBoxLayout(GroupBox9);
    connection->addLayout(names, 1);
    connection->addWidget(pnImage, 0, Qt::AlignTop);

    GroupBox6 = new QGroupBox(QStringLiteral("SQL Server Date Time Format"), Panel2);
    GroupBox6->setObjectName(QStringLiteral("GroupBox6"));
    ebSQLDateTimeFormat = new QLineEdit(QStringLiteral("yyyymmdd hh:nn:ss"), GroupBox6);
    ebSQLDateTimeFormat->setObjectName(QStringLiteral("ebSQLDateTimeFormat"));
    ebSQLDateTimeFormat->setAccessibleName(QStringLiteral("SQL Server date time format"));
    ebSQLDateTimeFormat->setEnabled(false);
    ebSQLDateTimeFormat->setMinimumWidth(150);
    pnSQLDateTimeFormat = makePanel(QString(), GroupBox6);
    pnSQLDateTimeFormat->setObjectName(QStringLiteral("pnSQLDateTimeFormat"));
    pnSQLDateTimeFormat->setAccessibleDescription(QStringLiteral("SQL Server date time preview"));  // named by its text
    pnSQLDateTimeFormat->setMinimumHeight(ebSQLDateTimeFormat->sizeHint().height());
    auto* format = new QVBoxLayout(GroupBox6);
    format->addWidget(ebSQLDateTimeFormat);
    format->addWidget(pnSQLDateTimeFormat);

    btnChangeConnection = new QToolButton(Panel2);
    btnChangeConnection->setObjectName(QStringLiteral("btnChangeConnection"));
    btnChangeConnection->setText(QStringLiteral("Change"));
    btnChangeConnection->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnChangeConnection->setIconSize(QSize(32, 32));
    btnChangeConnection->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Fixed width but free height, so the button grows to the height of the connection box beside
    // it in the same row.
    btnChangeConnection->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    btnChangeConnection->setEnabled(false);

    // The connection and the change button side by side, the date-time format
    // under them; the read buttons in two rows: the group fits the window's
    // smallest width.
    auto* strip = new QGridLayout(Panel2);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->addWidget(GroupBox9, 0, 0);
    strip->addWidget(btnChangeConnection, 0, 1);
    strip->addWidget(GroupBox6, 1, 0, 1, 2);
    strip->setColumnStretch(0, 1);

    auto* buttons = new QGridLayout;
    int readButtons = 0;
    auto readButton = [&](const QString& name, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setEnabled(false);
        // Three to a row: the fourth button (readButtons 3) goes to row 1, column 0, and the sixth
        // (readButtons 5) to row 1, column 2.
        buttons->addWidget(button, readButtons / 3, readButtons % 3);
        ++readButtons;
        return button;
    };
    btnDBData = readButton(QStringLiteral("btnDBData"), QStringLiteral("Read Logs"));
    btnDBAna = readButton(QStringLiteral("btnDBAna"), QStringLiteral("Read Analogue"));
    btnDBEvents = readButton(QStringLiteral("btnDBEvents"), QStringLiteral("Read Events"));
    btnDBRS232 = readButton(QStringLiteral("btnDBRS232"), QStringLiteral("Read RS232"));
    btnComb = readButton(QStringLiteral("btnComb"), QStringLiteral("Read Combined"));
    btnListVereVovos = readButton(QStringLiteral("btnListVereVovos"), QStringLiteral("List VereVovos"));

    dbGrid = new QTableView(this);
    dbGrid->setObjectName(QStringLiteral("dbGrid"));
    dbGrid->setAccessibleName(QStringLiteral("Table rows"));
    dbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel2);
    layout->addLayout(buttons);
    layout->addWidget(dbGrid, 1);

    // The preview follows each edit of the format; connectGuarded also receives the message boxes.
    connectGuarded(ebSQLDateTimeFormat, &QLineEdit::textChanged, this, boxes, [this] { ebSQLDateTimeFormatChange(); });
    // Wraps connectGuarded with this group and the same message boxes, so each button below names
    // only its signal and handler.
    auto on = [this, &boxes](auto* sender, auto signal, auto handler) {
        connectGuarded(sender, signal, this, boxes, handler);
    };
    on(btnChangeConnection, &QToolButton::clicked, [this] { btnChangeConnectionClick(); });
    on(btnDBData, &QPushButton::clicked, [this] { btnDBDataClick(); });
    on(btnDBAna, &QPushButton::clicked, [this] { btnDBAnaClick(); });
    on(btnDBEvents, &QPushButton::clicked, [this] { btnDBEventsClick(); });
    on(btnDBRS232, &QPushButton::clicked, [this] { btnDBRS232Click(); });
    on(btnComb, &QPushButton::clicked, [this] { btnDBRS232Click(); });  // "Read Combined" reads the RS232 table
    on(btnListVereVovos, &QPushButton::clicked, [this] { ick(); });
}

void TDatabaseGroup::ebSQLDateTimeFormatChange()
{
    // Formats the same sample date and time with the entered pattern and the group's locale, then
    // reports the edit as a change of configuration.
    pnSQLDateTimeFormat->setText(
        FormatDateTime(ebSQLDateTimeFormat->text(), SampleInstants::Date, SampleInstants::LateTime, m_locale));
    emit configChanged();
}

T_DB::Controls TDatabaseGroup::databaseControls(const QList<QPixmap>* tickImages) const
{
    // The pointers in the order Controls takes them: status image, server name, database name,
    // grid, then the tick images passed in.
    return {imgDBConnected, ebDBServerName, ebDatabaseName, dbGrid, tickImages};
}

void TDatabaseGroup::bindSettings(SettingControls& controls)
{
    controls.text(QStringLiteral("ebSQLDateTimeFormat"), ebSQLDateTimeFormat);
    // The connection string is read from and written to m_db's ConnectionString; while m_db is
    // null the getter gives an empty string and the setter drops the value.
    controls.value(QLatin1String(Settings::ConnectionBinding),
                   {[this] { return QVariant(m_db ? m_db->ConnectionString : QString()); },
                    [this](const QVariant& v, bool) {
                        if (m_db)
                            m_db->ConnectionString = v.toString();
                    }});
    controls.alsoEdits(btnChangeConnection);
}

void TDatabaseGroup::setSqlMode(bool sql)
{
    // One flag drives every control that acts on the database, so they change state together.
    btnChangeConnection->setEnabled(sql);
    ebSQLDateTimeFormat->setEnabled(sql);
    imgDBConnected->setVisible(sql);
    for (QPushButton* read : {btnDBData, btnDBAna, btnDBEvents, btnDBRS232, btnComb, btnListVereVovos})
        read->setEnabled(sql);
}

void TDatabaseGroup::btnChangeConnectionClick()
{
    // Disconnects before the edit; configChanged and a new Connect() follow only when
    // ChangeConnectionString() returns true, and otherwise the database stays disconnected.
    m_db->Disconnect();
    if (m_db->ChangeConnectionString(m_db->ConnectionString)) {
        emit configChanged();
        m_db->Connect();
    }
}

void TDatabaseGroup::btnDBDataClick() { m_db->ShowDataTable(); }
void TDatabaseGroup::btnDBAnaClick() { m_db->ShowAnalogueTable(); }
void TDatabaseGroup::btnDBEventsClick() { m_db->ShowEventsTable(); }
void TDatabaseGroup::btnDBRS232Click() { m_db->ShowRS232Table(); }
// Calls ShowSNDataTable() for the List VereVovos button.
void TDatabaseGroup::ick() { m_db->ShowSNDataTable(); }
