/*
 * Checks the window's fixed layout: the order and captions of pages, tabs and the bottom bar, each
 * design-time caption and enabled state, and that every input can be named by assistive
 * technology. readable, captionOf and tabTexts reduce a widget to the text a user reads, so
 * expectations are written without Alt markers. The design-value test starts with no base folder,
 * so nothing is loaded over the designed captions and states.
 */
#include "app/TAdvancedPage.h"
#include "app/WindowFixture.h"
#include "database/ui/TDatabaseGroup.h"
#include "formats/ui/TDataFormatPage.h"
#include "formats/ui/TFilePage.h"
#include "formats/ui/TfmtFrame.h"
#include "gps/ui/TGpsGroup.h"
#include "logview/ui/TLogPage.h"
#include "mail/ui/TEmailPage.h"
#include "support/UserTexts.h"
#include "widgets/TRadioGroup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

using LayoutTest = WindowTest;

// A caption as the user reads it: the "&" that marks its Alt key is no part of it.
QString readable(QString text)
{
    // Protects an escaped "&&" with a placeholder character, removes the remaining markers, then
    // turns the placeholder back into one '&'. Example: "Save && E&xit" becomes "Save \x01 E&xit",
    // then "Save \x01 Exit", then "Save & Exit".
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
}

// Buttons and labels go through readable. Line edits give their text as is, and group boxes their
// title as is. Any other kind yields a fixed marker that matches no expected caption in the table
// below.
QString captionOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return readable(b->text());
    if (auto* l = qobject_cast<QLabel*>(w))
        return readable(l->text());
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return QStringLiteral("<no caption>");
}

// Returns the tab captions in bar order, without Alt markers.
QStringList tabTexts(QTabWidget* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << readable(tabs->tabText(i));
    return texts;
}

TEST_F(LayoutTest, PagesAndBottomBar)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    EXPECT_EQ(tabTexts(w.PageControl1),
              QStringList({"Log", "File", "Data Format", "EMail Settings", "Advanced Settings"}));
    // Start-up leaves File (index 1) current, and the Analogue frame current on the Data Format
    // page.
    EXPECT_EQ(w.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(w.TSFile->isVisible());
    EXPECT_EQ(tabTexts(w.TSData->PCDataFormat), QStringList({"Digital", "Analogue", "RS232", "Combined"}));
    EXPECT_EQ(w.TSData->PCDataFormat->currentWidget(), w.TSData->fmtFrameAna);
    // The server tabs of the chosen transport only (the others are taken out of the bar).
    EXPECT_EQ(tabTexts(w.TSEmail->PageControl2), QStringList({"SMTP", "POP3"}));
    EXPECT_EQ(w.minimumSize(), QSize(585, 463));

    const QList<QPushButton*> bar = {w.btnSaveSettings, w.btnStart, w.btnStop, w.btnExit};
    const QStringList captions = {"Save settings", "Start Service", "Stop Service", "Exit"};
    // Each button must read as designed, sit to the right of the one before it, and have its top
    // below the page control's bottom edge.
    for (int i = 0; i < bar.size(); ++i) {
        EXPECT_EQ(readable(bar[i]->text()), captions[i]);
        if (i > 0) {
            EXPECT_LT(bar[i - 1]->x(), bar[i]->x());
        }
        EXPECT_GT(bar[i]->y(), w.PageControl1->geometry().bottom());
    }
}

// One expected control. name is its object name, caption is what captionOf must return, and
// enabled is its expected state.
struct Designed {
    const char* name;
    QString caption;
    bool enabled;
};

TEST_F(LayoutTest, ControlsWithTheirCaptionsAndStates)
{
    fake.appData.base.reset();  // keep every design value: nothing is loaded
    // These four boxes are the ones start-up shows without a base folder. They are announced
    // before start() so that each one is expected when it appears.
    fake.boxes.expect(UserText::kNoSharedDataPath);
    fake.boxes.expect(UserText::kGreeting);
    fake.boxes.expect(UserText::kNoSharedDataPath);
    fake.boxes.expect(UserText::kNoSharedArea);
    TMainFrm& w = start();

    // Each control is searched for only under its own page, so a name used on two pages, such as
    // Label6, finds each page's own control. An empty caption expects a control that shows no
    // text.
    const std::pair<QWidget*, std::vector<Designed>> pages[] = {
        {w.TSLog, {{"btnRefreshLog", "Refresh", true}, {"btnClearLog", "Clear Log", true},
                   {"cbVerbose", "Verbose Log (Note: this will generate a large log file). ", true}}},
        {w.TSFile, {{"GBFile", "File", true}, {"GBFileGeneration", "File Generation", true},
                    {"GBPrefix", "Prefix", true}, {"GBSuffix", "Suffix", true}, {"GBMultiFiles", "Multi Files", true},
                    {"GBMergedFile", "Merged File", true}, {"GroupBox10", "Hide Serialised Date/Time", true},
                    {"ebRaw", "RAW-", true}, {"Edit1", "C-", true}, {"ebSuffixRaw", ".CSV", true},
                    {"cbMultiRaw", "", true}, {"cbMergeRaw", "", false}, {"cbMergeCom", "", true},
                    {"GBFileOutputPath", "File Path", true}, {"pnPath", "Path not set", true},
                    {"btnSetPath", "", true},
                    {"Label6", UserText::kNetworkFolderNote, true}}},
        {w.TSData->fmtFrameDig, {{"rgSep1", "Separator 1", true}, {"rgSep2", "Separator 2", true},
                                 {"GBDate", "Date", true}, {"ebDate", "dd/mm/yy", true}, {"pnDate", "", true},
                                 {"GBTime", "Time", true}, {"ebTime", "hh:nn:ss", true},
                                 {"GBFormatBuilder", "Format Builder", true}, {"btnClear", "Clear Format String", true},
                                 {"Label6", "Tokens:", true}}},
        {w.TSEmail, {{"Panel1", "EMAIL DETAILS", true}, {"rgTransport", "Message Transport", true},
                     {"GBSMTP", "Outgoing SMTP Mailbox and Email Address", true},
                     {"GBPop3", "Incoming POP3 Mail Box ", true}, {"GroupBox1", "Incoming IMAP4 Mail Box ", true},
                     {"ebSMTPPort", "25", true}, {"ebPOP3Port", "110", true}, {"ebIMAP4Port", "143", true},
                     {"cbSMTPSSL", "Use SSL", true}, {"GBUI", "Update Interval", true},
                     {"ebUpdateInterval", "10", true}, {"cbLeaveOnServer", "Leave copy of emails on server", true},
                     {"gpMAPI", "MAPI profiles", true}, {"GroupBox2", "Profile in use", true},
                     {"lbProfileInUse", "12345", true}, {"btnNewProfile", "Select a New Email Profile", true},
                     {"pnMAPIPROFILE", "MAPI EMAIL PROFILE", true}, {"ebMAPI_To", "", true}}},
        {w.tbAdvanced, {{"GBOptions", "Options", true}, {"cbWorkOffline", "Work Offline", true},
                        {"cbFormatterDisable", "Disable Formatter", true}, {"cbEnableSQL", "Enable SQL Support", false},
                        {"GroupBox4", "GPS", true}, {"cbGPSDiagEn", "Enable GPS Diagnostics", true},
                        {"GroupBox5", "Target", true}, {"ebTargetLatitude", "-37.8349 ", false},
                        {"ebTargetLongitude", "145.1879 ", false}, {"ebTargetRadius", "50", false},
                        {"btnMap", "", false}, {"GroupBox8", "Database", true}, {"GroupBox9", "Connection", true},
                        {"GroupBox6", "SQL Server Date Time Format", true},
                        {"ebSQLDateTimeFormat", "yyyymmdd hh:nn:ss", false}, {"btnChangeConnection", "Change", false},
                        {"btnDBData", "Read Logs", false}, {"btnDBAna", "Read Analogue", false},
                        {"btnDBEvents", "Read Events", false}, {"btnDBRS232", "Read RS232", false},
                        {"btnComb", "Read Combined", false}, {"btnListVereVovos", "List VereVovos", false}}},
    };
    for (const auto& [page, controls] : pages)
        for (const Designed& d : controls) {
            QWidget* control = page->findChild<QWidget*>(QLatin1String(d.name));
            // The ASSERT ends the test at the first missing name, since the checks that follow
            // would use a null pointer.
            ASSERT_NE(control, nullptr) << d.name;
            EXPECT_EQ(captionOf(control), d.caption) << d.name;
            EXPECT_EQ(control->isEnabled(), d.enabled) << d.name;
        }

    // An index of -1 means that no transport is selected with the design values.
    EXPECT_EQ(w.TSEmail->rgTransport->itemIndex(), -1);
    EXPECT_EQ(w.TSEmail->cbUpdateUnits->currentText(), UserText::kHours);
    EXPECT_FALSE(w.TSEmail->cbProfileNames->isEnabled());
    EXPECT_EQ(w.TSEmail->ebSMTPPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.TSFile->rgGenIdx->items(), QStringList({"No", "Yes"}));
    EXPECT_EQ(w.TSFile->rgGenIdx->itemIndex(), 0);
    EXPECT_EQ(w.TSData->fmtFrameDig->rgSep2->itemIndex(), 0);
    EXPECT_EQ(w.TSData->fmtFrameDig->rgSep1->items(), QStringList({"Comma", "Space", "Tab"}));
    // The format-string box must be bold, fixed-pitch and yellow on black. Fixed pitch is accepted
    // from either the requested font or the font actually resolved.
    QPlainTextEdit* format = w.TSData->fmtFrameDig->ebFormatString;
    EXPECT_TRUE(format->font().bold());
    EXPECT_TRUE(format->font().fixedPitch() || format->fontInfo().fixedPitch());
    EXPECT_EQ(format->palette().color(QPalette::Text), QColor(Qt::yellow));
    EXPECT_EQ(format->palette().color(QPalette::Base), QColor(Qt::black));
}

// Every input is named for assistive technology: by a label that is its
// buddy, by its own caption, or by an accessible name.
TEST_F(LayoutTest, EveryInputIsNamed)
{
    makeDataFolder();
    TMainFrm& w = start();
    // Collects every widget that some label points to, so an input named through its label counts
    // as named.
    QSet<QWidget*> buddies;
    for (QLabel* label : w.findChildren<QLabel*>())
        if (label->buddy())
            buddies.insert(label->buddy());
    for (QWidget* input : w.findChildren<QWidget*>()) {
        // Only these kinds of widget are treated as inputs.
        const bool isInput = qobject_cast<QLineEdit*>(input) || qobject_cast<QAbstractButton*>(input)
                             || qobject_cast<QComboBox*>(input) || qobject_cast<QPlainTextEdit*>(input)
                             || qobject_cast<QListWidget*>(input);
        // Parts that belong to another control are skipped: children of combo boxes and line
        // edits, tab bars and what sits in them, and widgets placed directly in a scroll area's
        // frame.
        if (!isInput || input->parent()->inherits("QComboBox") || input->parent()->inherits("QLineEdit")
            || input->inherits("QTabBar")
            || input->parentWidget()->inherits("QTabBar") || input->parentWidget()->inherits("QAbstractScrollArea"))
            continue;
        auto* button = qobject_cast<QAbstractButton*>(input);
        // An input passes with a buddy label, an accessible name, or, for a button, non-empty
        // text. A failure reports the input's object name and class.
        const bool named = buddies.contains(input) || !input->accessibleName().isEmpty()
                           || (button && !button->text().isEmpty());
        EXPECT_TRUE(named) << input->objectName().toStdString() << " (" << input->metaObject()->className() << ")";
    }
}

} // namespace
