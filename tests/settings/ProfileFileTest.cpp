#include "settings/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path)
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

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

class ProfileFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Telvara.ini")); }
};

struct ReadCase {
    const char* name;
    QByteArray content;
    const char* section;
    const char* key;
    std::optional<QString> expected;
};

TEST_F(ProfileFileTest, ReadsByTheProfileRules)
{
    const QString longValue(3000, QLatin1Char('x'));
    const ReadCase cases[] = {
        {"plain", "[A]\nk=v\n", "A", "k", "v"},
        {"names ignore case", "[sEcT]\nKeY=v\n", "SECT", "key", "v"},
        {"blanks around key and value", "[A]\n  k  =  v w \t\n", "A", "k", "v w"},
        {"blanks inside brackets", "[ A ]\nk=v\n", "A", "k", "v"},
        {"name ends at first bracket", "[A]x]\nk=v\n", "A", "k", "v"},
        {"double quotes stripped", "[A]\nk=\"  v \"\n", "A", "k", "  v "},
        {"single quotes stripped", "[A]\nk='v'\n", "A", "k", "v"},
        {"unmatched quotes kept", "[A]\nk=\"v'\n", "A", "k", "\"v'"},
        {"lone quote kept", "[A]\nk=\"\n", "A", "k", "\""},
        {"empty value is no default", "[A]\nk=\n", "A", "k", ""},
        {"no inline comments", "[A]\nk=v ;c\n", "A", "k", "v ;c"},
        {"value after the first equals", "[A]\nk=a=b\n", "A", "k", "a=b"},
        {"first key wins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        {"first section wins", "[A]\n[a]\nk=2\n", "A", "k", std::nullopt},
        {"semicolon comment", "[A]\n;k=v\n", "A", "k", std::nullopt},
        {"hash is no comment", "[A]\n#k=v\n", "A", "#k", "v"},
        {"line without equals", "[A]\nk\n", "A", "k", std::nullopt},
        {"before the first section", "k=v\n[A]\n", "A", "k", std::nullopt},
        {"other section", "[A]\nk=1\n[B]\nj=2\n", "B", "k", std::nullopt},
        {"CRLF line ends", "[A]\r\nk=v\r\n", "A", "k", "v"},
        {"byte-order mark", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
        {"no final line end", "[A]\nk=v", "A", "k", "v"},
        {"UTF-8 text", "[A]\nk=Grüße\n", "A", "k", QStringLiteral("Grüße")},
    };
    for (const ReadCase& c : cases) {
        writeAll(path(), c.content);
        ProfileReader reader;
        ASSERT_TRUE(reader.load(path())) << c.name;
        EXPECT_EQ(reader.value(QLatin1String(c.section), QLatin1String(c.key)), c.expected) << c.name;
    }

    writeAll(path(), "[A]\nk=" + longValue.toLatin1() + "\n");
    ProfileReader reader;
    ASSERT_TRUE(reader.load(path()));
    EXPECT_EQ(reader.value(QStringLiteral("A"), QStringLiteral("k"))->size(), ProfileReader::MaxValueLength);
}

TEST_F(ProfileFileTest, MissingFileReadsAsEmptyAndFolderFails)
{
    ProfileReader reader;
    EXPECT_TRUE(reader.load(path()));
    EXPECT_EQ(reader.readString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Telvara.ini")));
    EXPECT_FALSE(reader.load(path()));
}

TEST(ProfileIntegerTest, DecimalAndHexadecimal)
{
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"12", 12}, {"-5", -5}, {"+7", 7}, {"0x2", 2}, {"0X1f", 31}, {"0xFFFFFFFF", -1},
        {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"2147483648", std::nullopt},
        {"two", std::nullopt}, {"", std::nullopt}, {"1.5", std::nullopt}, {"0x", std::nullopt},
        {"12abc", std::nullopt}, {"0x123456789", std::nullopt}, {"yes", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseProfileInteger(QLatin1String(text)), expected) << text;
}

TEST_F(ProfileFileTest, BooleansAndIntegersFallBackToTheDefault)
{
    writeAll(path(), "[A]\ntwo=2\nhex=0x1\nzero=0\nword=yes\nnum=0x2\nbad=two\n");
    ProfileReader r;
    ASSERT_TRUE(r.load(path()));
    const QString a = QStringLiteral("A");
    EXPECT_TRUE(r.readBool(a, QStringLiteral("two"), false));
    EXPECT_TRUE(r.readBool(a, QStringLiteral("hex"), false));
    EXPECT_FALSE(r.readBool(a, QStringLiteral("zero"), true));
    EXPECT_TRUE(r.readBool(a, QStringLiteral("word"), true));
    EXPECT_FALSE(r.readBool(a, QStringLiteral("word"), false));
    EXPECT_EQ(r.readInteger(a, QStringLiteral("num"), 9), 2);
    EXPECT_EQ(r.readInteger(a, QStringLiteral("bad"), 9), 9);
    EXPECT_EQ(r.readInteger(a, QStringLiteral("missing"), 9), 9);
}

struct WriteCase {
    const char* name;
    QByteArray before;  // empty: no file
    const char* section;
    const char* key;
    QString value;
    QByteArray after;
};

TEST_F(ProfileFileTest, WritesOneKeyAndLeavesEverythingElse)
{
    const WriteCase cases[] = {
        {"new file", "", "A", "k", "v", "[A]\nk=v\n"},
        {"replace keeps spelling and place", "[A]\n  Key = old\nz=1\n", "A", "key", "new", "[A]\nKey=new\nz=1\n"},
        {"replace first of two", "[A]\nk=1\nk=2\n", "A", "k", "3", "[A]\nk=3\nk=2\n"},
        {"section and key ignore case", "[file]\nmultihis=1\n", "FILE", "MultiHis", "0", "[file]\nmultihis=0\n"},
        {"new key after the section's last line", "[A]\n\nx=1\n\n\n[B]\ny=2\n", "A", "k", "v",
         "[A]\n\nx=1\nk=v\n\n\n[B]\ny=2\n"},
        {"new key in an empty last section", "[A]\n", "A", "k", "v", "[A]\nk=v\n"},
        {"new section at the end, no blank line", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        {"new section after a last line without end", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        {"replace in a last line without end", "[A]\nx=1", "A", "x", "2", "[A]\nx=2"},
        {"CRLF stays CRLF", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"CRLF replace", "[A]\r\nx=1\r\nz=3\r\n", "A", "x", "2", "[A]\r\nx=2\r\nz=3\r\n"},
        {"comments and other lines untouched", "; c\n[A]\n#h = 1\nnoequals\nx=1\n", "A", "x", "2",
         "; c\n[A]\n#h = 1\nnoequals\nx=2\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "2", "\xEF\xBB\xBF[A]\nx=2\n"},
        {"foreign bytes kept", "[A]\nz=\xFF\xFE\nx=1\n", "A", "x", "2", "[A]\nz=\xFF\xFE\nx=2\n"},
        {"line breaks cannot add lines", "[A]\nx=1\n", "A", "x", "a\r\nb\n\nc\rd", "[A]\nx=a b c d\n"},
        {"value written verbatim", "[A]\n", "A", "k", " \"q\" ;x", "[A]\nk= \"q\" ;x\n"},
    };
    for (const WriteCase& c : cases) {
        QFile::remove(path());
        if (!c.before.isEmpty())
            writeAll(path(), c.before);
        ASSERT_TRUE(writeProfileString(path(), QLatin1String(c.section), QLatin1String(c.key), c.value)) << c.name;
        EXPECT_EQ(readAll(path()), c.after) << c.name;
    }
}

TEST_F(ProfileFileTest, NewFileIsPrivateAndExistingModeIsKept)
{
    ASSERT_TRUE(writeProfileString(path(), QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(modeOf(path()), mode_t(0600));

    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0640), 0);
    ASSERT_TRUE(writeProfileString(path(), QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("w")));
    EXPECT_EQ(modeOf(path()), mode_t(0640));
}

TEST_F(ProfileFileTest, RefusesWhatCannotBeWrittenAndKeepsTheFile)
{
    // A file without any write bit is read-only, even for root.
    writeAll(path(), "[A]\nk=old\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
    EXPECT_FALSE(writeProfileString(path(), QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_EQ(readAll(path()), QByteArray("[A]\nk=old\n"));

    // No folder to create the file in.
    EXPECT_FALSE(writeProfileString(dir.filePath(QStringLiteral("none/Telvara.ini")), QStringLiteral("A"),
                                    QStringLiteral("k"), QStringLiteral("v")));

    // A read-only folder takes no new file.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    EXPECT_FALSE(writeProfileString(locked + QStringLiteral("/Telvara.ini"), QStringLiteral("A"), QStringLiteral("k"),
                                    QStringLiteral("v")));
    EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/Telvara.ini")));
    ::chmod(QFile::encodeName(locked).constData(), 0755);

    // A folder in the file's place.
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_FALSE(writeProfileString(folder, QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v")));
}

} // namespace
