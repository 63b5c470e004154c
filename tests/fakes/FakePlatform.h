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

struct FakePlatform {
    FakeAppData appData;
    FakeMessageBoxes boxes;
    FakeProgramFile programFile;
    FakeServiceManager serviceManager;

    Platform platform() { return Platform{appData, boxes, programFile, serviceManager}; }
};
