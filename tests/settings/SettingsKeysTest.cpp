#include "settings/SettingsKeys.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

using namespace Settings;

namespace {

QString sectionKey(const KeyRow& row)
{
    return QLatin1String(row.section) + QLatin1Char('/') + QLatin1String(row.key);
}

TEST(SettingsKeysTest, WriteOrderCoversEveryWrittenKeyOnce)
{
    QSet<int> rows;
    QSet<QString> keys;
    for (const int number : writeOrder()) {
        const KeyRow& r = row(number);
        ASSERT_TRUE(r.isWritten()) << number;
        EXPECT_FALSE(rows.contains(number)) << number;
        rows.insert(number);
        keys.insert(sectionKey(r).toUpper());
    }
    EXPECT_EQ(rows.size(), WrittenKeyCount);
    EXPECT_EQ(keys.size(), WrittenKeyCount);
    for (const KeyRow& r : keyTable())
        EXPECT_EQ(r.isWritten(), rows.contains(r.row)) << r.row;
}

TEST(SettingsKeysTest, SectionsOfAFirstSaveComeInOrder)
{
    QStringList sections;
    for (const int number : writeOrder()) {
        const QString section = QLatin1String(row(number).section);
        if (!sections.contains(section))
            sections << section;
    }
    EXPECT_EQ(sections.join(QLatin1Char(',')),
              QStringLiteral("GENERAL,EMAIL,MAPI,POP3,IMAP4,SMTP,FORMAT,FORMAT_ANA,FORMAT_SER,FORMAT_COMB,FILE,GPS,DIAG,SQL,LOG"));
}

TEST(SettingsKeysTest, KeysReadUnderAnotherSpelling)
{
    EXPECT_STREQ(row(23).readAs, "MapiProfile");
    EXPECT_STREQ(row(61).readAs, "MultiHIs");
    for (const int written : {71, 78})  // GPS/WantResult and SQL/Enabled are written, never read
        EXPECT_FALSE(row(written).isRead());
    EXPECT_FALSE(row(64).isWritten());
}

TEST(SettingsKeysTest, TransportNames)
{
    EXPECT_EQ(TransportNames()[0], QStringLiteral("Exchange (MAPI)"));
    EXPECT_EQ(TransportNames()[1], QStringLiteral("POP3/SMTP"));
    EXPECT_EQ(TransportNames()[2], QStringLiteral("IMAP4/SMTP"));
}

} // namespace
