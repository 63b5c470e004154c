/*
 * Tests ProfileDocument reading, writing and byte output, plus loadProfile and
 * parseProfileInteger. Table-driven cases pass raw bytes to ProfileDocument and compare either the
 * value it looks up or its bytes after one write. loadProfile is tried against a missing file and
 * a folder in the fixture's temporary directory. Two property tests check that unchanged bytes
 * survive a round trip and that random writes leave every other key reading as before.
 */
#include "settings/ProfileFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// Each test gets a fresh temporary directory, removed when the test ends; path() names a file
// there that exists only if a test creates it.
class ProfileFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Telvara.ini")); }
};

// An expected std::nullopt means value() reports the key as absent, which is not the same as "", a
// key that is present but empty.
struct ReadCase {
    const char* name;
    QByteArray content;
    const char* section;
    const char* key;
    std::optional<QString> expected;
};

TEST_F(ProfileFileTest, ReadsByTheProfileRules)
{
    // The line must be longer than MaxValueLength, because the value read back is expected to be
    // cut to exactly that length.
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
        {"CR alone ends a line", "[A]\rk=v\r", "A", "k", "v"},
        {"lone CR in a CRLF file", "[A]\r\nj=1\rk=v\r\n", "A", "k", "v"},
        {"byte-order mark", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
        {"no final line end", "[A]\nk=v", "A", "k", "v"},
        {"UTF-8 text", "[A]\nk=Grüße\n", "A", "k", QStringLiteral("Grüße")},
        {"Windows-1252 text", "[A]\nk=Gr\xFC\xDF" "e \x80\xA7\n", "A", "k", QStringLiteral("Grüße €§")},
        {"undefined Windows-1252 bytes", "[A]\nk=\x81\x9D\xFF\n", "A", "k", QStringLiteral("\u0081\u009D\u00FF")},
    };
    // Each case parses its own document, and the case name is printed with a failure so the
    // failing row can be found.
    for (const ReadCase& c : cases)
        EXPECT_EQ(ProfileDocument(c.content).value(QLatin1String(c.section), QLatin1String(c.key)), c.expected) << c.name;

    // Every character of longValue is 'x', so toLatin1 gives one byte per character and the line
    // holds all 3000 of them.
    const ProfileDocument longLine("[A]\nk=" + longValue.toLatin1() + "\n");
    EXPECT_EQ(longLine.value(QStringLiteral("A"), QStringLiteral("k"))->size(), ProfileDocument::MaxValueLength);
}

TEST_F(ProfileFileTest, MissingFileReadsAsEmptyAndFolderFails)
{
    // The same document is reused: after a Missing load it holds nothing, so readString falls back
    // to the default it is given.
    ProfileDocument document;
    EXPECT_EQ(loadProfile(path(), document), ProfileLoad::Missing);
    EXPECT_EQ(document.readString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));

    // A folder sitting at the file's path makes the load report Unreadable, not Missing.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Telvara.ini")));
    EXPECT_EQ(loadProfile(path(), document), ProfileLoad::Unreadable);
}

TEST_F(ProfileFileTest, IntegersAreDecimalOrHexadecimal)
{
    // Hexadecimal is taken up to 32 bits and wraps into the signed range ("0xFFFFFFFF" gives -1),
    // while decimal past INT32_MAX and a ninth hex digit are both rejected.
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
    // readBool treats any integer that parses as a flag: nonzero is true and zero is false; text
    // that is not an integer ("yes") gives the default passed in.
    const ProfileDocument r("[A]\ntwo=2\nhex=0x1\nzero=0\nword=yes\nnum=0x2\nbad=two\n");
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

// Write cases: the document is built from the before bytes, one key is written, and the whole byte
// output is compared with after.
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
    // The encoding cases expect a file holding non-UTF-8 bytes to be written back as Windows-1252.
    // It becomes UTF-8 when the new value cannot be encoded in Windows-1252, or when the write
    // leaves bytes that would then read as different UTF-8 text. Line breaks inside a value
    // collapse to one space each, so "\n\n" also gives a single space.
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
        {"CR-only file stays CR-only", "[A]\rx=1\r", "A", "y", "2", "[A]\rx=1\ry=2\r"},
        {"each line keeps its own end", "[A]\r\nx=1\ny=2\rz=3\r\n", "A", "y", "4", "[A]\r\nx=1\ny=4\rz=3\r\n"},
        {"comments and other lines untouched", "; c\n[A]\n#h = 1\nnoequals\nx=1\n", "A", "x", "2",
         "; c\n[A]\n#h = 1\nnoequals\nx=2\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "2", "\xEF\xBB\xBF[A]\nx=2\n"},
        {"foreign bytes kept", "[A]\nz=\xFF\xFE\nx=1\n", "A", "x", "2", "[A]\nz=\xFF\xFE\nx=2\n"},
        {"Windows-1252 stays Windows-1252", "[A]\np=Gr\xFC\xDF" "e\nx=1\n", "A", "x", QStringLiteral("§€ß"),
         "[A]\np=Gr\xFC\xDF" "e\nx=\xA7\x80\xDF\n"},
        {"a character Windows-1252 lacks makes the file UTF-8", "[A]\np=Gr\xFC\xDF" "e\nx=1\n", "A", "x",
         QStringLiteral("Łódź"), "[A]\np=Grüße\nx=Łódź\n"},
        {"Windows-1252 that would read as UTF-8 becomes UTF-8", "[A]\np=\xC3\xA9\nx=\xFC\n", "A", "x", "1",
         "[A]\np=\xC3\x83\xC2\xA9\nx=1\n"},
        {"UTF-8 stays UTF-8", "[A]\np=Grüße\n", "A", "x", QStringLiteral("§"), "[A]\np=Grüße\nx=§\n"},
        {"line breaks cannot add lines", "[A]\nx=1\n", "A", "x", "a\r\nb\n\nc\rd", "[A]\nx=a b c d\n"},
        {"value written verbatim", "[A]\n", "A", "k", " \"q\" ;x", "[A]\nk= \"q\" ;x\n"},
    };
    // Every case starts from its own document, so no write carries over into the next row.
    for (const WriteCase& c : cases) {
        ProfileDocument document(c.before);
        document.write(QLatin1String(c.section), QLatin1String(c.key), c.value);
        EXPECT_EQ(document.toBytes(), c.after) << c.name;
    }
}

// Every byte of a file comes back from an unchanged round trip, whatever its
// encoding: no byte is ever replaced by U+FFFD.
TEST_F(ProfileFileTest, EveryByteSurvivesARoundTrip)
{
    // Bytes 1 to 255, leaving out zero, so every other byte value appears inside one value.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    // Besides the full byte range, the inputs are a byte-order mark before a last line with no
    // line end, and two short high-byte values. After a write, the original bytes must still be a
    // prefix, so the new key is only appended.
    for (const QByteArray& content : {QByteArray("[A]\nk=") + all + "\n", QByteArray("\xEF\xBB\xBF[A]\nk=v"),
                                      QByteArray("[A]\nk=\xED\xA0\x80\n"), QByteArray("[A]\nk=\xC0\xAF\n")}) {
        ProfileDocument document(content);
        EXPECT_EQ(document.toBytes(), content);
        document.write(QStringLiteral("A"), QStringLiteral("k2"), QStringLiteral("v"));
        // The input is printed in hex so that a failure with unprintable bytes can still be read.
        EXPECT_TRUE(document.toBytes().startsWith(content)) << content.toHex().toStdString();
    }
}

// Random documents in either encoding, random writes: every value that was
// not written reads back as it was, and every written value as written.
TEST_F(ProfileFileTest, OtherValuesReadBackUnchangedAfterAWrite)
{
    // A fixed seed makes every run produce the same 20000 documents, so a failure can be repeated.
    std::mt19937 random(20261213);
    // The alphabet mixes ASCII with bytes above 0x7F, so generated values land in either of the
    // encodings the reader tells apart.
    const QByteArray alphabet("ab=\xC3\xA9\xFC\xDF\x80\xA7\xE2\x82\xAC");
    const QStringList newValues{QStringLiteral("1"), QStringLiteral("ü"), QStringLiteral("Łódź"), QStringLiteral("é€")};
    for (int round = 0; round < 20000; ++round) {
        QByteArray content("[A]\n");
        // Each document has one to four keys, k0 upward, and each value is zero to four bytes
        // drawn from the alphabet.
        const int keys = 1 + int(random() % 4);
        for (int k = 0; k < keys; ++k) {
            content += "k" + QByteArray::number(k) + '=';
            for (int n = int(random() % 5); n > 0; --n)
                content += alphabet[qsizetype(random() % alphabet.size())];
            content += '\n';
        }
        ProfileDocument before(content);
        // The index runs up to keys, one past the last key in the file, so some rounds add a new
        // key instead of replacing one.
        const QString written = QStringLiteral("k%1").arg(random() % uint(keys + 1));
        const QString value = newValues[qsizetype(random() % newValues.size())];
        ProfileDocument document(content);
        document.write(QStringLiteral("A"), written, value);
        // The written bytes are parsed again, so the check goes through the encoding chosen on
        // output and not through the document's memory.
        const ProfileDocument after(document.toBytes());
        for (int k = 0; k <= keys; ++k) {
            const QString key = QStringLiteral("k%1").arg(k);
            // Unwritten keys are compared with what the untouched document read, not with the raw
            // bytes, because a write may change the file's encoding and so its bytes.
            const auto expected = key == written ? std::optional(value) : before.value(QStringLiteral("A"), key);
            ASSERT_EQ(after.value(QStringLiteral("A"), key), expected) << content.toHex().toStdString() << " " << key.toStdString();
        }
    }
}

} // namespace
