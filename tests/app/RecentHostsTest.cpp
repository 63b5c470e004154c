#include "app/RecentHosts.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The recent servers come from a file the account may edit by hand: what
// could reach ssh as an option never comes back out.
TEST(RecentHostsTest, KeepsTheNewestFirstOnceAndDropsWhatCouldBeAnOption)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("recent.conf"));
    {
        QSettings stored(file, QSettings::IniFormat);
        stored.setValue(QStringLiteral("RecentHosts"),
                        QStringList{QStringLiteral("alice@old:2222"), QStringLiteral("-oProxyCommand=touch x"),
                                    QStringLiteral("two words"), QStringLiteral("ctl\x01"), QStringLiteral("old2"),
                                    QStringLiteral("alice@old:2222")});
    }
    RecentHosts recent(file);
    EXPECT_EQ(recent.hosts(), (QStringList{QStringLiteral("alice@old:2222"), QStringLiteral("old2")}));

    recent.remember(QStringLiteral("old2"));
    EXPECT_EQ(recent.hosts(), (QStringList{QStringLiteral("old2"), QStringLiteral("alice@old:2222")}));
    for (int i = 0; i < RecentHosts::Most + 3; ++i)
        recent.remember(QStringLiteral("server%1").arg(i));
    const QStringList kept = recent.hosts();
    ASSERT_EQ(kept.size(), RecentHosts::Most);
    EXPECT_EQ(kept.first(), QStringLiteral("server%1").arg(RecentHosts::Most + 2));
}

} // namespace
