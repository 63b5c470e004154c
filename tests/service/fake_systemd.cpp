// A scripted stand-in for systemd's D-Bus API, serving one unit on a private
// bus: enough of org.freedesktop.systemd1 for the window's service manager
// (LoadUnit, StartUnit, StopUnit, the unit's and the job's properties), and
// the package's helper in front of it (org.kestrane.Telvara1: Start, Stop,
// SetStartWithSystem), whose authorisation the script decides.
//
// fake-systemd --address ADDR --unit NAME [--load loaded|not-found|masked]
//   [--state inactive|active] [--start ok|fail|deny|interactive|hang]
//   [--stop ok|deny] [--queued N] [--pending N] [--timeout-usec N]
//   [--silent yes]: owns its name but never answers
//   [--unit-file enabled|disabled|static] [--enable ok|deny]
// It also takes, on its root path, TestSetState(s active_state, s result,
// i status): the unit changes "elsewhere", and PropertiesChanged is sent; and
// TestSetUnitFile(b present): the unit file is removed or put back, which the
// manager, like systemd, takes up at its next Reload.
// What it sends is what systemd sends: PropertiesChanged for the unit's state,
// UnitFilesChanged (and no property change) when unit files are enabled or
// disabled, Reloading(true) and Reloading(false) around a reload. A job that
// nothing holds back (no --queued, --pending or hang) ends by itself, as a
// start or stop asked for by another program does.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>
#include <cstdio>

// The pair carried as the unit's Job property. Its defaults, id 0 and path "/", are what GetAll
// sends while m_jobType is empty.
struct JobRef {
    uint id = 0;
    QDBusObjectPath path{QStringLiteral("/")};
};
// Lets a JobRef go into QVariant::fromValue in GetAll; main must also call qDBusRegisterMetaType
// before the first reply that carries one.
Q_DECLARE_METATYPE(JobRef)

QDBusArgument& operator<<(QDBusArgument& out, const JobRef& job)
{
    // Marshalled as a D-Bus structure of a uint and an object path; the field order must match the
    // one in operator>>.
    out.beginStructure();
    out << job.id << job.path;
    out.endStructure();
    return out;
}

// qDBusRegisterMetaType needs both operators, although the fake only ever sends JobRef.
const QDBusArgument& operator>>(const QDBusArgument& in, JobRef& job)
{
    in.beginStructure();
    in >> job.id >> job.path;
    in.endStructure();
    return in;
}

namespace {

// Registered with SubPath in main, so the unit and job object paths below it reach the same
// handleMessage.
const QString kRoot = QStringLiteral("/org/freedesktop/systemd1");
// Registered without SubPath, so only this exact path reaches the helper branch.
const QString kHelperPath = QStringLiteral("/org/kestrane/Telvara1");

// The parsed command line, fixed once built. The changing state lives in FakeSystemd's fields, and
// reload reads the original load state back from here.
struct Script {
    QString unit, load, state, start, stop, unitFile, enable;
    bool silent = false;
    int queued = 0, pending = 0;
    // Returned for any Get of a property whose name starts with "Timeout".
    qulonglong timeoutUsec = 90000000;
};

// Builds the unit's object-path element. ASCII letters and digits are kept, and every other
// character becomes "_" plus at least two lowercase hex digits. For example, "a-b.service" gives
// "a_2db_2eservice", and "_" itself becomes "_5f".
QString escape(const QString& name)
{
    QString out;
    for (const QChar c : name)
        out += c.isLetterOrNumber() && c.unicode() < 128 ? QString(c) : QStringLiteral("_%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return out;
}

// One virtual object serves both the manager paths and the helper path. Its fields describe a
// single unit and at most one current job.
class FakeSystemd : public QDBusVirtualObject {
public:
    // The load state, active state and unit-file state start from the script, then change through
    // calls and test methods.
    FakeSystemd(Script script, QDBusConnection bus)
        : m_script(std::move(script)), m_bus(std::move(bus)), m_load(m_script.load), m_activeState(m_script.state),
          m_unitFile(m_script.unitFile)
    {
    }

    // Introspection gives an empty answer, so clients must call members by name.
    QString introspect(const QString&) const override { return {}; }

    // Dispatch goes by path, then member. Every branch returns true after sending its own reply or
    // error, so Qt never answers for it. Anything unmatched ends as UnknownMethod.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override
    {
        const QString path = m.path();
        const QString member = m.member();
        const QVariantList args = m.arguments();
        // With --silent every message is taken and none is answered, so callers see only their
        // call timeouts.
        if (m_script.silent)
            return true;  // taken, never answered
        // Both helpers send and return true, so a branch can end in a single return.
        auto reply = [&](const QVariantList& values) { bus.send(m.createReply(values)); return true; };
        auto error = [&](const char* name, const QString& text) {
            bus.send(m.createErrorReply(QLatin1String(name), text));
            return true;
        };

        // The package's helper in front of this manager: its one unit, job mode
        // "replace"; the script's deny and interactive stand for polkit's answer.
        if (path == kHelperPath) {
            // Helper calls ignore their arguments and always act on the script's unit.
            if (member == QLatin1String("Start") || member == QLatin1String("Stop"))
                return unitJob(m, bus, member == QLatin1String("Start"), m_script.unit);
            // On refusal unitFiles has already sent the error, so no reload follows. On success
            // the Reloading signals come after the reply.
            if (member == QLatin1String("SetStartWithSystem")) {
                if (!unitFiles(m, bus, args.value(0).toBool()))
                    return true;
                reload();
                return true;
            }
            return error("org.freedesktop.DBus.Error.UnknownMethod", member);
        }
        // Signals are sent whether or not a client has subscribed.
        if (path == kRoot && member == QLatin1String("Subscribe"))
            return reply({});
        // The reply goes out before the Reloading pair, so the caller has its answer first.
        if (path == kRoot && member == QLatin1String("Reload")) {
            reply({});
            reload();
            return true;
        }
        // Only presence is recorded; m_load follows it at the next reload, and only if the unit is
        // then inactive or failed.
        if (path == kRoot && member == QLatin1String("TestSetUnitFile")) {
            m_unitFilePresent = args.value(0).toBool();
            return reply({});
        }
        // Clearing the job first stops step and a pending finishByItself from moving the state
        // afterwards. PropertiesChanged is sent only if the new state differs from the current
        // one.
        if (path == kRoot && member == QLatin1String("TestSetState")) {
            m_jobType.clear();
            m_result = args.value(1).toString();
            m_status = args.value(2).toInt();
            setActiveState(args.value(0).toString());
            return reply({});
        }
        // The reply or error is sent inside unitFiles; unlike the helper path, no reload follows
        // here.
        if (path == kRoot && (member == QLatin1String("EnableUnitFiles") || member == QLatin1String("DisableUnitFiles"))) {
            unitFiles(m, bus, member == QLatin1String("EnableUnitFiles"));
            return true;
        }
        // Any name gets a path, even an unknown one; whether the unit exists shows only in its
        // LoadState.
        if (path == kRoot && member == QLatin1String("LoadUnit"))
            return reply({QVariant::fromValue(QDBusObjectPath(unitPath(args.value(0).toString())))});
        // The unit name is the first argument; the job-mode argument is not read.
        if (path == kRoot && (member == QLatin1String("StartUnit") || member == QLatin1String("StopUnit")))
            return unitJob(m, bus, member == QLatin1String("StartUnit"), args.value(0).toString());
        // This must come before the next branch, which takes GetAll for any interface. Result
        // reads "success" until TestSetState supplies one.
        if (path == unitPath(m_script.unit) && member == QLatin1String("GetAll")
            && args.value(0).toString() == QLatin1String("org.freedesktop.systemd1.Service")) {
            return reply({QVariantMap{{QStringLiteral("Result"), m_result.isEmpty() ? QStringLiteral("success") : m_result},
                                      {QStringLiteral("ExecMainStatus"), m_status},
                                      {QStringLiteral("MainPID"), 0u}}});
        }
        // Each such read first moves the job on by one step, so the reply already shows the state
        // after that step. Job is (0, "/") when there is no job.
        if (path == unitPath(m_script.unit) && member == QLatin1String("GetAll")) {
            step();
            JobRef job;
            if (!m_jobType.isEmpty())
                job = {m_jobId, QDBusObjectPath(jobPath())};
            QVariantMap props{{QStringLiteral("Id"), m_script.unit},
                              {QStringLiteral("LoadState"), m_load},
                              {QStringLiteral("ActiveState"), m_activeState},
                              {QStringLiteral("SubState"), m_activeState == QLatin1String("active") ? QStringLiteral("running") : QStringLiteral("dead")},
                              {QStringLiteral("Job"), QVariant::fromValue(job)},
                              {QStringLiteral("UnitFileState"), m_unitFile},
                              {QStringLiteral("ActiveEnterTimestamp"), QVariant::fromValue(qulonglong(1765540800000000ULL))}};
            return reply({props});
        }
        // Gets work on any unit path. LoadState is the current load for the script's unit and
        // "not-found" for any other; every Timeout* name gives the script's timeout.
        if (path.startsWith(kRoot + QStringLiteral("/unit/")) && member == QLatin1String("Get")) {
            const QString property = args.value(1).toString();
            QVariant value;
            if (property == QLatin1String("LoadState"))
                value = path == unitPath(m_script.unit) ? m_load : QStringLiteral("not-found");
            else if (property.startsWith(QLatin1String("Timeout")))
                value = QVariant::fromValue(m_script.timeoutUsec);
            else
                return error("org.freedesktop.DBus.Error.UnknownProperty", property);
            return reply({QVariant::fromValue(QDBusVariant(value))});
        }
        // Only the current job's path answers, and only while the job runs; whatever property is
        // asked for, the answer is the job type.
        if (path.startsWith(kRoot + QStringLiteral("/job/")) && member == QLatin1String("Get")) {
            if (m_jobType.isEmpty() || path != jobPath())
                return error("org.freedesktop.DBus.Error.UnknownObject", QStringLiteral("Unknown object."));
            return reply({QVariant::fromValue(QDBusVariant(m_jobType))});
        }
        return error("org.freedesktop.DBus.Error.UnknownMethod", member);
    }

private:
    // Checks run in order: unknown or not-found unit, masked, then the script's answer. A new job
    // replaces the old one, and the bumped id makes any timer left from the old job do nothing.
    bool unitJob(const QDBusMessage& m, const QDBusConnection& bus, bool starting, const QString& name)
    {
        auto error = [&](const char* errorName, const QString& text) {
            bus.send(m.createErrorReply(QLatin1String(errorName), text));
            return true;
        };
        // Any name other than the script's unit is treated as not found.
        if (name != m_script.unit || m_load == QLatin1String("not-found"))
            return error("org.freedesktop.systemd1.NoSuchUnit", QStringLiteral("Unit %1 not found.").arg(name));
        if (m_load == QLatin1String("masked"))
            return error("org.freedesktop.systemd1.UnitMasked", QStringLiteral("Unit %1 is masked.").arg(name));
        // "hang" and "fail" only affect starts; a stop always ends inactive.
        const QString how = starting ? m_script.start : m_script.stop;
        if (how == QLatin1String("deny"))
            return error("org.freedesktop.DBus.Error.AccessDenied", QStringLiteral("Permission denied"));
        if (how == QLatin1String("interactive"))
            return error("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                         QStringLiteral("Interactive authentication required."));
        // m_jobId starts at 0, so the first job is /job/1.
        ++m_jobId;
        m_jobType = starting ? QStringLiteral("start") : QStringLiteral("stop");
        m_queued = m_script.queued;
        m_pending = m_script.pending;
        m_hang = starting && how == QLatin1String("hang");
        // The state that step or finishByItself ends in; it is "failed" only for a start scripted
        // to fail.
        m_final = starting ? (how == QLatin1String("fail") ? QStringLiteral("failed") : QStringLiteral("active"))
                           : QStringLiteral("inactive");
        bus.send(m.createReply({QVariant::fromValue(QDBusObjectPath(jobPath()))}));
        // Only a job with no queue, pending steps or hang ends by itself, 20 ms later. The
        // captured id lets a later job make this timer stale.
        if (m_queued == 0 && m_pending == 0 && !m_hang)
            QTimer::singleShot(20, [this, job = m_jobId] { finishByItself(job); });
        return true;
    }

    // Enabling or disabling: the answer, then what systemd announces. False when refused.
    bool unitFiles(const QDBusMessage& m, const QDBusConnection& bus, bool enable)
    {
        // --enable deny refuses both enabling and disabling; any other value, including none,
        // allows both.
        if (m_script.enable == QLatin1String("deny")) {
            bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Access denied")));
            return false;
        }
        // After any change this is "enabled" or "disabled", even if the script began with
        // "static".
        m_unitFile = enable ? QStringLiteral("enabled") : QStringLiteral("disabled");
        bus.send(m.createReply(QVariantList{}));  // the changes made are of no interest to the window
        // No PropertiesChanged for UnitFileState follows, so clients must read it again.
        managerSignal(QStringLiteral("UnitFilesChanged"), {});
        return true;
    }

    // The load state is worked out again only while the unit is inactive or failed; otherwise it
    // stays as it was.
    void reload()
    {
        managerSignal(QStringLiteral("Reloading"), {true});
        if (m_activeState == QLatin1String("inactive") || m_activeState == QLatin1String("failed"))
            m_load = m_unitFilePresent ? m_script.load : QStringLiteral("not-found");
        managerSignal(QStringLiteral("Reloading"), {false});
    }

    QString unitPath(const QString& name) const { return kRoot + QStringLiteral("/unit/") + escape(name); }
    // Built from the current id, so this only ever names the latest job.
    QString jobPath() const { return kRoot + QStringLiteral("/job/%1").arg(m_jobId); }

    // Each read moves a job on: queued, then pending, then done.
    void step()
    {
        if (m_jobType.isEmpty())
            return;
        if (m_queued > 0) {
            --m_queued;
            return;
        }
        if (m_hang || m_pending > 0) {
            --m_pending;
            setActiveState(m_jobType == QLatin1String("start") ? QStringLiteral("activating") : QStringLiteral("deactivating"));
            return;
        }
        m_jobType.clear();
        setActiveState(m_final);
    }

    // A job that ran its course with nobody looking: through its transitional
    // state to the end, as systemd's subscribers see it.
    void finishByItself(uint job)
    {
        if (job != m_jobId || m_jobType.isEmpty())
            return;
        const bool starting = m_jobType == QLatin1String("start");
        m_jobType.clear();
        setActiveState(starting ? QStringLiteral("activating") : QStringLiteral("deactivating"));
        setActiveState(m_final);
    }

    // Sent on the stored connection from kRoot with the systemd Manager interface.
    void managerSignal(const QString& name, const QVariantList& args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kRoot, QStringLiteral("org.freedesktop.systemd1.Manager"), name);
        signal.setArguments(args);
        m_bus.send(signal);
    }

    // An unchanged state sends nothing, so repeated steps and test calls add no duplicate signals.
    void setActiveState(const QString& state)
    {
        if (state == m_activeState)
            return;
        m_activeState = state;
        changed();
    }

    // What systemd sends its subscribers when a unit changes.
    void changed()
    {
        QDBusMessage signal = QDBusMessage::createSignal(unitPath(m_script.unit), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal.setArguments({QStringLiteral("org.freedesktop.systemd1.Unit"),
                             QVariantMap{{QStringLiteral("ActiveState"), m_activeState}}, QStringList()});
        m_bus.send(signal);
    }

    Script m_script;
    QDBusConnection m_bus;
    QString m_load;
    // Written only by TestSetUnitFile and read only by reload.
    bool m_unitFilePresent = true;
    QString m_activeState;
    QString m_unitFile;
    // Result and ExecMainStatus for the Service GetAll; they are set only by TestSetState.
    QString m_result;
    int m_status = 0;
    // Empty means no job; otherwise "start" or "stop".
    QString m_jobType;
    QString m_final;
    uint m_jobId = 0;
    // Reads of the unit still to pass before the job turns transitional.
    int m_queued = 0;
    // Reads to spend in the transitional state before the job ends.
    int m_pending = 0;
    bool m_hang = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Must come before any reply holding a JobRef is marshalled.
    qDBusRegisterMetaType<JobRef>();
    QCommandLineParser parser;
    const QStringList options = {"address", "unit", "load", "state", "start", "stop", "queued", "pending", "timeout-usec", "silent", "unit-file", "enable"};
    // Every option takes a value, --silent included, but for --silent only its presence counts.
    for (const QString& name : options)
        parser.addOption(QCommandLineOption(name, name, name));
    parser.process(app);

    Script script;
    script.unit = parser.value(QStringLiteral("unit"));
    script.load = parser.isSet(QStringLiteral("load")) ? parser.value(QStringLiteral("load")) : QStringLiteral("loaded");
    script.state = parser.isSet(QStringLiteral("state")) ? parser.value(QStringLiteral("state")) : QStringLiteral("inactive");
    script.start = parser.isSet(QStringLiteral("start")) ? parser.value(QStringLiteral("start")) : QStringLiteral("ok");
    script.stop = parser.isSet(QStringLiteral("stop")) ? parser.value(QStringLiteral("stop")) : QStringLiteral("ok");
    script.silent = parser.isSet(QStringLiteral("silent"));
    script.unitFile = parser.isSet(QStringLiteral("unit-file")) ? parser.value(QStringLiteral("unit-file")) : QStringLiteral("disabled");
    // Left empty when not given; only "deny" changes behaviour.
    script.enable = parser.value(QStringLiteral("enable"));
    // An empty or non-numeric value converts to 0, which means no queue and no pending steps.
    script.queued = parser.value(QStringLiteral("queued")).toInt();
    script.pending = parser.value(QStringLiteral("pending")).toInt();
    if (parser.isSet(QStringLiteral("timeout-usec")))
        script.timeoutUsec = parser.value(QStringLiteral("timeout-usec")).toULongLong();

    // A private connection named "fake" to the given address.
    QDBusConnection bus = QDBusConnection::connectToBus(parser.value(QStringLiteral("address")), QStringLiteral("fake"));
    FakeSystemd systemd(script, bus);
    // If either path or either name cannot be registered, the program prints the bus error and
    // exits with status 1.
    if (!bus.registerVirtualObject(kRoot, &systemd, QDBusConnection::SubPath)
        || !bus.registerVirtualObject(kHelperPath, &systemd)
        || !bus.registerService(QStringLiteral("org.kestrane.Telvara1"))
        || !bus.registerService(QStringLiteral("org.freedesktop.systemd1"))) {
        std::fprintf(stderr, "fake-systemd: cannot serve: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // The event loop delivers messages and runs the timers that end jobs.
    return app.exec();
}
