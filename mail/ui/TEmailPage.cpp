/*
 * Builds and runs the mail settings page: a transport radio group, one tab per server kind (SMTP,
 * POP3, IMAP4, MAPI), the check interval with its units, and the leave-copy box. The constructor
 * lays out every widget and then wires the handlers. Those handlers emit configChanged on edits,
 * keep the refused marks on the ports and the interval in step with their text, and show only the
 * tabs the chosen transport uses. FTransport holds the selection; SetTransport must run before
 * ShowTransportPages for the tabs to follow it. Choosing Exchange or a profile goes through
 * SetMapiProfile, and each Test button opens a TMailCheckDialog on the tab's current values.
 */
#include "mail/ui/TEmailPage.h"

#include "mail/MailPorts.h"
#include "mail/TMAPIClass.h"
#include "mail/ui/TMailCheckDialog.h"
#include "settings/CollectorRanges.h"
#include "settings/SettingsKeys.h"
#include "widgets/BusyCursor.h"
#include "widgets/HandlerGuard.h"
#include "widgets/Labels.h"
#include "widgets/RefusedMark.h"
#include "widgets/SettingControls.h"
#include "widgets/SilentSetters.h"
#include "widgets/TRadioGroup.h"
#include "widgets/TickImages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Creates a named line edit holding text (empty by default) and appends it to form under label;
// the form takes ownership, so the caller keeps only the returned pointer.
QLineEdit* addField(QFormLayout* form, const QString& label, const QString& name, const QString& text = {})
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    form->addRow(label, edit);  // the row's label is the edit's buddy
    return edit;
}

// Like addField, but masks the typed text, with the mask character set explicitly by the style
// sheet.
QLineEdit* addPasswordField(QFormLayout* form, const QString& label, const QString& name)
{
    QLineEdit* edit = addField(form, label, name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // shown as "*"
    return edit;
}

// "Use SSL" and, beside it, the button that tests the tab's settings.
QCheckBox* addSslBoxAndTest(QFormLayout* form, const QString& name, QPushButton*& test, const QString& testName)
{
    // The Test button goes back through test and the box by value; the stretch between them pushes
    // the button to the row's right end.
    auto* box = new QCheckBox(QStringLiteral("&Use SSL"));
    box->setObjectName(name);
    test = new QPushButton(QStringLiteral("T&est"));
    test->setObjectName(testName);
    test->setToolTip(QStringLiteral("Connect with these settings now, saved or not, and show each step"));
    auto* row = new QHBoxLayout;
    row->addWidget(box);
    row->addStretch(1);
    row->addWidget(test);
    form->addRow(QString(), row);
    return box;
}

// A tab holding one titled group whose fields are laid out as a form.
QFormLayout* serverTab(QTabWidget* tabs, const QString& tabName, const QString& tabCaption, QWidget*& tab,
                       QGroupBox*& group, const QString& groupName, const QString& groupCaption)
{
    // Returns the group's form; tab and group are handed back through the reference parameters so
    // the caller can store them in its members, and the trailing stretch keeps the group at the
    // top of the tab.
    tab = new QWidget(tabs);
    tab->setObjectName(tabName);
    group = new QGroupBox(groupCaption, tab);
    group->setObjectName(groupName);
    auto* form = new QFormLayout(group);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(group);
    layout->addStretch(1);
    tabs->addTab(tab, tabCaption);
    return form;
}

} // namespace

TEmailPage::TEmailPage(MessageBoxes& boxes, const QList<QPixmap>& tickImages, QWidget* parent)
    : QWidget(parent), m_boxes(boxes), m_tickImages(tickImages)
{
    setObjectName(QStringLiteral("TSEmail"));

    Panel1 = makeHeading(QStringLiteral("EMAIL DETAILS"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    // These three items follow FTransport's numbering; FillTransportList may later replace them
    // with the names Settings lists.
    rgTransport = new TRadioGroup(QStringLiteral("Message Transport"), this);
    rgTransport->setObjectName(QStringLiteral("rgTransport"));
    rgTransport->setItems({QStringLiteral("Exchange (MAPI)"), QStringLiteral("POP3/SMTP"), QStringLiteral("IMAP4")});

    // Check interval and the leave-copy option.
    GBUI = new QGroupBox(QStringLiteral("Update Interval"), this);
    GBUI->setObjectName(QStringLiteral("GBUI"));
    auto* everyLabel = new QLabel(QStringLiteral("Chec&k mail every:"), GBUI);
    ebUpdateInterval = new QLineEdit(QStringLiteral("10"), GBUI);
    ebUpdateInterval->setObjectName(QStringLiteral("ebUpdateInterval"));
    ebUpdateInterval->setMaximumWidth(60);
    everyLabel->setBuddy(ebUpdateInterval);
    cbUpdateUnits = new QComboBox(GBUI);
    cbUpdateUnits->setObjectName(QStringLiteral("cbUpdateUnits"));
    cbUpdateUnits->addItems({QStringLiteral("Minutes"), QStringLiteral("Hours"), QStringLiteral("Days")});
    // The defaults are 10 with units index 1 (Hours); UpdateRefusedMarks at the end of the
    // constructor checks this pair like any loaded value.
    cbUpdateUnits->setCurrentIndex(1);
    cbUpdateUnits->setAccessibleName(QStringLiteral("Update interval units"));
    auto* interval = new QHBoxLayout(GBUI);
    interval->addWidget(everyLabel);
    interval->addWidget(ebUpdateInterval);
    interval->addWidget(cbUpdateUnits);
    interval->addStretch(1);

    cbLeaveOnServer = new QCheckBox(QStringLiteral("Leave cop&y of emails on server"), this);
    cbLeaveOnServer->setObjectName(QStringLiteral("cbLeaveOnServer"));

    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));

    QFormLayout* smtp = serverTab(PageControl2, QStringLiteral("tsSMTP"), QStringLiteral("SMTP"), tsSMTP, GBSMTP,
                                  QStringLiteral("GBSMTP"), QStringLiteral("Outgoing SMTP Mailbox and Email Address"));
    ebSMTP_TO = addField(smtp, QStringLiteral("To &Address:"), QStringLiteral("ebSMTP_TO"));
    ebSMTP_FROM = addField(smtp, QStringLiteral("From add&ress:"), QStringLiteral("ebSMTP_FROM"));
    ebSMTPServer = addField(smtp, QStringLiteral("Ser&ver Name:"), QStringLiteral("ebSMTPServer"));
    ebSMTPAccount = addField(smtp, QStringLiteral("A&ccount:"), QStringLiteral("ebSMTPAccount"));
    ebSMTPPassword = addPasswordField(smtp, QStringLiteral("Pass&word:"), QStringLiteral("ebSMTPPassword"));
    // Each port box starts with its protocol's plain port, matching the unchecked SSL box;
    // switchPort keeps the two in step afterwards.
    ebSMTPPort = addField(smtp, QStringLiteral("SMTP &Port:"), QStringLiteral("ebSMTPPort"), QLatin1String(mailports::Smtp.plain));
    cbSMTPSSL = addSslBoxAndTest(smtp, QStringLiteral("cbSMTPSSL"), btnSMTPTest, QStringLiteral("btnSMTPTest"));

    QFormLayout* pop = serverTab(PageControl2, QStringLiteral("TsPOP"), QStringLiteral("POP3"), TsPOP, GBPop3,
                                 QStringLiteral("GBPop3"), QStringLiteral("Incoming POP3 Mail Box "));
    ebPOP3Server = addField(pop, QStringLiteral("Ser&ver Name:"), QStringLiteral("ebPOP3Server"));
    ebPOP3Account = addField(pop, QStringLiteral("A&ccount:"), QStringLiteral("ebPOP3Account"));
    ebPOP3Password = addPasswordField(pop, QStringLiteral("Pass&word:"), QStringLiteral("ebPOP3Password"));
    ebPOP3Port = addField(pop, QStringLiteral("&Port:"), QStringLiteral("ebPOP3Port"), QLatin1String(mailports::Pop3.plain));
    cbPOP3SSL = addSslBoxAndTest(pop, QStringLiteral("cbPOP3SSL"), btnPOP3Test, QStringLiteral("btnPOP3Test"));

    QFormLayout* imap = serverTab(PageControl2, QStringLiteral("tsIMAP4"), QStringLiteral("IMAP4"), tsIMAP4, GroupBox1,
                                  QStringLiteral("GroupBox1"), QStringLiteral("Incoming IMAP4 Mail Box "));
    ebIMAP4Server = addField(imap, QStringLiteral("Ser&ver Name:"), QStringLiteral("ebIMAP4Server"));
    ebIMAP4Account = addField(imap, QStringLiteral("A&ccount:"), QStringLiteral("ebIMAP4Account"));
    ebIMAP4Password = addPasswordField(imap, QStringLiteral("Pass&word:"), QStringLiteral("ebIMAP4Password"));
    ebIMAP4Port = addField(imap, QStringLiteral("&Port:"), QStringLiteral("ebIMAP4Port"), QLatin1String(mailports::Imap4.plain));
    cbIMAP4SSL = addSslBoxAndTest(imap, QStringLiteral("cbIMAP4SSL"), btnIMAP4Test, QStringLiteral("btnIMAP4Test"));

    // The "MAPI" tab.
    tsMapi = new QWidget(PageControl2);
    tsMapi->setObjectName(QStringLiteral("tsMapi"));
    gpMAPI = new QGroupBox(QStringLiteral("MAPI profiles"), tsMapi);
    gpMAPI->setObjectName(QStringLiteral("gpMAPI"));
    GroupBox2 = new QGroupBox(QStringLiteral("Profile in use"), gpMAPI);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    lbProfileInUse = new QLabel(QStringLiteral("12345"), GroupBox2);
    lbProfileInUse->setObjectName(QStringLiteral("lbProfileInUse"));
    lbProfileInUse->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Empty until SetPassFail puts the pass or fail image of the last profile test here.
    imgTest = new QLabel(GroupBox2);
    imgTest->setObjectName(QStringLiteral("imgTest"));
    imgTest->setFixedSize(16, 16);
    imgTest->setAccessibleName(QStringLiteral("Profile test result"));
    auto* inUse = new QHBoxLayout(GroupBox2);
    inUse->addWidget(lbProfileInUse, 1);
    inUse->addWidget(imgTest);

    btnNewProfile = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder),
                                    QStringLiteral("Select a New Email &Profile"), gpMAPI);
    btnNewProfile->setObjectName(QStringLiteral("btnNewProfile"));
    auto* availableLabel = new QLabel(QStringLiteral("A&vailable Profiles:"), gpMAPI);
    cbProfileNames = new QComboBox(gpMAPI);
    cbProfileNames->setObjectName(QStringLiteral("cbProfileNames"));
    cbProfileNames->setEditable(true);
    // Stays disabled until btnNewProfile enables it, and cbProfileNamesChange disables it again
    // once a name is taken; the queued editingFinished handler relies on this state.
    cbProfileNames->setEnabled(false);
    availableLabel->setBuddy(cbProfileNames);
    pnMAPIPROFILE = makeHeading(QStringLiteral("MAPI EMAIL PROFILE"), gpMAPI);
    pnMAPIPROFILE->setObjectName(QStringLiteral("pnMAPIPROFILE"));
    auto* toLabel = new QLabel(QStringLiteral("To &Address:"), gpMAPI);
    ebMAPI_To = new QLineEdit(gpMAPI);
    ebMAPI_To->setObjectName(QStringLiteral("ebMAPI_To"));
    toLabel->setBuddy(ebMAPI_To);

    auto* mapiLayout = new QVBoxLayout(gpMAPI);
    mapiLayout->addWidget(pnMAPIPROFILE);
    mapiLayout->addWidget(GroupBox2);
    mapiLayout->addWidget(btnNewProfile, 0, Qt::AlignLeft);
    mapiLayout->addWidget(availableLabel);
    mapiLayout->addWidget(cbProfileNames);
    mapiLayout->addWidget(toLabel);
    mapiLayout->addWidget(ebMAPI_To);
    mapiLayout->addStretch(1);
    auto* mapiTab = new QVBoxLayout(tsMapi);
    mapiTab->addWidget(gpMAPI);
    PageControl2->addTab(tsMapi, QStringLiteral("MAPI"));

    // The transport and the interval side by side, the server tabs under them:
    // the page fits the window's smallest width.
    auto* checking = new QVBoxLayout;
    checking->addWidget(GBUI);
    checking->addWidget(cbLeaveOnServer);
    checking->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(rgTransport);
    top->addLayout(checking, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addLayout(top);
    layout->addWidget(PageControl2, 1);

    // Handlers are connected only after every widget holds its default, so building the page emits
    // no configChanged; the marks for those defaults are therefore computed once by hand.
    connectHandlers();
    UpdateRefusedMarks();
}

TEmailPage::~TEmailPage() = default;

namespace {

// One value the collector checks: its box, whether its text is accepted, and the accepted range as
// text.
struct Checked {
    QLineEdit* box;
    const char* what;  // in the warning on saving
    bool accepted;
    std::string range;
};

// Checks the three port boxes, then the interval against the units box's current index, so a
// change of units needs a fresh check; the list is rebuilt on every call rather than kept.
std::vector<Checked> checkedValues(const TEmailPage& page)
{
    std::vector<Checked> values;
    for (const auto& [box, what] : {std::pair(page.ebSMTPPort, "SMTP port"), std::pair(page.ebPOP3Port, "POP3 port"),
                                    std::pair(page.ebIMAP4Port, "IMAP4 port")})
        values.push_back({box, what, CollectorRanges::acceptsPort(box->text().toStdString()),
                          CollectorRanges::describe(CollectorRanges::Port)});
    const int unit = page.cbUpdateUnits->currentIndex();
    values.push_back({page.ebUpdateInterval, "update interval",
                      CollectorRanges::acceptsUpdateInterval(page.ebUpdateInterval->text().toStdString(), unit),
                      CollectorRanges::describe(CollectorRanges::updateInterval(unit))});
    return values;
}

} // namespace

void TEmailPage::UpdateRefusedMarks()
{
    for (const Checked& value : checkedValues(*this)) {
        const QString range = QString::fromStdString(value.range);
        // The interval is the only entry that is not a port; its hint adds the unit in lower case,
        // for example "(hours)" with Hours selected, and an accepted value gets an empty text.
        const bool port = value.box != ebUpdateInterval;
        markRefused(value.box, value.accepted ? QString()
                               : port ? QStringLiteral("The service accepts %1 here, or nothing for the usual port").arg(range)
                                      : QStringLiteral("The service accepts %1 here (%2)")
                                            .arg(range, cbUpdateUnits->currentText().toLower()));
    }
}

// Lists each refused value as its name, quoted text and range, such as SMTP port "abc" followed by
// the range in brackets; empty when all four values are accepted.
QStringList TEmailPage::RefusedValues() const
{
    QStringList refused;
    for (const Checked& value : checkedValues(*this))
        if (!value.accepted)
            refused << QStringLiteral("%1 \"%2\" (%3)")
                           .arg(QLatin1String(value.what), value.box->text(), QString::fromStdString(value.range));
    return refused;
}

void TEmailPage::connectHandlers()
{
    // Every handler goes through connectGuarded with m_boxes rather than a plain connect.
    auto on = [this](auto* sender, auto signal, auto handler) { connectGuarded(sender, signal, this, m_boxes, handler); };
    auto changed = [this] { cfgChanged(); };
    // Any text change counts as a configuration change, whether typed or set by the program, as
    // switchPort does.
    for (QLineEdit* edit : {ebUpdateInterval, ebSMTP_TO, ebSMTP_FROM, ebSMTPServer, ebSMTPAccount, ebSMTPPassword,
                            ebSMTPPort, ebPOP3Server, ebPOP3Account, ebPOP3Password, ebPOP3Port, ebIMAP4Server,
                            ebIMAP4Account, ebIMAP4Password, ebIMAP4Port, ebMAPI_To})
        on(edit, &QLineEdit::textChanged, changed);
    // Only the user's choice counts; the program setting the index is no change.
    on(cbUpdateUnits, &QComboBox::activated, changed);
    // The marks follow every value, loaded or typed.
    for (QLineEdit* edit : {ebSMTPPort, ebPOP3Port, ebIMAP4Port, ebUpdateInterval})
        on(edit, &QLineEdit::textChanged, [this] { UpdateRefusedMarks(); });
    // Unlike activated above, currentIndexChanged also fires when the program sets the units, so
    // loaded units re-check the interval.
    on(cbUpdateUnits, &QComboBox::currentIndexChanged, [this] { UpdateRefusedMarks(); });
    on(rgTransport, &TRadioGroup::itemIndexChanged, [this] { rgTransportClick(); });
    on(cbLeaveOnServer, &QCheckBox::toggled, [this] { cbLeaveOnServerClick(); });
    on(cbPOP3SSL, &QCheckBox::toggled, [this] { cbPOP3SSLClick(); });
    on(cbIMAP4SSL, &QCheckBox::toggled, [this] { cbIMAP4SSLClick(); });
    on(cbSMTPSSL, &QCheckBox::toggled, [this] { cbSMTPSSLClick(); });
    on(btnNewProfile, &QPushButton::clicked, [this] { btnNewProfileClick(); });
    on(btnPOP3Test, &QPushButton::clicked, [this] { TestServer(mailcheck::Protocol::Pop3); });
    on(btnIMAP4Test, &QPushButton::clicked, [this] { TestServer(mailcheck::Protocol::Imap4); });
    on(btnSMTPTest, &QPushButton::clicked, [this] { TestServer(mailcheck::Protocol::Smtp); });
    // Only the user's choice or typing counts; the program refilling the list
    // does not. A name chosen from the list takes effect at once; a typed one
    // when the user presses Enter or leaves the box, so that a whole name can be typed.
    on(cbProfileNames, &QComboBox::textActivated, [this] { cbProfileNamesChange(); });
    // Leaving the box can be part of a page change (focus goes while the old
    // page hides): the name is taken once that has completed, so that the
    // test's boxes come up over a settled window.
    on(cbProfileNames->lineEdit(), &QLineEdit::editingFinished, [this] {
        // Ignored while the box is disabled or its text is unchanged since the last take; clearing
        // the flag now keeps a second editingFinished, such as Enter followed by leaving the box,
        // from queuing another take.
        if (!cbProfileNames->isEnabled() || !cbProfileNames->lineEdit()->isModified())
            return;
        cbProfileNames->lineEdit()->setModified(false);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (cbProfileNames->isEnabled())  // not taken meanwhile from the list or by Enter
                    runGuarded(m_boxes, [this] { cbProfileNamesChange(); });
            },
            Qt::QueuedConnection);
    });
}

// Any protocol other than POP3 or IMAP4 uses the SMTP boxes. Server and port are trimmed, while
// account and password pass as typed. The dialog is parented to the page and shown without
// blocking.
TMailCheckDialog* TEmailPage::TestServer(mailcheck::Protocol protocol)
{
    struct Boxes {
        QLineEdit *server, *port, *account, *password;
        QCheckBox* ssl;
    };
    const Boxes pop3{ebPOP3Server, ebPOP3Port, ebPOP3Account, ebPOP3Password, cbPOP3SSL};
    const Boxes imap4{ebIMAP4Server, ebIMAP4Port, ebIMAP4Account, ebIMAP4Password, cbIMAP4SSL};
    const Boxes smtp{ebSMTPServer, ebSMTPPort, ebSMTPAccount, ebSMTPPassword, cbSMTPSSL};
    const Boxes& b = protocol == mailcheck::Protocol::Pop3 ? pop3 : protocol == mailcheck::Protocol::Imap4 ? imap4 : smtp;
    const mailcheck::Account account{protocol,
                                     b.server->text().trimmed().toStdString(),
                                     b.port->text().trimmed().toStdString(),
                                     b.ssl->isChecked(),
                                     b.account->text().toStdString(),
                                     b.password->text().toStdString()};
    auto* dialog = new TMailCheckDialog(account, m_tickImages, this);
    dialog->show();
    return dialog;
}

bool TEmailPage::SetTransport(int index)
{
    // An index outside 0 to TransportCount-1 leaves FTransport unchanged, yet the radio group is
    // still reset to it, so a refused choice visibly reverts; the return value tells whether the
    // index was taken.
    const bool valid = index >= 0 && index < Settings::TransportCount;
    if (valid)
        FTransport = qint8(index);
    SetItemIndexSilently(FTransport, rgTransport);
    return valid;
}

bool TEmailPage::SelectTransportByName(const QString& name)
{
    // An unknown name gives a negative index and returns false without touching FTransport or the
    // radio group.
    const int index = Settings::transportIndex(name);
    return index >= 0 && SetTransport(index);
}

void TEmailPage::ShowTransportPages()
{
    // A hidden tab is taken out of the tab bar, not merely hidden: a screen
    // reader would still report a hidden one as showing.
    QTabWidget* tabs = PageControl2;
    // The tabs' fixed order; a tab being put back goes after the shown tabs that come before it in
    // this list.
    const std::pair<QWidget*, const char*> order[] = {{tsSMTP, "SMTP"}, {TsPOP, "POP3"}, {tsIMAP4, "IMAP4"}, {tsMapi, "MAPI"}};
    auto show = [&](QWidget* tab, bool shown) {
        const int at = tabs->indexOf(tab);
        if (!shown && at >= 0) {
            tabs->removeTab(at);
        } else if (shown && at < 0) {
            int position = 0;  // after the shown tabs that come before it
            for (const auto& [other, caption] : order) {
                if (other == tab) {
                    tabs->insertTab(position, tab, QLatin1String(caption));
                    break;
                }
                // Example: showing IMAP4 while only SMTP is present counts SMTP (position 1),
                // skips the absent POP3, and inserts IMAP4 at 1, after SMTP.
                if (tabs->indexOf(other) >= 0)
                    ++position;
            }
        }
    };
    // Transport 0 shows only MAPI, 1 shows SMTP and POP3, and 2 shows SMTP and IMAP4; for Exchange
    // the shown profile is retested on every call, and configChanged is emitted even when
    // FTransport is out of range.
    if (FTransport >= 0 && FTransport < Settings::TransportCount) {
        show(tsMapi, FTransport == 0);
        show(TsPOP, FTransport == 1);
        show(tsSMTP, FTransport != 0);
        show(tsIMAP4, FTransport == 2);
        if (FTransport == 0)
            SetMapiProfile(lbProfileInUse->text());
    }
    cfgChanged();
}

void TEmailPage::WarnLeaveOnServer()
{
    // Warns only for POP3 with leave-copy on; it runs both on a transport change and on toggling
    // the box.
    if (FTransport == 1 && cbLeaveOnServer->isChecked())
        m_boxes.plain(QStringLiteral("Warning, to prevent the re-reading of POP3 emails, it is recommended to have "
                                     "'Leave copy of emails on server' un-checked."));
}

void TEmailPage::rgTransportClick()
{
    // The BusyCursor object lives until the handler returns, covering the profile test
    // ShowTransportPages may run.
    const BusyCursor busy;
    SetTransport(rgTransport->itemIndex());
    WarnLeaveOnServer();
    ShowTransportPages();  // for Exchange this tests the profile, which may take a while
}

void TEmailPage::cbLeaveOnServerClick()
{
    WarnLeaveOnServer();
    cfgChanged();
}

namespace {

void switchPort(QCheckBox* ssl, QLineEdit* port, const mailports::Pair& ports)
{
    // Replaces the port with the pair's entry for the box's new state, overwriting any port the
    // user typed; the textChanged handlers then re-mark the port and emit configChanged.
    port->setText(QLatin1String(ports.of(ssl->isChecked())));
}

} // namespace

void TEmailPage::cbPOP3SSLClick()
{
    // ShowTransportPages emits configChanged again, and for Exchange also retests the profile.
    switchPort(cbPOP3SSL, ebPOP3Port, mailports::Pop3);
    ShowTransportPages();
}

void TEmailPage::cbIMAP4SSLClick()
{
    switchPort(cbIMAP4SSL, ebIMAP4Port, mailports::Imap4);
    ShowTransportPages();
}

void TEmailPage::cbSMTPSSLClick()
{
    switchPort(cbSMTPSSL, ebSMTPPort, mailports::Smtp);
    ShowTransportPages();
}

// Asks for the profile names, retrying after the logon dialog only when the failure is flagged as
// no profiles. On success it refills the combo with nothing selected and a prompt as edit text,
// with signals blocked so the refill fires no handler. On failure it reports FLastError and
// returns false.
bool TEmailPage::FillProfileNames()
{
    QStringList names;
    bool noProfiles = false;
    bool listed = false;
    // Without profiles the system's logon dialog may create one; two attempts at most.
    for (int attempt = 0; attempt < 2; ++attempt) {
        listed = FMapi->GetProfileNames(names, noProfiles);
        if (listed || !noProfiles)
            break;
        FMapi->RunLogonDialog();
    }
    if (!listed) {
        m_boxes.information(QStringLiteral("Error: ") + FMapi->FLastError + QStringLiteral(" when creating profile"));
        return false;
    }
    QComboBox* combo = cbProfileNames;
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(names);
    combo->setCurrentIndex(-1);
    combo->setEditText(QStringLiteral("(Please Select)"));
    return true;
}

bool TEmailPage::SetMapiProfile(const QString& name)
{
    bool passed = false;
    // Start-up creates the profile object; after an early end of start-up it
    // is created on first use, so that choosing Exchange still tests the profile.
    if (!FMapi)
        FMapi = std::make_unique<TMAPIClass>(m_boxes);
    // FMapi is initialised on every call, before the list is refreshed and the name tested.
    FMapi->InitMapi();
    if (!FillProfileNames()) {
        m_boxes.information(QStringLiteral("Error: ") + FMapi->FLastError + QStringLiteral(" when creating profile"));
    } else {
        FMapi->SetProfileName(name);
        // The test passes only if a session opens for the name and the mailbox check then
        // succeeds; the result is shown by SetPassFail and returned.
        passed = FMapi->OpenSession() && FMapi->CheckMailbox();
    }
    if (!passed)
        m_boxes.information(QStringLiteral("Error: ") + FMapi->FLastError + QStringLiteral(" when testing profile"));
    SetPassFail(passed);
    return passed;
}

void TEmailPage::SetPassFail(bool passed)
{
    // QList::value gives a null pixmap for an index the list lacks, so a short image list clears
    // the image instead of failing.
    imgTest->setPixmap(m_tickImages.value(passed ? TickPassed : TickFailed));
}

void TEmailPage::btnNewProfileClick()
{
    // Only unlocks the list; the name itself is taken by cbProfileNamesChange.
    cbProfileNames->setEnabled(true);
}

void TEmailPage::cbProfileNamesChange()
{
    const BusyCursor busy;
    // Clearing the flag and disabling the box first stops a queued editingFinished take from
    // running the same test a second time.
    cbProfileNames->lineEdit()->setModified(false);
    cbProfileNames->setEnabled(false);
    const QString profile = cbProfileNames->currentText();
    lbProfileInUse->setText(profile);  // shown before the test runs
    SetMapiProfile(profile);
    cfgChanged();
}

void TEmailPage::bindSettings(SettingControls& controls)
{
    // Each box is bound under its object name, so renaming a widget changes its settings key.
    for (QLineEdit* edit : {ebUpdateInterval, ebPOP3Server, ebPOP3Account, ebPOP3Password, ebPOP3Port, ebIMAP4Server,
                            ebIMAP4Account, ebIMAP4Password, ebIMAP4Port, ebSMTP_TO, ebSMTP_FROM, ebSMTPServer,
                            ebSMTPAccount, ebSMTPPassword, ebSMTPPort, ebMAPI_To})
        controls.text(edit->objectName(), edit);
    for (QCheckBox* box : {cbLeaveOnServer, cbPOP3SSL, cbIMAP4SSL, cbSMTPSSL})
        controls.check(box->objectName(), box);
    controls.combo(QStringLiteral("cbUpdateUnits"), cbUpdateUnits);
    controls.caption(QStringLiteral("lbProfileInUse"), lbProfileInUse);
    // The transport is read by name, kept for start-up, and written from the selection.
    controls.value(QLatin1String(Settings::TransportBinding),
                   {[this] {
                        // Saves the selected transport's name, or an empty string when FTransport
                        // is out of range; loading only records the name in FTransportName and
                        // ignores the flag argument.
                        return QVariant(FTransport >= 0 && FTransport < Settings::TransportCount
                                            ? Settings::TransportNames()[std::size_t(FTransport)] : QString());
                    },
                    [this](const QVariant& v, bool) { FTransportName = v.toString(); }});
    for (QWidget* control : std::initializer_list<QWidget*>{rgTransport, cbProfileNames, btnNewProfile})
        controls.alsoEdits(control);
}

void TEmailPage::FillTransportList()
{
    // Replaces the constructor's three fixed items with the names Settings lists, in that order.
    rgTransport->setItems({Settings::TransportNames().begin(), Settings::TransportNames().end()});
}
