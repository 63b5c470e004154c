/*
 * Checks that the program's title comes from its file name and that the version record is read
 * from an ELF file, with an empty result for a text file, a missing file, an ELF file without the
 * record and a file cut short.
 */
#include "platform/linux/ElfVersion.h"
#include "platform/ProgramFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ProgramFileTest, ApplicationTitleFromTheFileName)
{
    // A name all in lower case stays as it is; any other becomes its first letter upper and the
    // rest lower. Everything from the first dot on is dropped, so "a.b.c" gives "a", and an empty
    // name gives an empty title.
    const std::pair<const char*, const char*> cases[] = {
        {"TELVARA.EXE", "Telvara"}, {"Telvara.exe", "Telvara"}, {"telvara-admin", "telvara-admin"},
        {"TelVara-Admin", "Telvara-admin"}, {"a.b.c", "a"}, {"", ""},
    };
    for (const auto& [file, title] : cases)
        EXPECT_EQ(applicationTitleFor(QLatin1String(file)), QLatin1String(title)) << file;
}

TEST(ProgramFileTest, VersionFromTheProgramFile)
{
    // This test program carries the record 6.0.0.1.
    EXPECT_EQ(readElfVersionText(QStringLiteral("/proc/self/exe")), QStringLiteral("6.0.0.1"));

    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no version here");
    f.close();
    EXPECT_EQ(readElfVersionText(text), QString());
    EXPECT_EQ(readElfVersionText(dir.filePath(QStringLiteral("missing"))), QString());
    EXPECT_EQ(readElfVersionText(QStringLiteral("/bin/sh")), QString());  // an ELF file without the record

    QFile self(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath(QStringLiteral("cut"));
    QFile truncated(cut);
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // The first 4096 bytes keep the start of this ELF file but cut the rest off, so the reader
    // must give up with an empty result rather than read past the end.
    truncated.write(self.read(4096));
    truncated.close();
    EXPECT_EQ(readElfVersionText(cut), QString());
}

} // namespace
