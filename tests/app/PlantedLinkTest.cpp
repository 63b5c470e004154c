// A member of the administrators' group may plant links in the shared folder.
// Whatever the window does with its files there, a link is never followed:
// the file it points at is neither read, created, changed nor truncated, and
// the window says what it says for any file it cannot use.
#include "app/WindowFixture.h"
#include "formats/ui/TFilePage.h"
#include "logview/LogLinesModel.h"
#include "logview/ui/TLogPage.h"
#include "logview/ui/TLogView.h"
#include "support/UserTexts.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kSecret = "[FILE]\nPrefixRaw=STOLEN-\n";

class PlantedLinkTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        makeDataFolder();
        ASSERT_TRUE(QDir().mkdir(secretFolder()));
        ASSERT_EQ(::chmod(QFile::encodeName(secretFolder()).constData(), 0700), 0);
        QFile target(existingTarget());
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(kSecret);
    }
    QString secretFolder() const { return base.filePath(QStringLiteral("root-only")); }
    QString existingTarget() const { return secretFolder() + QStringLiteral("/shadow"); }
    QString missingTarget() const { return secretFolder() + QStringLiteral("/created"); }

    void plant(const QString& name, const QString& to)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(dataPath() + name).constData()), 0);
    }
    void expectTargetsUntouched(const QString& name)
    {
        QFile target(existingTarget());
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), kSecret);
        EXPECT_FALSE(QFile::exists(missingTarget()));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(dataPath() + name).constData(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays as it was";
    }
    QStringList targets() const { return {existingTarget(), missingTarget()}; }
};

TEST_F(PlantedLinkTest, SettingsFileLoadAndSave)
{
    for (const QString& to : targets()) {
        QFile::remove(settingsPath());
        plant(QStringLiteral("Telvara.ini"), to);
        fake.boxes.clear();
        fake.boxes.expect(withReason(UserText::kCannotReadSettings,
                                     "Too many levels of symbolic links"));
        TMainFrm& w = start();
        EXPECT_EQ(w.TSFile->ebRaw->text(), QStringLiteral("RAW-")) << "nothing read through the link";

        w.TSFile->ebRaw->setText(QStringLiteral("NEW-"));
        fake.boxes.expect(withReason(UserText::kCannotWriteSettings,
                                     "Too many levels of symbolic links"));
        QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
        EXPECT_TRUE(w.FConfigChanged);
        expectTargetsUntouched(QStringLiteral("Telvara.ini"));
        window.reset();
    }
}

TEST_F(PlantedLinkTest, LogRefreshAndClear)
{
    TMainFrm& w = start();
    w.PageControl1->setCurrentWidget(w.TSLog);
    for (const QString& to : targets()) {
        QFile::remove(dataPath() + QStringLiteral("telvaralog.txt"));
        plant(QStringLiteral("telvaralog.txt"), to);

        const QString link = QStringLiteral("Too many levels of symbolic links: ") + dataPath() + QStringLiteral("telvaralog.txt");
        fake.boxes.expect(UserText::kLogWriteError + QLatin1Char('\n') + link);
        QTest::mouseClick(w.TSLog->btnRefreshLog, Qt::LeftButton);
        EXPECT_EQ(w.TSLog->MemoMessage->lines()->rowCount(), 0);

        fake.boxes.expect(UserText::kLogUnwritable + QLatin1Char('\n') + link);
        QTest::mouseClick(w.TSLog->btnClearLog, Qt::LeftButton);
        expectTargetsUntouched(QStringLiteral("telvaralog.txt"));
    }
}

// After an early end of start-up there is no shared folder: a save writes
// nothing anywhere (never the working folder) and says so.
TEST_F(PlantedLinkTest, NoSharedFolderSavesNothing)
{
    QTemporaryDir working;
    const QString wasCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    fake.appData.base = base.filePath(QStringLiteral("no-such-base"));
    fake.boxes.expectAny();  // the greeting
    fake.boxes.expectAny();  // the company folder could not be created
    fake.boxes.expectAny();  // the shared area is unavailable
    TMainFrm& w = start();
    ASSERT_TRUE(w.FDataPath.isEmpty());

    w.TSFile->ebRaw->setText(QStringLiteral("NEW-"));
    fake.boxes.expect(UserText::kCannotWriteSettings);
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
    EXPECT_EQ(QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QDir::setCurrent(wasCurrent);
}

} // namespace
