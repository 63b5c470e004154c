/*
 * Checks the settings key table against itself: the write order must name each written row exactly
 * once, with no two written keys sharing a section and key even when case is ignored. Sections
 * must first appear in a fixed order. A table of cases pins the read spellings that differ from
 * the written ones, the keys that are written but never read, a row that is never written and the
 * names under which the transports are stored.
 */
#include "settings/SettingsKeys.h"
#include "support/UserTexts.h"

#include <QSet>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

using namespace Settings;

namespace {

QString sectionKey(const KeyRow& row)
{
    // Joins section and key as SECTION/Key; the callers upper-case the result so that keys
    // differing only in case collide.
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
    // Both sets must reach WrittenKeyCount: the row set catches a missing row, and the key set
    // catches two rows whose section and key differ only in case.
    EXPECT_EQ(rows.size(), WrittenKeyCount);
    EXPECT_EQ(keys.size(), WrittenKeyCount);
    // The reverse direction: each row the table marks as written appears in the write order, and
    // no unwritten row does.
    for (const KeyRow& r : keyTable())
        EXPECT_EQ(r.isWritten(), rows.contains(r.row)) << r.row;
}

TEST(SettingsKeysTest, SectionsOfAFirstSaveComeInOrder)
{
    QStringList sections;
    for (const int number : writeOrder()) {
        const QString section = QLatin1String(row(number).section);
        // Sections are kept in order of first appearance, so a section that comes back later in
        // the write order is listed once.
        if (!sections.contains(section))
            sections << section;
    }
    EXPECT_EQ(sections.join(QLatin1Char(',')),
              QStringLiteral("GENERAL,EMAIL,MAPI,POP3,IMAP4,SMTP,FORMAT,FORMAT_ANA,FORMAT_SER,FORMAT_COMB,FILE,GPS,DIAG,SQL,LOG"));
}

// How a file written elsewhere spells the settings, as the table has it:
// keys read under another spelling than they are written with, keys written
// but never read, a row never written, and the transports stored by name.
TEST(SettingsKeysTest, StoredSpellings)
{
    // QVariant lets text, booleans and transport names share one case table, with EXPECT_EQ
    // comparing the variants and the failure message printing the actual value as text.
    const struct {
        const char* what;
        QVariant actual;
        QVariant expected;
    } cases[] = {
        {"MAPI/MAPIProfile is read as", QString::fromLatin1(row(23).readAs), QStringLiteral("MapiProfile")},
        {"FILE/MultiHis is read as", QString::fromLatin1(row(61).readAs), QStringLiteral("MultiHIs")},
        {"GPS/WantResult is read", row(71).isRead(), false},
        {"SQL/Enabled is read", row(78).isRead(), false},
        {"row 64 (cbMergeRaw) is written", row(64).isWritten(), false},
        {"transport 0 is stored as", TransportNames()[0], UserText::kTransportMapi},
        {"transport 1 is stored as", TransportNames()[1], UserText::kTransportPop3},
        {"transport 2 is stored as", TransportNames()[2], UserText::kTransportImap4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what << " " << c.actual.toString().toStdString();
}

} // namespace
