// A save is all or nothing even when the program is killed in the middle of
// it: kill -9 at random moments while the window saves two whole
// configurations in turn, and the settings file is always exactly one of the
// two, never a mix; what a killed save left behind goes at the next save.
#include "app/TMainFrm.h"
#include "fakes/FakePlatform.h"
#include "formats/ui/TFilePage.h"
#include "mail/ui/TEmailPage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Path of this test executable, set in main; the test starts copies of itself as saver children
// through it.
QString gProgram;

// Two whole configurations: every value differs between them.
void apply(TMainFrm& w, char which)
{
    // The one-letter tag starts every value, so configurations A and B differ in each of these six
    // fields, and a file mixing them would hold some A values beside some B values.
    const QString tag = QString(QLatin1Char(which));
    w.TSEmail->ebPOP3Password->setText(tag + QStringLiteral("-pop3-password"));
    w.TSEmail->ebSMTPPassword->setText(tag + QStringLiteral("-smtp-password"));
    w.TSEmail->ebIMAP4Password->setText(tag + QStringLiteral("-imap4-password"));
    w.TSEmail->ebPOP3Server->setText(tag + QStringLiteral(".pop.example"));
    w.TSFile->ebRaw->setText(tag + QStringLiteral("-RAW-"));
    w.TSFile->ebSuffixComb->setText(tag + QStringLiteral(".comb"));
}

// The child: saves A (or B) once, or alternates for ever until killed.
int runSaver(const QString& base, const QString& mode)
{
    // The child builds a real window over a fake platform whose data base is the parent's
    // temporary folder, so it saves into the very file the parent reads.
    FakePlatform fake;
    fake.appData.base = base;
    TMainFrm window(fake.platform());
    for (long i = 0;; ++i) {
        // In loop mode even passes apply A and odd ones B (i=0 gives A, i=1 gives B), so a kill
        // lands while either is being written; otherwise the first character of mode picks the
        // configuration.
        const char which = mode == QLatin1String("loop") ? (i % 2 ? 'B' : 'A') : mode.at(0).toLatin1();
        apply(window, which);
        // Exit code 1 reports a failed save to runChild; in loop mode only the kill ends the
        // process.
        if (!window.SaveSettings())
            return 1;
        if (mode != QLatin1String("loop"))
            return 0;
    }
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, which the kill loop counts as lost.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SaveKillTest, KilledSavesLeaveOneWholeConfiguration)
{
    QTemporaryDir base;
    // The test lists this folder after each kill, so it is made before the first child runs.
    const QString folder = base.path() + QStringLiteral("/Kestrane/Telvara");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString settings = folder + QStringLiteral("/Telvara.ini");

    // Runs one child to the end, waiting up to 60 s, and returns its exit code; a timeout is
    // recorded as a failure but the code is still returned.
    auto runChild = [&](const QString& mode) {
        QProcess child;
        child.start(gProgram, {QStringLiteral("--saver"), base.path(), mode});
        EXPECT_TRUE(child.waitForFinished(60000));
        return child.exitCode();
    };
    // One clean save of each configuration gives the two reference files; they must differ, or the
    // mix check below could never fail.
    ASSERT_EQ(runChild(QStringLiteral("A")), 0);
    const QByteArray configA = contentOf(settings);
    ASSERT_EQ(runChild(QStringLiteral("B")), 0);
    const QByteArray configB = contentOf(settings);
    ASSERT_NE(configA, configB);

    // TELVARA_KILL_ROUNDS sets the round count only when it holds a positive integer; zero,
    // negative or unparsable values give 200.
    const int rounds = qEnvironmentVariableIntValue("TELVARA_KILL_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TELVARA_KILL_ROUNDS") : 200;
    int mixed = 0, lost = 0, killedDuringSave = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.start(gProgram, {QStringLiteral("--saver"), base.path(), QStringLiteral("loop")});
        ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString() << " in round " << round;
        // A random wait of 60 to 249 ms (the upper bound is exclusive) puts the kill at varying
        // points in the saving loop.
        QThread::msleep(QRandomGenerator::global()->bounded(60, 250));
        ::kill(pid_t(child.processId()), SIGKILL);
        // SIGKILL gives the child no chance to tidy up; the wait reaps it before the file is
        // inspected.
        child.waitForFinished(10000);
        const QByteArray now = contentOf(settings);
        if (now.isEmpty())
            ++lost;
        else if (now != configA && now != configB)
            ++mixed;
        // More than one file in the folder, hidden ones included, means a save was cut off and
        // left its file beside the settings file; this is counted, not failed.
        if (QDir(folder).entryList(QDir::Files | QDir::Hidden).size() > 1)
            ++killedDuringSave;
    }
    // A final clean save of A must remove whatever the killed saves left, so only the settings
    // file remains, holding exactly A.
    ASSERT_EQ(runChild(QStringLiteral("A")), 0);
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // left.size() - 1 is the number of leftovers beside the settings file.
    std::printf("kill -9 during saves: %d rounds, %d killed mid-save, %d mixed, %d lost, %d left over\n", rounds,
                killedDuringSave, mixed, lost, int(left.size()) - 1);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(left, QStringList{QStringLiteral("Telvara.ini")});
    EXPECT_EQ(contentOf(settings), configA);
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen lets the window run without a display, in the test and in every child; it is set
    // before QApplication, which reads it when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gProgram = QCoreApplication::applicationFilePath();
    // "--saver base mode" turns this run into a child that performs the saves and exits with their
    // result instead of running the tests.
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--saver"))
        return runSaver(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
