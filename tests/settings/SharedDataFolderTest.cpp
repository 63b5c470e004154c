#include "settings/SharedDataFolder.h"

#include "fakes/FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kNoBase = QStringLiteral(
    "Failed to find the windows shared data path. Please check system access rights and restart application.");

class SharedDataFolderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakePlatform fake;
    MessageBoxes boxes{fake.boxes, QStringLiteral("Telvara")};
    SharedDataFolder folder{fake.appData, boxes};
    QString dataPath = QStringLiteral("stale");

    void SetUp() override { fake.appData.base = dir.path(); }
    QString company() const { return dir.path() + QStringLiteral("/Kestrane/"); }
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
    QFile blocker(company() + QStringLiteral("Telvara"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    fake.boxes.expect(QStringLiteral("Failed to create 'product folder' in 'all users' folder, using ") + product());
    EXPECT_FALSE(folder.find(dataPath));
    EXPECT_FALSE(folder.create(dataPath));
    EXPECT_TRUE(dataPath.isEmpty());
    EXPECT_EQ(fake.boxes.shown().at(0).title, QStringLiteral("Error"));
}

TEST_F(SharedDataFolderTest, CompanyFolderThatCannotBeCreated)
{
    fake.appData.base = dir.path() + QStringLiteral("/missing-base");
    const QString path = *fake.appData.base + QStringLiteral("/Kestrane/");
    fake.boxes.expect(QStringLiteral("Failed to create company folder in the 'all users' folder, using ") + path);
    EXPECT_FALSE(folder.create(dataPath));
    EXPECT_TRUE(dataPath.isEmpty());
}

TEST_F(SharedDataFolderTest, NoBaseFolder)
{
    fake.appData.base.reset();
    fake.boxes.expect(kNoBase);
    fake.boxes.expect(kNoBase);
    EXPECT_FALSE(folder.find(dataPath));
    EXPECT_TRUE(dataPath.isEmpty());
    EXPECT_FALSE(folder.create(dataPath));
    EXPECT_TRUE(dataPath.isEmpty());
    // find reports an error; create a plain box titled with the application's title.
    EXPECT_EQ(fake.boxes.shown().at(0).icon, BoxIcon::Error);
    EXPECT_EQ(fake.boxes.shown().at(0).title, QStringLiteral("Error"));
    EXPECT_EQ(fake.boxes.shown().at(1).icon, BoxIcon::None);
    EXPECT_EQ(fake.boxes.shown().at(1).title, QStringLiteral("Telvara"));
}

} // namespace
