/*
 * Checks the mail page of the main window: transport choice and the tabs it shows, SSL port
 * defaults, the leave-on-server warning, MAPI profile handling against the fake provider, and
 * marks on values the service would refuse. SetUp resets the provider's script and hands
 * FakeMapiSystem to ExtendedMAPI; TearDown destroys the window first, so the page has released
 * every interface before live() must be zero. Message boxes are announced beforehand through
 * fake.boxes. shows() compares the status image with entries of the window's image list: the tests
 * expect 1 after a profile test passes and 2 after it fails.
 */
#include "app/WindowFixture.h"
#include "logview/ui/TLogPage.h"
#include "mail/ExtendedMAPI.h"
#include "mail/FakeMapiProvider.h"
#include "mail/TMAPIClass.h"
#include "mail/ui/TEmailPage.h"
#include "support/UserTexts.h"
#include "widgets/RefusedMark.h"
#include "widgets/TRadioGroup.h"

#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shown when "Leave copy of emails on server" is checked while POP3 is the transport.
const QString kLeaveWarning = QStringLiteral(
    "Warning, to prevent the re-reading of POP3 emails, it is recommended to have 'Leave copy of emails on server' un-checked.");

class MailPageTest : public WindowTest {
protected:
    FakeMapiSystem mapiSystem;
    // Loads the library at FAKE_MAPI, the same path installMapi() writes into the registry, so the
    // script set here is the one the page meets.
    FakeMapiProvider provider{QStringLiteral(FAKE_MAPI)};

    void SetUp() override
    {
        WindowTest::SetUp();
        provider.reset();
        ExtendedMAPI::setSystem(&mapiSystem);
        ExtendedMAPI::relocate();
    }
    void TearDown() override
    {
        // The window goes first, so its sessions end before live() is read.
        window.reset();
        EXPECT_EQ(provider.live(), 0) << "an interface was not released";
        ExtendedMAPI::setSystem(nullptr);
        ExtendedMAPI::relocate();
    }
    void installMapi() { mapiSystem.install(QStringLiteral(FAKE_MAPI)); }

    QStringList visibleTabs()
    {
        QStringList tabs;
        QTabWidget* control = window->TSEmail->PageControl2;
        // Hidden tabs are skipped, so the list holds only the tabs of the chosen transport.
        for (int i = 0; i < control->count(); ++i)
            if (control->isTabVisible(i))
                tabs << control->tabText(i);
        return tabs;
    }
    // Pixmaps are compared as images, which compares pixels rather than pixmap identity.
    bool shows(int image) { return window->TSEmail->imgTest->pixmap().toImage() == window->TickImgLst.value(image).toImage(); }
};

TEST_F(MailPageTest, StoredTransportSelectsItsTabs)
{
    // Each case gives the stored text, the expected FTransport, the selected radio index and the
    // visible tabs. Case does not matter ("ImAp4/SmTp" gives 2), but "IMAP4" alone matches no
    // item, so FTransport stays at 1 and no radio is selected (-1).
    const std::tuple<const char*, int, int, QStringList> cases[] = {
        {"ImAp4/SmTp", 2, 2, {"SMTP", "IMAP4"}},
        {"IMAP4", 1, -1, {"SMTP", "POP3"}},  // the designed item text is no transport
        {"pop3/smtp", 1, 1, {"SMTP", "POP3"}},
    };
    for (const auto& [stored, transport, selected, tabs] : cases) {
        SCOPED_TRACE(stored);
        writeSettings(QByteArray("[EMAIL]\nTransport=") + stored + '\n');
        TMainFrm& w = start();
        EXPECT_EQ(w.TSEmail->FTransport, transport);
        EXPECT_EQ(w.TSEmail->rgTransport->itemIndex(), selected);
        EXPECT_EQ(w.TSEmail->rgTransport->items(),
                  QStringList({UserText::kTransportMapi, UserText::kTransportPop3, UserText::kTransportImap4}));
        EXPECT_EQ(visibleTabs(), tabs);
        // Reading the stored transport must not count as a change.
        EXPECT_FALSE(w.FConfigChanged);
        // The next case starts a fresh window from the settings written for it.
        window.reset();
    }
}

TEST_F(MailPageTest, ExchangeWithoutMapiShowsTheFailureSequence)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    // Boxes are expected in the order they appear: the MAPI error first, then three information
    // boxes for the failed profile steps.
    fake.boxes.expect(QStringLiteral("The MAPI Error!"));
    fake.boxes.expect(QStringLiteral("Error: Get IProfAdmin Interface Error when creating profile"));
    fake.boxes.expect(QStringLiteral("Error: Get IProfAdmin Interface Error when creating profile"));
    fake.boxes.expect(QStringLiteral("Error: Get IProfAdmin Interface Error when testing profile"));
    w.TSEmail->rgTransport->button(0)->click();
    EXPECT_EQ(visibleTabs(), QStringList{"MAPI"});
    EXPECT_EQ(fake.boxes.shown()[0].title, QStringLiteral("MS MAPI Subsystem"));
    EXPECT_EQ(fake.boxes.shown()[0].icon, BoxIcon::Error);
    EXPECT_EQ(fake.boxes.shown()[1].title, QStringLiteral("Information"));
    EXPECT_TRUE(shows(2));
    EXPECT_TRUE(w.FConfigChanged);
}

// Checking SSL replaces whatever port was typed with the protocol's default, and unchecking
// restores the plain one: POP3 995 and 110, IMAP4 993, SMTP 465 and 25.
TEST_F(MailPageTest, UseSslSwitchesThePort)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.TSEmail->ebPOP3Port->setText(QStringLiteral("7000"));
    w.TSEmail->cbPOP3SSL->setChecked(true);
    EXPECT_EQ(w.TSEmail->ebPOP3Port->text(), QStringLiteral("995"));
    w.TSEmail->cbPOP3SSL->setChecked(false);
    EXPECT_EQ(w.TSEmail->ebPOP3Port->text(), QStringLiteral("110"));
    w.TSEmail->cbIMAP4SSL->setChecked(true);
    EXPECT_EQ(w.TSEmail->ebIMAP4Port->text(), QStringLiteral("993"));
    w.TSEmail->cbSMTPSSL->setChecked(true);
    EXPECT_EQ(w.TSEmail->ebSMTPPort->text(), QStringLiteral("465"));
    w.TSEmail->cbSMTPSSL->setChecked(false);
    EXPECT_EQ(w.TSEmail->ebSMTPPort->text(), QStringLiteral("25"));
    EXPECT_TRUE(w.FConfigChanged);
}

TEST_F(MailPageTest, LeaveCopyWarningOnlyForPop3)
{
    makeDataFolder();
    TMainFrm& w = start();
    fake.boxes.expect(kLeaveWarning);
    w.TSEmail->cbLeaveOnServer->setChecked(true);  // POP3/SMTP is the default transport
    w.TSEmail->cbLeaveOnServer->setChecked(false);
    w.TSEmail->rgTransport->button(2)->click();
    w.TSEmail->cbLeaveOnServer->setChecked(true);  // IMAP4: no warning
    fake.boxes.expect(kLeaveWarning);
    // Switching back to POP3 with the box still checked shows the warning again, so exactly two
    // boxes appear.
    w.TSEmail->rgTransport->button(1)->click();
    EXPECT_EQ(fake.boxes.shown().size(), 2u);
    EXPECT_EQ(fake.boxes.shown()[0].title, QStringLiteral("telvara-admin"));

    // An index outside the radio group is refused, and both transport and selection stay where
    // they were.
    EXPECT_FALSE(w.TSEmail->SetTransport(7));
    EXPECT_EQ(w.TSEmail->FTransport, 1);
    EXPECT_EQ(w.TSEmail->rgTransport->itemIndex(), 1);
}

TEST_F(MailPageTest, StoredProfilePassesItsTest)
{
    installMapi();
    provider.addProfile("Other");
    provider.addProfile("Ops");
    writeSettings("[EMAIL]\nTransport=Exchange (MAPI)\n[MAPI]\nMAPIProfile=Ops\n");
    TMainFrm& w = start();
    // With a stored profile the page logs on at start; success shows image 1 without marking the
    // settings changed.
    EXPECT_TRUE(shows(1));
    EXPECT_FALSE(w.FConfigChanged);
    QComboBox* combo = w.TSEmail->cbProfileNames;
    // The combo lists both profiles but shows "(Please Select)" and stays disabled until New
    // Profile is pressed.
    EXPECT_EQ(combo->currentText(), QStringLiteral("(Please Select)"));
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Ops"));
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(provider.count("storelogoff"), 1);  // without waiting
    window.reset();
    EXPECT_EQ(provider.count("logoff"), 1);  // the session of the test, at the end
    EXPECT_EQ(provider.count("uninit"), 1);
}

TEST_F(MailPageTest, LogonFailuresShowTheirCode)
{
    installMapi();
    provider.addProfile("Ops");
    // Each logon error shows as its number, for example MAPI_E_TIMEOUT as "Error: 101 when testing
    // profile".
    const std::pair<Mapi::HRESULT, const char*> cases[] = {
        {Mapi::MAPI_E_LOGON_FAILED, "100"}, {Mapi::MAPI_E_TIMEOUT, "101"}, {Mapi::MAPI_E_USER_CANCEL, "102"},
        {Mapi::MAPI_E_UNCONFIGURED, "104"}, {Mapi::MAPI_E_CALL_FAILED, "105"}};
    for (const auto& [result, code] : cases) {
        provider.setLogonResult("Ops", result);
        writeSettings("[EMAIL]\nTransport=Exchange (MAPI)\n[MAPI]\nMAPIProfile=Ops\n");
        fake.boxes.expect(QStringLiteral("Error: %1 when testing profile").arg(QLatin1String(code)));
        TMainFrm& w = start();
        EXPECT_TRUE(shows(2));
        EXPECT_EQ(w.TSEmail->lbProfileInUse->text(), QStringLiteral("Ops"));
        window.reset();
        EXPECT_EQ(provider.count("logoff"), 0);  // nothing to log off after a failed logon
    }
}

TEST_F(MailPageTest, NoProfilesOffersTheLogonDialogTwice)
{
    installMapi();
    // With no profiles the page offers the logon dialog; cancelled both times, it gives two
    // creation errors and then one testing error.
    provider.setDialog(Mapi::MAPI_E_USER_CANCEL, nullptr);
    writeSettings("[EMAIL]\nTransport=Exchange (MAPI)\n");
    fake.boxes.expect(QStringLiteral("Error: 102 when creating profile"));
    fake.boxes.expect(QStringLiteral("Error: 102 when creating profile"));
    fake.boxes.expect(QStringLiteral("Error: 102 when testing profile"));
    start();
    EXPECT_EQ(provider.count("dialog"), 2);
    EXPECT_EQ(provider.count("flags"), 0x802B);
}

TEST_F(MailPageTest, AProfileCreatedInTheFirstDialogIsListed)
{
    installMapi();
    // The first dialog creates "Created", so no second dialog is offered and the new profile heads
    // the list.
    provider.setDialog(Mapi::S_OK, "Created");
    writeSettings("[EMAIL]\nTransport=Exchange (MAPI)\n[MAPI]\nMAPIProfile=Created\n");
    TMainFrm& w = start();
    EXPECT_EQ(provider.count("dialog"), 1);
    EXPECT_EQ(w.TSEmail->cbProfileNames->itemText(0), QStringLiteral("Created"));
    EXPECT_TRUE(shows(1));
}

TEST_F(MailPageTest, RowsWithoutNamesGiveAnEmptyList)
{
    installMapi();
    provider.addProfile("Ops");
    // The rows come without names, so nothing is listed, yet the stored profile still logs on.
    provider.rowsCarryNames(false);
    writeSettings("[EMAIL]\nTransport=Exchange (MAPI)\n[MAPI]\nMAPIProfile=Ops\n");
    TMainFrm& w = start();
    EXPECT_EQ(w.TSEmail->cbProfileNames->count(), 0);
    EXPECT_TRUE(shows(1));  // the list counts as read; the logon passes
}

TEST_F(MailPageTest, ChoosingAProfileTakesItOverEvenWhenItFails)
{
    installMapi();
    provider.addProfile("Ops");
    provider.addProfile("Broken");
    provider.setLogonResult("Broken", Mapi::MAPI_E_LOGON_FAILED);
    writeSettings("[EMAIL]\nTransport=Exchange (MAPI)\n[MAPI]\nMAPIProfile=Ops\n");
    TMainFrm& w = start();
    w.show();
    QComboBox* combo = w.TSEmail->cbProfileNames;
    QTest::mouseClick(w.TSEmail->btnNewProfile, Qt::LeftButton);
    EXPECT_TRUE(combo->isEnabled());
    fake.boxes.expect(QStringLiteral("Error: 100 when testing profile"));
    combo->setCurrentIndex(1);
    // setCurrentIndex() does not emit textActivated, which Qt reserves for user actions, so the
    // signal is emitted here as a user's pick would.
    emit combo->textActivated(combo->currentText());  // the user's choice
    EXPECT_EQ(w.TSEmail->lbProfileInUse->text(), QStringLiteral("Broken"));
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_TRUE(shows(2));
    EXPECT_TRUE(w.FConfigChanged);
    ASSERT_TRUE(w.SaveSettings());
    EXPECT_TRUE(readSettings().contains("\nMAPIProfile=Broken\n"));
}

// A typed name is whole before it is taken: on Enter, or when the box loses focus.
TEST_F(MailPageTest, TypingAProfileNameTakesItOnEnter)
{
    installMapi();
    provider.addProfile("Ops");
    provider.addProfile("Night Shift");
    writeSettings("[EMAIL]\nTransport=Exchange (MAPI)\n[MAPI]\nMAPIProfile=Ops\n");
    TMainFrm& w = start();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.PageControl1->setCurrentWidget(w.PageControl1->widget(3));
    QComboBox* combo = w.TSEmail->cbProfileNames;
    QTest::mouseClick(w.TSEmail->btnNewProfile, Qt::LeftButton);
    combo->setFocus();
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("Night Shift"));
    // keyClicks types one letter at a time; the profile must not be taken on each letter, only
    // once typing is finished.
    EXPECT_TRUE(combo->isEnabled()) << "the first letter typed took the box away";
    EXPECT_EQ(w.TSEmail->lbProfileInUse->text(), QStringLiteral("Ops"));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(w.TSEmail->lbProfileInUse->text(), QStringLiteral("Night Shift"));
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_TRUE(shows(1));

    // Typed, then left for another box: taken the same way.
    QTest::mouseClick(w.TSEmail->btnNewProfile, Qt::LeftButton);
    combo->setFocus();
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("Ops"));
    w.TSEmail->ebMAPI_To->setFocus();
    // Losing focus takes the name, and QTRY_COMPARE allows for that happening after the focus
    // change returns.
    QTRY_COMPARE(w.TSEmail->lbProfileInUse->text(), QStringLiteral("Ops"));

    // Typed, then another page clicked: the name is taken (and its failure
    // shown) only once the other page is up.
    QTest::mouseClick(w.TSEmail->btnNewProfile, Qt::LeftButton);
    combo->setFocus();
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("Nobody"));
    bool settled = false;
    // Records whether the log page is already current and visible, with the mail page hidden, at
    // the moment the error box appears.
    fake.boxes.onShow = [&](const MessageBox&) {
        settled = w.PageControl1->currentIndex() == 0 && w.TSLog->isVisible() && !w.TSEmail->isVisible();
    };
    fake.boxes.expect(QStringLiteral("Error: 100 when testing profile"));
    QTabBar* pages = w.PageControl1->tabBar();
    QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(0).center());
    QTRY_COMPARE(w.TSEmail->lbProfileInUse->text(), QStringLiteral("Nobody"));
    EXPECT_TRUE(settled) << "the box came up in the middle of the page change";
    // Cleared so that the lambda, which holds references to this test's locals, is never called
    // afterwards.
    fake.boxes.onShow = nullptr;
}

// Ports and the interval that the collector would refuse are saved as typed,
// marked where they are typed (a red frame, the accepted range as the
// tooltip), and named in one line when saving.
TEST_F(MailPageTest, ValuesTheServiceRefusesAreMarkedAndNamedOnSaving)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_M, Qt::AltModifier);
    TEmailPage& mail = *w.TSEmail;
    mail.PageControl2->setCurrentWidget(mail.TsPOP);
    EXPECT_FALSE(isMarkedRefused(mail.ebPOP3Port));
    // Clicks into the box, selects everything and types, so the new text replaces the old one as a
    // user's typing would.
    auto retype = [](QLineEdit* box, const QString& text) {
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, text);
    };
    // Samples one pixel at the left edge, halfway down, and counts it as red when red is above 180
    // and green and blue are below 80.
    auto redFrame = [](QLineEdit* box) {
        const QImage image = box->grab().toImage();
        const QRgb edge = image.pixel(1, image.height() / 2);
        return qRed(edge) > 180 && qGreen(edge) < 80 && qBlue(edge) < 80;
    };

    retype(mail.ebPOP3Port, QStringLiteral("99999"));
    EXPECT_TRUE(isMarkedRefused(mail.ebPOP3Port));
    EXPECT_TRUE(redFrame(mail.ebPOP3Port));
    EXPECT_TRUE(mail.ebPOP3Port->toolTip().contains(QStringLiteral("from 1 to 65535"))) << mail.ebPOP3Port->toolTip().toStdString();
    retype(mail.ebPOP3Port, QStringLiteral("995"));
    EXPECT_FALSE(isMarkedRefused(mail.ebPOP3Port));
    EXPECT_FALSE(redFrame(mail.ebPOP3Port));
    EXPECT_EQ(mail.ebPOP3Port->toolTip(), QString());
    // "abc" stays in the box so that saving has to name it.
    retype(mail.ebPOP3Port, QStringLiteral("abc"));

    // The interval's range depends on its unit: 5000 hours are fine, 5000 days not.
    ASSERT_EQ(mail.cbUpdateUnits->currentText(), UserText::kDays);
    mail.cbUpdateUnits->setFocus();
    // Key_Up moves from days to hours. Changing only the unit re-checks the interval: 5000 is
    // accepted in hours but refused in days, whose limit is 3660.
    QTest::keyClick(mail.cbUpdateUnits, Qt::Key_Up);
    ASSERT_EQ(mail.cbUpdateUnits->currentText(), UserText::kHours);
    retype(mail.ebUpdateInterval, QStringLiteral("5000"));
    EXPECT_FALSE(isMarkedRefused(mail.ebUpdateInterval));
    QTest::keyClick(mail.cbUpdateUnits, Qt::Key_Down);
    ASSERT_EQ(mail.cbUpdateUnits->currentText(), UserText::kDays);
    EXPECT_TRUE(isMarkedRefused(mail.ebUpdateInterval));
    EXPECT_EQ(mail.ebUpdateInterval->toolTip(), QStringLiteral("The service accepts a whole number from 1 to 3660 here (days)"));

    fake.boxes.expect(QStringLiteral("Saved, but the service will refuse: POP3 port \"abc\" (a whole number from 1 to "
                                     "65535); update interval \"5000\" (a whole number from 1 to 3660)"));
    // Saving stores the refused values as typed, clears the changed flag and shows one warning
    // that names both.
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
    EXPECT_FALSE(w.FConfigChanged);
    EXPECT_TRUE(readSettings().contains("\nPort=abc\n"));
    EXPECT_TRUE(readSettings().contains("\nUpdateInterval=5000\n"));
    EXPECT_EQ(fake.boxes.shown().back().title, UserText::kWarningTitle);
}

TEST_F(MailPageTest, LongMapiTextsBreakAtBlanks)
{
    // WrapText turns the bare CR breaks into CR LF and breaks long runs at blanks, so no line
    // exceeds 81 characters; a short text comes back unchanged.
    const QString wrapped = WrapText(QStringLiteral(
        "MAPI sets up context specific to the current process.\rFailures may occur on Win16 if the number of processes "
        "exceeds a certain number,\ror on any system if available memory is exhausted."));
    for (const QString& line : wrapped.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.size(), 81) << line.toStdString();
    EXPECT_TRUE(wrapped.contains(QStringLiteral("\r\n")));
    EXPECT_EQ(WrapText(QStringLiteral("The MAPI Error!")), QStringLiteral("The MAPI Error!"));
}

} // namespace
