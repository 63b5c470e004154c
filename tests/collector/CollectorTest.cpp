#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

namespace {

class CollectorTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QProcess collector;

    void TearDown() override
    {
        if (collector.state() != QProcess::NotRunning) {
            collector.kill();
            collector.waitForFinished();
        }
    }

    QString logPath() const { return dir.filePath(QStringLiteral("telvaralog.txt")); }
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void settings(const QByteArray& content)
    {
        QFile file(dir.filePath(QStringLiteral("Telvara.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void startAndWaitFor(const QString& text)
    {
        collector.start(QStringLiteral(COLLECTOR), {QStringLiteral("--data-dir"), dir.path()});
        ASSERT_TRUE(collector.waitForStarted(5000));
        QElapsedTimer waited;
        waited.start();
        while (!log().contains(text)) {
            ASSERT_LT(waited.elapsed(), 5000) << log().toStdString();
            QThread::msleep(10);
        }
    }
    void stop()
    {
        ::kill(pid_t(collector.processId()), SIGTERM);
        ASSERT_TRUE(collector.waitForFinished(5000)) << "SIGTERM was not honoured promptly";
        EXPECT_EQ(collector.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(collector.exitCode(), 0);
    }
};

TEST_F(CollectorTest, LogsItsSettingsAndStopsOnSigterm)
{
    settings("[EMAIL]\nUpdateInterval=5\nUpdateUnitIdx=0\nDeleteEmail=0\nTransport=IMAP4/SMTP\n[LOG]\nverbose=1\n");
    startAndWaitFor(QStringLiteral("collector started"));
    stop();
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "Telvara collector started: transport IMAP4/SMTP, mail checked every 5 Minutes, fetched mail left on the server")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  EMAIL/Transport = IMAP4/SMTP")));
    EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("Telvara collector stopped")));
}

TEST_F(CollectorTest, DefaultsWithoutASettingsFileAndNoDetailUnlessVerbose)
{
    startAndWaitFor(QStringLiteral("collector started"));
    stop();
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("not found; defaults used")));
    EXPECT_TRUE(text.contains(QStringLiteral("transport POP3/SMTP, mail checked every 1 Days, fetched mail deleted from the server")));
    EXPECT_FALSE(text.contains(QStringLiteral("EMAIL/")));
}

TEST_F(CollectorTest, KeepsWritingALogThatWasCleared)
{
    startAndWaitFor(QStringLiteral("collector started"));
    QFile cleared(logPath());
    ASSERT_TRUE(cleared.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cleared.write("12/12/2026 14:00:00>Log File Cleared\n");
    cleared.close();
    stop();
    const QStringList lines = log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("12/12/2026 14:00:00>Log File Cleared"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("Telvara collector stopped")));
}

} // namespace
