#pragma once

#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeServiceManager.h"
#include "platform/Platform.h"
#include "support/UserTexts.h"

// The folder conventions default to Windows', as the design values have them.
class FakeAppData : public IAppDataFolder {
public:
    std::optional<QString> base;
    QString outputFolder = QStringLiteral("C:\\TelvaraData\\TelvaraLogs");
    QString note = UserText::kNetworkFolderNote;
    bool perUserMode = false;
    bool installed = true;  // the administrators' group exists
    std::optional<QString> commonAppDataFolder() override { return base; }
    bool perUser() const override { return perUserMode; }
    bool groupExists(const QString&) const override { return installed; }
    QString defaultOutputFolder() const override { return outputFolder; }
    QString networkFolderNote() const override { return note; }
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

// Answers with `answer` (empty: cancelled) and `problem`, and counts the calls.
class FakeFolderChooser : public IFolderChooser {
public:
    std::optional<QString> answer;
    QString problem;
    int calls = 0;
    QString near;
    QString fallback;
    std::optional<ChosenFolder> chooseFolder(const QString& nearFolder, const QString& fallbackFolder) override
    {
        ++calls;
        near = nearFolder;
        fallback = fallbackFolder;
        if (!answer)
            return std::nullopt;
        return ChosenFolder{*answer, problem};
    }
};

// Records the addresses it is asked to open; `works` false: no browser.
class FakeWebBrowser : public IWebBrowser {
public:
    QList<QUrl> opened;
    bool works = true;
    bool open(const QUrl& address) override
    {
        opened << address;
        return works;
    }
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

// Reports the state it is told; records what it is asked. It says nothing
// of the service until a test gives it a state, so that the scripted service
// manager alone decides the buttons.
class FakeServiceMonitor : public IServiceMonitor {
public:
    ServiceState state;  // Unknown
    static ServiceState stopped()
    {
        ServiceState s = ServiceState::of(ServiceState::Kind::Stopped);
        s.enabled = false;
        return s;
    }
    QString watched;
    QList<bool> startWithSystem;
    void watch(const QString& serviceName) override
    {
        watched = serviceName;
        emit stateChanged(state);
    }
    void setStartWithSystem(bool enabled) override
    {
        startWithSystem << enabled;
        state.enabled = enabled;
        emit stateChanged(state);
    }
    // The service changes elsewhere.
    void set(const ServiceState& now)
    {
        state = now;
        emit stateChanged(state);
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
    FakeServiceMonitor serviceMonitor;

    Platform platform()
    {
        return Platform{appData,       boxes,      programFile,      serviceManager, userLocale,
                        folderChooser, webBrowser, connectionDialog, serviceMonitor};
    }
};
