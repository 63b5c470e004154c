#pragma once

#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeServiceManager.h"
#include "platform/Platform.h"

class FakeAppData : public IAppDataFolder {
public:
    std::optional<QString> base;
    std::optional<QString> commonAppDataFolder() override { return base; }
};

class FakeProgramFile : public IProgramFile {
public:
    QString name = QStringLiteral("telvara-admin");
    QString version = QStringLiteral("1.2.3.4");
    QString fileName() const override { return name; }
    QString versionText() const override { return version; }
};

// A fixed locale with "/" and ":" as separators.
class FakeUserLocale : public IUserLocale {
public:
    FormatLocale locale = englishFormatLocale();
    FormatLocale formatLocale() const override { return locale; }
};

// Answers with `answer` (empty: cancelled) and counts the calls.
class FakeFolderChooser : public IFolderChooser {
public:
    std::optional<QString> answer;
    int calls = 0;
    std::optional<QString> chooseFolder() override
    {
        ++calls;
        return answer;
    }
};

// Records the addresses it is asked to open.
class FakeWebBrowser : public IWebBrowser {
public:
    QList<QUrl> opened;
    void open(const QUrl& address) override { opened << address; }
};

// Answers with `answer`, or with the string it was given when there is none
// (cancelled), and records what it was given.
class FakeConnectionDialog : public IConnectionDialog {
public:
    std::optional<QString> answer;
    QStringList given;
    QString edit(const QString& connectionString) override
    {
        given << connectionString;
        return answer.value_or(connectionString);
    }
};

struct FakePlatform {
    FakeAppData appData;
    FakeMessageBoxes boxes;
    FakeProgramFile programFile;
    FakeServiceManager serviceManager;
    FakeUserLocale userLocale;
    FakeFolderChooser folderChooser;
    FakeWebBrowser webBrowser;
    FakeConnectionDialog connectionDialog;

    Platform platform()
    {
        return Platform{appData, boxes, programFile, serviceManager, userLocale, folderChooser, webBrowser, connectionDialog};
    }
};
