/*
 * Drives the file-output page of the main window through the WindowTest fixture: its rules between
 * multi-file and merged-file check boxes, the serialised date/time radio choice with its note and
 * warning box, and the output-folder chooser. Settings are written before start and read back
 * after SaveSettings to check what the page stores. page() starts the window on first use, and
 * ticked() joins the sorted names of all checked boxes so that one string compares the whole
 * state. Fakes in the fixture supply the message boxes, the folder chooser and the
 * application-data defaults.
 */
#include "widgets/TRadioGroup.h"
#include "app/WindowFixture.h"
#include "formats/ui/TFilePage.h"
#include "support/UserTexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The note under rgGenIdx for each choice, and the warning text shown when a choice is made:
// kWarnYes goes with button 1, kWarnNo with button 0.
const QString kNoteNo = QStringLiteral("The log file will contain serialised date/time in the first column.");
const QString kNoteYes = QStringLiteral("An additional synchronisation file (.idx) will be generated for each merged log file.");
const QString kWarnNo = QStringLiteral(
    "Serialised date/time will be inserted in the log file. Please ensure the OUT folder is emptied prior to starting the service.");
const QString kWarnYes = QStringLiteral(
    "Serialised date/time will not be inserted in the log file. Please ensure the OUT folder is emptied prior to starting the service.");

class FilePageTest : public WindowTest {
protected:
    TFilePage& page()
    {
        // Starts at most once per test; tests that call start() themselves after writeSettings get
        // that window back here instead.
        if (!window) {
            makeDataFolder();
            start();
        }
        return *window->TSFile;
    }
    void tick(QCheckBox* box) { box->setChecked(true); }  // as a click: the box's handler runs
    QString ticked()
    {
        QStringList names;
        for (QCheckBox* box : page().findChildren<QCheckBox*>())
            if (box->isChecked())
                names << box->objectName();
        // findChildren gives no promised order, so the names are sorted to make the comparison
        // stable.
        names.sort();
        return names.join(QLatin1Char(' '));
    }
};

TEST_F(FilePageTest, MergedFileWinsOverMultipleFiles)
{
    TFilePage& p = page();
    for (QCheckBox* box : {p.cbMultiRaw, p.cbMultiLog, p.cbMultiHis, p.cbMultiSer})
        tick(box);
    tick(p.cbMergeHis);
    // Ticking a merged box leaves only cbMultiRaw among the multi boxes ticked earlier.
    EXPECT_EQ(ticked(), QStringLiteral("cbMergeHis cbMultiRaw"));

    // A multi box ticked while a merged one is: unticked again at once, and marked.
    tick(p.cbMergeAna);
    // Cleared so that only the refused tick below can set the mark again.
    window->SetConfigChanged(false);
    tick(p.cbMultiAna);
    EXPECT_FALSE(p.cbMultiAna->isChecked());
    EXPECT_TRUE(window->FConfigChanged);
}

TEST_F(FilePageTest, MergedCombinedClearsLogAnalogueAndRs232)
{
    TFilePage& p = page();
    for (QCheckBox* box : {p.cbMergeLog, p.cbMergeHis, p.cbMergeAna, p.cbMergeSer})
        tick(box);
    tick(p.cbMergeCom);
    // The combined merged box clears the log, analogue and RS-232 merged boxes but keeps the
    // history one.
    EXPECT_EQ(ticked(), QStringLiteral("cbMergeCom cbMergeHis"));
}

TEST_F(FilePageTest, LoadingAFileThatBreaksTheRules)
{
    // These stored values break both rules; the page corrects them on load without marking the
    // configuration changed, and the corrected values reach the file only at the next save.
    writeSettings("[FILE]\nMultiLog=1\nMergedLog=1\nMultiAna=1\nMergedComb=1\nMergedSer=1\nMultiRaw=1\n");
    TMainFrm& w = start();
    EXPECT_EQ(ticked(), QStringLiteral("cbMergeCom cbMultiRaw"));
    EXPECT_FALSE(w.FConfigChanged);
    ASSERT_TRUE(w.SaveSettings());  // the correction is stored at the next save
    EXPECT_TRUE(readSettings().contains("\nMultiLog=0\n"));
    EXPECT_TRUE(readSettings().contains("\nMergedSer=0\n"));
}

TEST_F(FilePageTest, SerialisedDateTimeChoice)
{
    TFilePage& p = page();
    EXPECT_EQ(p.lblIndexNote->text(), kNoteNo);
    // Tells the fake message boxes which text the next warning must carry.
    fake.boxes.expect(kWarnYes);
    p.rgGenIdx->button(1)->click();
    EXPECT_EQ(p.lblIndexNote->text(), kNoteYes);
    EXPECT_EQ(fake.boxes.shown().back().title, UserText::kWarningTitle);
    EXPECT_TRUE(window->FConfigChanged);
    fake.boxes.expect(kWarnNo);
    p.rgGenIdx->button(0)->click();
    EXPECT_EQ(p.lblIndexNote->text(), kNoteNo);
}

TEST_F(FilePageTest, StoredChoiceLoadsWithoutAWarning)
{
    // A choice read from settings sets the note but raises no warning box.
    writeSettings("[FILE]\nGenIndex=1\n");
    TMainFrm& w = start();
    EXPECT_TRUE(fake.boxes.shown().empty());
    EXPECT_EQ(w.TSFile->lblIndexNote->text(), kNoteYes);
}

TEST_F(FilePageTest, ChoosingTheOutputFolder)
{
    TFilePage& p = page();
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\Output", "D:\\Output"}, {"D:\\", "D:"}, {"/srv/telvara/out/", "/srv/telvara/out"}, {"/", "/"}};
    for (const auto& [chosen, shown] : cases) {
        fake.folderChooser.answer = QLatin1String(chosen);
        window->SetConfigChanged(false);
        QTest::mouseClick(p.btnSetPath, Qt::LeftButton);
        EXPECT_EQ(p.pnPath->text(), QLatin1String(shown));
        EXPECT_TRUE(window->FConfigChanged);
    }

    // With no answer the chooser acts as cancelled: the path and the change mark stay as they
    // were, and the call still counts, making five with the four cases above.
    fake.folderChooser.answer.reset();  // cancelled
    window->SetConfigChanged(false);
    QTest::mouseClick(p.btnSetPath, Qt::LeftButton);
    EXPECT_EQ(fake.folderChooser.near, QStringLiteral("/"));  // it opens at the current folder
    EXPECT_EQ(p.pnPath->text(), QStringLiteral("/"));
    EXPECT_FALSE(window->FConfigChanged);
    EXPECT_EQ(fake.folderChooser.calls, 5);
    EXPECT_EQ(fake.folderChooser.fallback, fake.appData.outputFolder);  // where it opens when nothing of it is here
}

// A folder that could not be created is taken, and the reason stands beside
// it on the page (no box) until a folder that exists is chosen.
TEST_F(FilePageTest, AFolderThatCouldNotBeCreatedIsTakenWithItsReason)
{
    TFilePage& p = page();
    // isVisible needs the window shown and the page's tab current, otherwise the problem label
    // could never report visible.
    window->show();
    window->PageControl1->setCurrentIndex(1);
    fake.folderChooser.answer = QStringLiteral("/srv/locked/out");
    fake.folderChooser.problem = QStringLiteral("does not exist and could not be created: Permission denied");
    QTest::mouseClick(p.btnSetPath, Qt::LeftButton);
    EXPECT_EQ(p.pnPath->text(), QStringLiteral("/srv/locked/out"));
    EXPECT_TRUE(p.lbPathProblem->isVisible());
    EXPECT_EQ(p.lbPathProblem->text(), QStringLiteral("does not exist and could not be created: Permission denied"));
    EXPECT_TRUE(fake.boxes.shown().empty());
    EXPECT_TRUE(window->FConfigChanged);
    // The folder is stored even though it could not be created.
    ASSERT_TRUE(window->SaveSettings());
    EXPECT_TRUE(readSettings().contains("\nPath=/srv/locked/out\n"));

    // The fixture's base folder exists, so choosing it with no problem hides the label again.
    fake.folderChooser.answer = base.path();
    fake.folderChooser.problem.clear();
    QTest::mouseClick(p.btnSetPath, Qt::LeftButton);
    EXPECT_FALSE(p.lbPathProblem->isVisible());
}

// On Linux the default output folder lies in what the service may write, and
// the note speaks of mounted shares; the design values are Windows'.
TEST_F(FilePageTest, TheSystemsOwnFolderConventions)
{
    // Set before page() starts the window, so the page takes them as its defaults.
    fake.appData.outputFolder = QStringLiteral("/var/lib/Kestrane/Telvara/TelvaraLogs");
    fake.appData.note = QStringLiteral("Note: mount it.");
    TFilePage& p = page();
    EXPECT_EQ(p.pnPath->text(), QStringLiteral("/var/lib/Kestrane/Telvara/TelvaraLogs"));
    EXPECT_EQ(p.Label6->text(), QStringLiteral("Note: mount it."));
    // Dropping the window makes the next page() start a fresh one that reads the settings written
    // just after.
    window.reset();
    writeSettings("[FILE]\nPath=/srv/out\n");  // a stored folder stays as stored
    EXPECT_EQ(page().pnPath->text(), QStringLiteral("/srv/out"));
}

} // namespace
