/*
 * Gives each window test a fresh temporary base that the fake platform reports as its
 * application-data root, paths into the data folder under that base, and helpers to write, read
 * and word-check its settings file. A test fills the folder first and then calls start(), because
 * the window reads its settings while it is being built.
 */
#include "app/WindowFixture.h"

#include <QDir>
#include <QFile>

// A fatal failure here ends the test before any window is built on a base that does not exist.
void WindowTest::SetUp()
{
    ASSERT_TRUE(base.isValid());
    fake.appData.base = base.path();
}

// Ends with a slash so callers append a file name directly; it has to match the folder the window
// derives from the fake base.
QString WindowTest::dataPath() const { return base.path() + QStringLiteral("/Kestrane/Telvara/"); }

QString WindowTest::settingsPath() const { return dataPath() + QStringLiteral("Telvara.ini"); }

void WindowTest::makeDataFolder() { ASSERT_TRUE(QDir().mkpath(dataPath())); }

void WindowTest::writeSettings(const QByteArray& content)
{
    makeDataFolder();
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray WindowTest::readSettings() const
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString WindowTest::withReason(const QString& message, const char* reason) const
{
    // For example, kCannotReadSettings with "Too many levels of symbolic links" becomes that
    // message, a line break, then "Too many levels of symbolic links: " and settingsPath().
    return message + QLatin1Char('\n') + QLatin1String(reason) + QStringLiteral(": ") + settingsPath();
}

QByteArray WindowTest::fixture(const char* name)
{
    QFile file(QStringLiteral(TELVARA_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Assigning the unique_ptr destroys any window from an earlier start() before this one takes its
// place.
TMainFrm& WindowTest::start()
{
    window = std::make_unique<TMainFrm>(fake.platform());
    window->show();  // laid out, as the user sees it
    return *window;
}
