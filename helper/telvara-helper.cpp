// telvara-helper: the collector service's verbs for its administrators.
//
// Started by D-Bus on demand as root, it offers exactly these methods on the
// system bus, as org.kestrane.Telvara1 at /org/kestrane/Telvara1:
//
//   Start() -> o, Stop() -> o, Restart() -> o   (systemd's job, mode "replace")
//   SetStartWithSystem(b enabled)              (the unit file only, then a reload)
//
// Each call is authorised by polkit for the caller's bus name with the
// package's own actions (org.kestrane.telvara.service-control and
// org.kestrane.telvara.service-autostart); only then does it ask systemd. It
// takes no unit name, no path and no mode from its caller, so a member of the
// administrators' group can do to MainFrm.service what these verbs say and
// nothing else. It leaves when it has been idle for a while.
#include "platform/linux/HelperNames.h"
#include "service/ServiceContract.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kName = TelvaraHelper::BusName;
const char* const kPath = TelvaraHelper::ObjectPath;
const char* const kInterface = TelvaraHelper::Interface;
// The helper exits after 30 seconds with no request in progress.
constexpr uint64_t kIdleExitUsec = 30ULL * 1000000;
// Each call to systemd, the reload after a unit file change included, gets 25 seconds.
constexpr uint64_t kCallTimeoutUsec = 25ULL * 1000000;
// An administrator may take a while to type a password into polkit's dialog.
constexpr uint64_t kAuthorisationTimeoutUsec = 120ULL * 1000000;

// The process's one shared state: both connections, the event loop, its idle timer and the count
// of requests not yet answered.
struct Helper {
    sd_bus* bus = nullptr;         // where it serves and asks polkit
    // Without --manager-address this is a second reference to bus, so the two closes at exit stay
    // balanced.
    sd_bus* manager = nullptr;     // where systemd is (the same bus, but in tests)
    sd_event* event = nullptr;
    sd_event_source* idle = nullptr;
    // Raised by each Request's constructor and lowered by its destructor; onIdle exits only when
    // it is zero.
    unsigned pending = 0;
};

Helper g_helper;

// Rearms the one-shot idle timer for 30 seconds after the loop's current time, so the helper
// leaves 30 seconds after its last answer.
void restartIdleTimer()
{
    uint64_t now = 0;
    sd_event_now(g_helper.event, CLOCK_MONOTONIC, &now);
    sd_event_source_set_time(g_helper.idle, now + kIdleExitUsec);
    sd_event_source_set_enabled(g_helper.idle, SD_EVENT_ONESHOT);
}

// A request still waiting, such as one held at polkit's dialog for up to 120 seconds, pushes the
// exit back instead of being dropped.
int onIdle(sd_event_source*, uint64_t, void*)
{
    if (g_helper.pending > 0) {
        restartIdleTimer();
        return 0;
    }
    return sd_event_exit(g_helper.event, 0);
}

// One call in progress: the caller's message, kept until it is answered.
struct Request {
    // The reference taken in the constructor keeps the message alive; every path through the
    // callbacks ends in exactly one reply and one delete.
    sd_bus_message* call = nullptr;
    enum class Verb { Start, Stop, Restart, Enable, Disable } verb;
    sd_bus_slot* slot = nullptr;
    // Set once the unit file change has succeeded and Reload has been sent, so the next systemd
    // reply is taken as the reload's.
    bool reloaded = false;

    Request(sd_bus_message* m, Verb v) : call(sd_bus_message_ref(m)), verb(v) { ++g_helper.pending; }
    // Releases the slot and the message, lowers the pending count and restarts the idle countdown.
    ~Request()
    {
        sd_bus_slot_unref(slot);
        sd_bus_message_unref(call);
        --g_helper.pending;
        restartIdleTimer();
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
};

// Sends the error as the call's reply and deletes the request; the caller must not touch it
// afterwards.
void replyError(Request* request, const sd_bus_error* error)
{
    sd_bus_reply_method_error(request->call, error);
    delete request;
}

void replyError(Request* request, const char* name, const char* message)
{
    // The error only points at name and message, which are literals or strerror's text, used
    // before this returns.
    sd_bus_error error = SD_BUS_ERROR_MAKE_CONST(name, message);
    replyError(request, &error);
}

void callManager(Request* request, const char* method);

// systemd's answer, passed on as it came. Enabling and disabling change the
// unit file; systemd takes that up at a reload, as after systemctl enable.
int onManagerReply(sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    auto* request = static_cast<Request*>(userdata);
    // The slot is released and cleared first, because callManager stores the Reload call's slot in
    // the same field.
    sd_bus_slot_unref(request->slot);
    request->slot = nullptr;
    // A systemd error reaches the caller under its own name and message.
    if (sd_bus_message_is_method_error(reply, nullptr)) {
        replyError(request, sd_bus_message_get_error(reply));
        return 0;
    }
    const bool unitFile = request->verb == Request::Verb::Enable || request->verb == Request::Verb::Disable;
    // For SetStartWithSystem(true): EnableUnitFiles replies with reloaded false, so Reload is
    // sent; its reply finds reloaded true and the caller gets an empty return. The EnableUnitFiles
    // reply's content is never read.
    if (unitFile && !request->reloaded) {
        request->reloaded = true;
        callManager(request, "Reload");
        return 0;
    }
    if (unitFile) {
        sd_bus_reply_method_return(request->call, "");
        delete request;
        return 0;
    }
    const char* job = nullptr;
    // Start, Stop and Restart return the job's object path, appended to the answer while reply is
    // still held.
    if (sd_bus_message_read(reply, "o", &job) < 0) {
        replyError(request, SD_BUS_ERROR_FAILED, "systemd gave no job");
        return 0;
    }
    sd_bus_reply_method_return(request->call, "o", job);
    delete request;
    return 0;
}

void callManager(Request* request, const char* method)
{
    // The unit is fixed by the service contract; nothing from the caller reaches these arguments.
    const char* unit = ServiceContract::SystemdUnit;
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(g_helper.manager, &call, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                           "org.freedesktop.systemd1.Manager", method);
    // The unit file calls take a one-element array of names, Reload takes no arguments, and the
    // unit verbs take the unit and the job mode.
    if (r >= 0 && std::strcmp(method, "EnableUnitFiles") == 0)
        r = sd_bus_message_append(call, "asbb", 1, unit, 0, 0);  // not runtime, not forced
    else if (r >= 0 && std::strcmp(method, "DisableUnitFiles") == 0)
        r = sd_bus_message_append(call, "asb", 1, unit, 0);
    else if (r >= 0 && std::strcmp(method, "Reload") != 0)
        r = sd_bus_message_append(call, "ss", unit, "replace");  // never any other mode
    if (r >= 0)
        r = sd_bus_call_async(g_helper.manager, &request->slot, call, onManagerReply, request, kCallTimeoutUsec);
    sd_bus_message_unref(call);
    // On failure the request is answered and deleted here, so every caller returns straight after
    // callManager.
    if (r < 0)
        replyError(request, SD_BUS_ERROR_FAILED, std::strerror(-r));
}

void askManager(Request* request)
{
    switch (request->verb) {
    case Request::Verb::Start: callManager(request, "StartUnit"); break;
    case Request::Verb::Stop: callManager(request, "StopUnit"); break;
    case Request::Verb::Restart: callManager(request, "RestartUnit"); break;
    case Request::Verb::Enable: callManager(request, "EnableUnitFiles"); break;
    case Request::Verb::Disable: callManager(request, "DisableUnitFiles"); break;
    }
}

// polkit's answer: (is_authorized, is_challenge, details).
int onAuthorisation(sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    auto* request = static_cast<Request*>(userdata);
    sd_bus_slot_unref(request->slot);
    request->slot = nullptr;
    // Any polkit error, a timeout included, is answered as access denied rather than passed on.
    if (sd_bus_message_is_method_error(reply, nullptr)) {
        replyError(request, SD_BUS_ERROR_ACCESS_DENIED, "polkit could not be asked");
        return 0;
    }
    int authorized = 0, challenge = 0;
    // Only the result's two booleans are read; the details dictionary is left unread.
    if (sd_bus_message_enter_container(reply, 'r', "bba{ss}") < 0 ||
        sd_bus_message_read(reply, "bb", &authorized, &challenge) < 0) {
        replyError(request, SD_BUS_ERROR_ACCESS_DENIED, "polkit gave no answer");
        return 0;
    }
    if (authorized) {
        askManager(request);
        return 0;
    }
    // A challenge means polkit would allow it after authentication: a caller that did not allow
    // interactive authorisation is told so and may retry with it, and any other is denied.
    if (challenge && !sd_bus_message_get_allow_interactive_authorization(request->call))
        replyError(request, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED, "Interactive authentication required.");
    else
        replyError(request, SD_BUS_ERROR_ACCESS_DENIED, "Access denied");
    return 0;
}

// Asks polkit whether the caller, as its bus name, may do what it asks.
int authorise(sd_bus_message* m, Request::Verb verb)
{
    // The request takes its reference on the call before anything can fail, so each error below
    // still answers the caller.
    auto* request = new Request(m, verb);
    const bool autostart = verb == Request::Verb::Enable || verb == Request::Verb::Disable;
    const char* action = autostart ? "org.kestrane.telvara.service-autostart" : "org.kestrane.telvara.service-control";
    // Flag 1 lets polkit show its authentication dialog, set only when the caller marked its call
    // as allowing that.
    const uint32_t flags = sd_bus_message_get_allow_interactive_authorization(m) ? 1 : 0;
    sd_bus_message* check = nullptr;
    int r = sd_bus_message_new_method_call(g_helper.bus, &check, "org.freedesktop.PolicyKit1",
                                           "/org/freedesktop/PolicyKit1/Authority",
                                           "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization");
    if (r >= 0)
        r = sd_bus_message_append(check, "(sa{sv})sa{ss}us", "system-bus-name", 1, "name", "s",
                                  sd_bus_message_get_sender(m), action, 0, flags, "");
    if (r >= 0)
        r = sd_bus_call_async(g_helper.bus, &request->slot, check, onAuthorisation, request, kAuthorisationTimeoutUsec);
    sd_bus_message_unref(check);
    if (r < 0)
        replyError(request, SD_BUS_ERROR_FAILED, std::strerror(-r));
    // A positive return without a reply leaves the call open; the Request answers it later, or
    // already has above.
    return 1;  // answered later
}

int methodStart(sd_bus_message* m, void*, sd_bus_error*) { return authorise(m, Request::Verb::Start); }
int methodStop(sd_bus_message* m, void*, sd_bus_error*) { return authorise(m, Request::Verb::Stop); }
int methodRestart(sd_bus_message* m, void*, sd_bus_error*) { return authorise(m, Request::Verb::Restart); }
int methodSetStartWithSystem(sd_bus_message* m, void*, sd_bus_error*)
{
    int enabled = 0;
    const int r = sd_bus_message_read(m, "b", &enabled);
    // A malformed argument goes back to sd-bus as an error, which replies on its own; no Request
    // is made.
    if (r < 0)
        return r;
    return authorise(m, enabled ? Request::Verb::Enable : Request::Verb::Disable);
}

int propertyVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "u", TelvaraHelper::InterfaceVersion);
}

// The methods are marked unprivileged, so sd-bus lets any caller through and the polkit check in
// authorise decides.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", propertyVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD_WITH_ARGS("Start", SD_BUS_NO_ARGS, SD_BUS_RESULT("o", job), methodStart, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_ARGS("Stop", SD_BUS_NO_ARGS, SD_BUS_RESULT("o", job), methodStop, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_ARGS("Restart", SD_BUS_NO_ARGS, SD_BUS_RESULT("o", job), methodRestart, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_ARGS("SetStartWithSystem", SD_BUS_ARGS("b", enabled), SD_BUS_NO_RESULT, methodSetStartWithSystem,
                            SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

int usage(const char* program, int status)
{
    // Help goes to stdout with status 0 and a usage error to stderr; the status becomes main's
    // exit code.
    std::fprintf(status ? stderr : stdout,
                 "Usage: %s [--address ADDRESS] [--manager-address ADDRESS]\n"
                 "The Telvara collector's verbs for its administrators, started by D-Bus as %s.\n\n"
                 "  --address ADDRESS          serve on this bus and ask polkit there (default: the system bus)\n"
                 "  --manager-address ADDRESS  ask the service manager on this bus (default: where it serves)\n"
                 "  -h, --help                 show this help and exit\n",
                 program, kName);
    return status;
}

int openBus(const char* address, sd_bus** bus)
{
    // Without an address the system bus is used; otherwise a client connection to the given
    // address is started.
    if (!address)
        return sd_bus_open_system(bus);
    int r = sd_bus_new(bus);
    if (r >= 0)
        r = sd_bus_set_address(*bus, address);
    if (r >= 0)
        r = sd_bus_set_bus_client(*bus, 1);
    if (r >= 0)
        r = sd_bus_start(*bus);
    return r;
}

} // namespace

int main(int argc, char* argv[])
{
    const char* address = nullptr;
    const char* managerAddress = nullptr;
    // Each option takes the next argument; an option without one, or anything unknown, ends in
    // usage with status 2. A repeated option keeps its last value.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc)
            address = argv[++i];
        else if (std::strcmp(argv[i], "--manager-address") == 0 && i + 1 < argc)
            managerAddress = argv[++i];
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage(argv[0], 0);
        else
            return usage(argv[0], 2);
    }
    int r = sd_event_default(&g_helper.event);
    if (r >= 0)
        r = openBus(address, &g_helper.bus);
    if (r >= 0)
        r = managerAddress ? openBus(managerAddress, &g_helper.manager) : (g_helper.manager = sd_bus_ref(g_helper.bus), 0);
    if (r >= 0)
        r = sd_bus_add_object_vtable(g_helper.bus, nullptr, kPath, kInterface, kVtable, nullptr);
    if (r >= 0)
        r = sd_bus_attach_event(g_helper.bus, g_helper.event, 0);
    if (r >= 0 && g_helper.manager != g_helper.bus)
        r = sd_bus_attach_event(g_helper.manager, g_helper.event, 0);
    if (r >= 0)
        r = sd_event_add_time_relative(g_helper.event, &g_helper.idle, CLOCK_MONOTONIC, kIdleExitUsec, 0, onIdle, nullptr);
    // The name is taken last, once the object, the loop and the idle timer are in place.
    if (r >= 0)
        r = sd_bus_request_name(g_helper.bus, kName, 0);
    if (r < 0) {
        std::fprintf(stderr, "telvara-helper: cannot serve %s: %s\n", kName, std::strerror(-r));
        return 1;
    }
    // Runs until onIdle calls sd_event_exit or the loop fails.
    r = sd_event_loop(g_helper.event);
    sd_bus_flush_close_unref(g_helper.bus);
    sd_bus_flush_close_unref(g_helper.manager);
    sd_event_unref(g_helper.event);
    return r < 0 ? 1 : 0;
}
