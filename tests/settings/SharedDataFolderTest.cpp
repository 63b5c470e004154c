/*
 * Tests SharedDataFolder, which finds or creates the company folder and the product folder inside
 * it under the fake platform's data base, and reports failures through MessageBoxes. find only
 * looks, and empties its output path when a folder is absent; create makes whatever is missing and
 * sets the path to the product folder with a trailing slash. The cases cover the plain layout,
 * partial and blocked layouts, a base that does not exist, per-user mode with owner-only
 * permissions, a machine-wide setup without its group, and no base at all.
 */
#include "settings/SharedDataFolder.h"
#include "support/UserTexts.h"

#include "fakes/FakePlatform.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SharedDataFolderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakePlatform fake;
    // Boxes shown through this wrapper reach fake.boxes; the second argument is the title that
    // plain boxes carry, as NoBaseFolder checks.
    MessageBoxes boxes{fake.boxes, QStringLiteral("Telvara")};
    // The folder is built before SetUp sets the base, and tests change fake.appData afterwards, so
    // find and create must read the base when they are called.
    SharedDataFolder folder{fake.appData, boxes};
    // Starts non-empty so a test can see find or create clear it on failure.
    QString dataPath = QStringLiteral("stale");

    void SetUp() override { fake.appData.base = dir.path(); }
    QString company() const { return dir.path() + QStringLiteral("/Kestrane/"); }
    // Both paths end in a slash, matching the path that find and create return.
    QString product() const { return company() + QStringLiteral("Telvara/"); }
};

TEST_F(SharedDataFolderTest, FindsBothFoldersAndCreatesNothing)
{
    ASSERT_TRUE(QDir().mkpath(product()));
    EXPECT_TRUE(folder.find(dataPath));
    EXPECT_EQ(dataPath, product());
    EXPECT_TRUE(fake.boxes.shown().empty());
}

TEST_F(SharedDataFolderTest, CreatesWhatIsMissing)
{
    EXPECT_FALSE(folder.find(dataPath));
    EXPECT_TRUE(dataPath.isEmpty());
    EXPECT_TRUE(folder.create(dataPath));
    EXPECT_EQ(dataPath, product());
    EXPECT_TRUE(QFileInfo(product()).isDir());

    // Company folder present, product folder missing: only the product folder is made.
    ASSERT_TRUE(QDir(product()).removeRecursively());
    EXPECT_FALSE(folder.find(dataPath));
    EXPECT_TRUE(folder.create(dataPath));
    EXPECT_TRUE(QFileInfo(product()).isDir());
    EXPECT_TRUE(fake.boxes.shown().empty());
}

TEST_F(SharedDataFolderTest, PlainFileInThePlaceOfTheProductFolder)
{
    ASSERT_TRUE(QDir().mkpath(company()));
    // A plain file with the product folder's name: find fails, and create cannot make the folder
    // over it, so it reports the system's "File exists" with an error title.
    QFile blocker(company() + QStringLiteral("Telvara"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    fake.boxes.expect(UserText::kProductFolderFailed + product() +
                      QStringLiteral("\nFile exists: ") + product());
    EXPECT_FALSE(folder.find(dataPath));
    EXPECT_FALSE(folder.create(dataPath));
    EXPECT_TRUE(dataPath.isEmpty());
    EXPECT_EQ(fake.boxes.shown().at(0).title, UserText::kErrorTitle);
}

TEST_F(SharedDataFolderTest, CompanyFolderThatCannotBeCreated)
{
    // A base that does not exist: in this mode the base is not created, so making the company
    // folder fails with "No such file or directory".
    fake.appData.base = dir.path() + QStringLiteral("/missing-base");
    const QString path = *fake.appData.base + QStringLiteral("/Kestrane/");
    fake.boxes.expect(QStringLiteral("Failed to create company folder in the 'all users' folder, using ") + path +
                      QStringLiteral("\nNo such file or directory: ") + path);
    EXPECT_FALSE(folder.create(dataPath));
    EXPECT_TRUE(dataPath.isEmpty());
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    // Returns the permission bits together with the setuid, setgid and sticky bits; 0 means stat
    // failed, and no expected mode equals it.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

// Per-user mode: the account's own folders, from a base that a new account
// may not have yet, and the settings and log in them for the account alone.
TEST_F(SharedDataFolderTest, PerUserFoldersAreTheAccountsAlone)
{
    // Per-user mode creates every missing level from the home folder down as 0700, and files
    // written through SafeFile there come out as 0600.
    fake.appData.perUserMode = true;
    fake.appData.installed = false;  // no administrators' group needed
    fake.appData.base = dir.path() + QStringLiteral("/home/.local/share");
    const QString own = *fake.appData.base + QStringLiteral("/Kestrane/Telvara/");
    EXPECT_TRUE(folder.create(dataPath));
    EXPECT_EQ(dataPath, own);
    // The list starts at .local, above the base, so folders made on the way to the base must get
    // the same mode.
    for (const QString& path : {dir.path() + QStringLiteral("/home/.local"), *fake.appData.base,
                                *fake.appData.base + QStringLiteral("/Kestrane"), own})
        EXPECT_EQ(modeOf(path), 0700u) << path.toStdString();

    ASSERT_TRUE(SafeFile::replace(own + QStringLiteral("Telvara.ini"), "[LOG]\nverbose=0\n"));
    EXPECT_EQ(modeOf(own + QStringLiteral("Telvara.ini")), 0600u);
    const int fd = SafeFile::openForWriting(own + QStringLiteral("telvaralog.txt"), true);
    // A negative descriptor means the open failed; the test closes the descriptor itself.
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(modeOf(own + QStringLiteral("telvaralog.txt")), 0600u);
    EXPECT_TRUE(fake.boxes.shown().empty());
}

// Machine-wide without the installation's group: nothing is created with the
// wrong group; the box says what is missing and how to put it in place.
TEST_F(SharedDataFolderTest, MissingGroupCreatesNothing)
{
    fake.appData.installed = false;
    // Any box is accepted here because its text is compared with setUpMissing below.
    fake.boxes.expectAny();
    EXPECT_FALSE(folder.create(dataPath));
    EXPECT_TRUE(dataPath.isEmpty());
    // The company folder is the first level create would make, so its absence shows that nothing
    // was created.
    EXPECT_FALSE(QFileInfo::exists(company()));
    const MessageBox& box = fake.boxes.shown().at(0);
    EXPECT_EQ(box.title, UserText::kErrorTitle);
    EXPECT_EQ(box.text, SharedDataFolder::setUpMissing(product()));
    // The text must name the quoted group and each setup command.
    for (const char* part : {"\"telvara\"", "systemd-sysusers collector/telvara.sysusers",
                             "systemd-tmpfiles --create collector/telvara.tmpfiles", "telvara-admin --user"})
        EXPECT_TRUE(box.text.contains(QLatin1String(part))) << part;
}

TEST_F(SharedDataFolderTest, NoBaseFolder)
{
    // reset() empties the optional base, so find and create each show one box with the no-path
    // text.
    fake.appData.base.reset();
    fake.boxes.expect(UserText::kNoSharedDataPath);
    fake.boxes.expect(UserText::kNoSharedDataPath);
    EXPECT_FALSE(folder.find(dataPath));
    EXPECT_TRUE(dataPath.isEmpty());
    EXPECT_FALSE(folder.create(dataPath));
    EXPECT_TRUE(dataPath.isEmpty());
    // find reports an error; create a plain box titled with the application's title.
    EXPECT_EQ(fake.boxes.shown().at(0).icon, BoxIcon::Error);
    EXPECT_EQ(fake.boxes.shown().at(0).title, UserText::kErrorTitle);
    EXPECT_EQ(fake.boxes.shown().at(1).icon, BoxIcon::None);
    EXPECT_EQ(fake.boxes.shown().at(1).title, QStringLiteral("Telvara"));
}

} // namespace
