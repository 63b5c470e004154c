#include "platform/SafeFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::lstat(native(path).constData(), &st);
    return st;
}

// A shared folder with a file `name` in it, and a private folder outside it
// holding the target that planted links point at.
class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkdir(shared()));
        ASSERT_TRUE(QDir().mkdir(secret()));
        ASSERT_EQ(::chmod(native(secret()).constData(), 0700), 0);
        writeAll(target(), kSecret);
    }
    QString shared() const { return dir.filePath(QStringLiteral("shared")); }
    QString secret() const { return dir.filePath(QStringLiteral("secret")); }
    QString target() const { return secret() + QStringLiteral("/passwd"); }
    QString file() const { return shared() + QStringLiteral("/Telvara.ini"); }
    QStringList sharedEntries() const { return QDir(shared()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System); }

    void plantLink(const QString& to) { ASSERT_EQ(::symlink(native(to).constData(), native(file()).constData()), 0); }

    const QByteArray kSecret = "root:x:0:0\n";
    QTemporaryDir dir;
};

// A link in the file's place, to an existing file or to none, is never
// followed: nothing is read, created, written or truncated through it.
TEST_F(SafeFileTest, PlantedLinksAreNeverFollowed)
{
    const QString missing = secret() + QStringLiteral("/created");
    for (const QString& to : {target(), missing}) {
        QFile::remove(file());
        plantLink(to);
        QByteArray content;
        EXPECT_EQ(SafeFile::readAll(file(), content, 1 << 20), SafeFile::ReadResult::Refused);
        EXPECT_TRUE(content.isEmpty());
        EXPECT_FALSE(SafeFile::mayWrite(file()));
        EXPECT_EQ(SafeFile::openForWriting(file(), true), -1);
        EXPECT_EQ(SafeFile::openForWriting(file(), false), -1);
        EXPECT_FALSE(SafeFile::replace(file(), "[A]\nk=v\n"));

        EXPECT_EQ(contentOf(target()), kSecret);
        EXPECT_FALSE(QFile::exists(missing));
        EXPECT_TRUE(S_ISLNK(statOf(file()).st_mode));
        EXPECT_EQ(sharedEntries(), QStringList{QStringLiteral("Telvara.ini")});
    }
}

TEST_F(SafeFileTest, OnlyRegularFilesAreReadOrWritten)
{
    ASSERT_EQ(::mkfifo(native(file()).constData(), 0660), 0);  // must not hang
    QByteArray content;
    EXPECT_EQ(SafeFile::readAll(file(), content, 1 << 20), SafeFile::ReadResult::Refused);
    EXPECT_EQ(SafeFile::openForWriting(file(), true), -1);
    EXPECT_FALSE(SafeFile::replace(file(), "x"));
    ASSERT_EQ(::unlink(native(file()).constData()), 0);

    ASSERT_TRUE(QDir().mkdir(file()));
    EXPECT_EQ(SafeFile::readAll(file(), content, 1 << 20), SafeFile::ReadResult::Refused);
    EXPECT_FALSE(SafeFile::replace(file(), "x"));
    ASSERT_TRUE(QDir().rmdir(file()));

    EXPECT_EQ(SafeFile::readAll(file(), content, 1 << 20), SafeFile::ReadResult::Missing);
    writeAll(file(), QByteArray(100, 'x'));
    EXPECT_EQ(SafeFile::readAll(file(), content, 99), SafeFile::ReadResult::TooLarge);
    EXPECT_EQ(SafeFile::readAll(file(), content, 100), SafeFile::ReadResult::Read);
    EXPECT_EQ(content.size(), 100);
}

// New files are owner and group only, whatever the umask; a replaced file
// keeps its mode, and its owner and group where the process may set them.
TEST_F(SafeFileTest, ModesOwnersAndGroups)
{
    const mode_t umaskWas = ::umask(0);
    ASSERT_TRUE(SafeFile::replace(file(), "a"));
    EXPECT_EQ(statOf(file()).st_mode & 07777, mode_t(0660));
    ::umask(077);
    ::unlink(native(file()).constData());
    const int fd = SafeFile::openForWriting(file(), true);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(statOf(file()).st_mode & 07777, mode_t(0660));
    ::umask(umaskWas);

    ASSERT_EQ(::chmod(native(file()).constData(), 0640), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(native(file()).constData(), 4321, 8765), 0);
    }
    const struct stat before = statOf(file());
    ASSERT_TRUE(SafeFile::replace(file(), "b"));
    const struct stat after = statOf(file());
    EXPECT_EQ(contentOf(file()), QByteArray("b"));
    EXPECT_EQ(after.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten in place
}

// A second name (a hard link planted where protected_hardlinks is off) is
// never written through, and no save hands out execute or set-ID bits.
TEST_F(SafeFileTest, HardLinksAreRefusedAndModesKeepOnlyReadAndWrite)
{
    writeAll(file(), "settings");
    const QString other = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_EQ(::link(native(file()).constData(), native(other).constData()), 0);
    EXPECT_EQ(SafeFile::openForWriting(file(), true), -1);
    EXPECT_EQ(errno, EMLINK);
    EXPECT_FALSE(SafeFile::replace(file(), "changed"));
    EXPECT_EQ(contentOf(other), QByteArray("settings"));
    ASSERT_EQ(::unlink(native(other).constData()), 0);

    ASSERT_EQ(::chmod(native(file()).constData(), 07777), 0);
    ASSERT_TRUE(SafeFile::replace(file(), "b"));
    EXPECT_EQ(statOf(file()).st_mode & 07777, mode_t(0666));
}

// Another program holding the folder's lock delays a replace a few seconds
// at most, calling back meanwhile, and leaves the file as it was.
TEST_F(SafeFileTest, AHeldLockIsWaitedForBriefly)
{
    writeAll(file(), "old");
    QProcess holder;
    // --close: the lock stays with flock itself, and ends when it is killed.
    holder.start(QStringLiteral("flock"), {QStringLiteral("--close"), shared(), QStringLiteral("sleep"), QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    QThread::msleep(200);  // flock has taken the lock
    int calls = 0;
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(SafeFile::replace(file(), "new", [&] { ++calls; }));
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_GE(waited.elapsed(), SafeFile::LockWaitMs);
    EXPECT_GT(calls, 10);
    EXPECT_EQ(contentOf(file()), QByteArray("old"));
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(SafeFile::replace(file(), "new"));
}

// Output folders are created step by step: a link planted in a folder others
// may write never leads the creation elsewhere; a link in a folder only its
// owner writes (as /lib is one) is followed.
TEST_F(SafeFileTest, FoldersAreNeverCreatedThroughAPlantedLink)
{
    ASSERT_EQ(::chmod(native(shared()).constData(), 02770), 0);  // as the shared folder is
    ASSERT_EQ(::symlink(native(secret()).constData(), native(shared() + QStringLiteral("/TelvaraLogs")).constData()), 0);
    EXPECT_EQ(SafeFile::createFolders(shared() + QStringLiteral("/TelvaraLogs/2026/12")), ELOOP);
    EXPECT_FALSE(QFileInfo::exists(secret() + QStringLiteral("/2026")));

    const QString own = dir.filePath(QStringLiteral("own"));
    ASSERT_TRUE(QDir().mkdir(own));
    ASSERT_EQ(::chmod(native(own).constData(), 0755), 0);
    ASSERT_EQ(::symlink(native(secret()).constData(), native(own + QStringLiteral("/logs")).constData()), 0);
    EXPECT_EQ(SafeFile::createFolders(own + QStringLiteral("/logs/2026/12")), 0);
    EXPECT_TRUE(QFileInfo(secret() + QStringLiteral("/2026/12")).isDir());

    EXPECT_EQ(SafeFile::createFolders(shared() + QStringLiteral("/Output/a/b")), 0);
    EXPECT_TRUE(QFileInfo(shared() + QStringLiteral("/Output/a/b")).isDir());
    writeAll(shared() + QStringLiteral("/plain"), "x");
    EXPECT_EQ(SafeFile::createFolders(shared() + QStringLiteral("/plain/sub")), ENOTDIR);
}

TEST_F(SafeFileTest, ReadOnlyFilesAndFoldersAreRefused)
{
    // A file without any write bit is read-only, even for root.
    writeAll(file(), "old");
    ASSERT_EQ(::chmod(native(file()).constData(), 0444), 0);
    EXPECT_FALSE(SafeFile::replace(file(), "new"));
    EXPECT_EQ(SafeFile::openForWriting(file(), false), -1);
    EXPECT_EQ(contentOf(file()), QByteArray("old"));

    EXPECT_FALSE(SafeFile::replace(shared() + QStringLiteral("/none/Telvara.ini"), "v"));

    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_EQ(::chmod(native(locked).constData(), 0555), 0);
    EXPECT_FALSE(SafeFile::replace(locked + QStringLiteral("/Telvara.ini"), "v"));
    EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/Telvara.ini")));
    ::chmod(native(locked).constData(), 0755);
}

// What a killed save left behind goes at the next save: regular files of the
// program's own pattern only.
TEST_F(SafeFileTest, LeftoversOfAKilledSaveAreRemoved)
{
    const QString prefix = shared() + QLatin1Char('/') + SafeFile::temporaryPrefix(QStringLiteral("Telvara.ini"));
    writeAll(prefix + QStringLiteral("Ab12Cd"), "POP3 password");
    writeAll(prefix + QStringLiteral("toolong1"), "not ours");
    writeAll(shared() + QStringLiteral("/notes.txt"), "not ours");
    ASSERT_EQ(::symlink(native(target()).constData(), native(prefix + QStringLiteral("Zz99Yy")).constData()), 0);

    ASSERT_TRUE(SafeFile::replace(file(), "v"));
    QStringList expected{SafeFile::temporaryPrefix(QStringLiteral("Telvara.ini")) + QStringLiteral("Zz99Yy"),
                         SafeFile::temporaryPrefix(QStringLiteral("Telvara.ini")) + QStringLiteral("toolong1"),
                         QStringLiteral("Telvara.ini"), QStringLiteral("notes.txt")};
    QStringList entries = sharedEntries();
    entries.sort();
    expected.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(contentOf(target()), kSecret);
}

TEST_F(SafeFileTest, FoldersGetTheirModeWhateverTheUmask)
{
    const mode_t umaskWas = ::umask(077);
    const QString folder = dir.filePath(QStringLiteral("made"));
    ASSERT_TRUE(SafeFile::createFolder(folder, 02770, QStringLiteral("no-such-group-here")));
    ::umask(umaskWas);
    EXPECT_EQ(statOf(folder).st_mode & 07777, mode_t(02770));
    EXPECT_FALSE(SafeFile::createFolder(folder, 02770, QString()));  // already there
    EXPECT_TRUE(SafeFile::mayWriteFolder(folder));
    EXPECT_FALSE(SafeFile::mayWriteFolder(folder + QStringLiteral("/none")));
}

} // namespace
