/*
 * Checks two SystemdClient helpers without any bus. unitName must add .service to a name with no
 * suffix and keep a name ending in .service or .socket. SystemdUnitSnapshot::parse turns the
 * property map of one unit, and optionally a second map of its service's properties, into an
 * activity, an enabled flag, a not-found flag, a start time, a job id, and a result with exit
 * status.
 */
#include "platform/linux/SystemdClient.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemdClientTest, UnitNameOfAService)
{
    EXPECT_EQ(SystemdClient::unitName(QStringLiteral("MainFrm")), QStringLiteral("MainFrm.service"));
    EXPECT_EQ(SystemdClient::unitName(QStringLiteral("MainFrm.service")), QStringLiteral("MainFrm.service"));
    EXPECT_EQ(SystemdClient::unitName(QStringLiteral("MainFrm.socket")), QStringLiteral("MainFrm.socket"));
}

// Every state systemd names, and the ones it may add, read from one GetAll.
TEST(SystemdClientTest, SnapshotOfAUnit)
{
    using Activity = SystemdUnitSnapshot::Activity;
    // One row per combination of LoadState, ActiveState and UnitFileState, with the snapshot
    // fields it must give; enabled is nullopt when the file state is neither enabled nor disabled,
    // as for static, masked, linked or empty.
    const struct {
        const char* load;
        const char* active;
        const char* file;
        bool notFound;
        Activity activity;
        std::optional<bool> enabled;
    } cases[] = {
        {"loaded", "active", "enabled", false, Activity::Running, true},
        {"loaded", "reloading", "enabled-runtime", false, Activity::Running, true},
        {"loaded", "activating", "disabled", false, Activity::Starting, false},
        {"loaded", "deactivating", "static", false, Activity::Stopping, std::nullopt},
        {"loaded", "failed", "masked", false, Activity::Failed, std::nullopt},
        {"loaded", "inactive", "linked", false, Activity::Stopped, std::nullopt},
        {"loaded", "maintenance", "", false, Activity::Stopped, std::nullopt},
        {"not-found", "inactive", "", true, Activity::Stopped, std::nullopt},
    };
    for (const auto& c : cases) {
        // No Job property is given, so jobId must come back as 0; the timestamp is passed as
        // qulonglong and must reach activeSinceUsec unchanged.
        const QVariantMap unit = {{QStringLiteral("LoadState"), QLatin1String(c.load)},
                                  {QStringLiteral("ActiveState"), QLatin1String(c.active)},
                                  {QStringLiteral("UnitFileState"), QLatin1String(c.file)},
                                  {QStringLiteral("ActiveEnterTimestamp"), qulonglong(1700000000000000)}};
        const auto snap = SystemdUnitSnapshot::parse(unit);
        EXPECT_EQ(snap.notFound, c.notFound) << c.load;
        EXPECT_EQ(snap.activity, c.activity) << c.active;
        EXPECT_EQ(snap.enabled, c.enabled) << c.file;
        EXPECT_EQ(snap.activeSinceUsec, 1700000000000000u);
        EXPECT_EQ(snap.jobId, 0u);
    }

    // The second map holds the service's own properties, Result and ExecMainStatus, which parse
    // reads into result and exitStatus.
    const auto failed = SystemdUnitSnapshot::parse({{QStringLiteral("ActiveState"), QStringLiteral("failed")}},
                                                   {{QStringLiteral("Result"), QStringLiteral("exit-code")},
                                                    {QStringLiteral("ExecMainStatus"), 3}});
    EXPECT_EQ(failed.result, QStringLiteral("exit-code"));
    EXPECT_EQ(failed.exitStatus, 3);
}

} // namespace
