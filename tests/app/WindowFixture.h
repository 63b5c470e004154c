#pragma once

#include "app/TMainFrm.h"
#include "fakes/FakePlatform.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A machine-wide data folder in a temporary base, fakes for the system, and
// the real window built on them.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;

    QString dataPath() const;
    QString settingsPath() const;
    void makeDataFolder();
    void writeSettings(const QByteArray& content);
    QByteArray readSettings() const;
    static QByteArray fixture(const char* name);
    // A settings message as the window shows it: its own words, then the
    // system's reason and the settings file on a second line.
    QString withReason(const QString& message, const char* reason) const;

    // Builds the window, which runs its start-up.
    TMainFrm& start();

    QTemporaryDir base;
    FakePlatform fake;
    std::unique_ptr<TMainFrm> window;  // destroyed before the fakes it uses
};
