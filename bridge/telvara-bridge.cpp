// telvara-bridge: the shared data folder's files of this machine, for an
// administration window on another one.
//
// The window starts it over SSH (`ssh server telvara-bridge`) and talks to it
// as a D-Bus peer on its standard input and output; it listens on nothing.
// It runs as the account that logged in and does with the folder exactly
// what the window does on its own machine, with the same rules (no link
// followed, atomic replace, the size limits): the account's own rights decide.
// Log contents cross the link only in ranges the window asks for.
#include "logview/LogFile.h"
#include "logview/LogSearch.h"
#include "machine/BridgeNames.h"
#include "machine/MachineFiles.h"
#include "service/ServiceContract.h"
#include "settings/SharedDataFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// The one local file access every method goes through; main gives it the folder before serving.
LocalMachineFiles g_files;
// Open logs keyed by the handle OpenLog returned; an entry lives until CloseLog erases it or the
// bridge ends.
std::map<uint32_t, std::unique_ptr<LogFile>> g_logs;
// Handles count up from 1, so 0 never names a log and is what a failed OpenLog returns.
uint32_t g_nextLog = 1;

// An unknown or closed handle sets an invalid arguments error and gives null; callers then return
// -EINVAL, and sd-bus answers with the error set here.
const LogFile* logOf(uint32_t handle, sd_bus_error* error)
{
    const auto it = g_logs.find(handle);
    if (it == g_logs.end()) {
        sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "No such open log.");
        return nullptr;
    }
    return it->second.get();
}

// Whether an offset the window sends lies within the file as it is now.
bool withinFile(const LogFile& log, qint64 offset)
{
    // The end itself is allowed: on a log of 100 bytes, offsets 0 to 100 pass and 101 fails.
    return offset >= 0 && offset <= log.size();
}

// The bytes [from, end) of the log when they fit one answer; none otherwise.
QByteArray bytesIfSmall(const LogFile& log, qint64 from, qint64 end)
{
    // Empty for a reversed or empty range, one longer than TelvaraBridge::MaxBytes, or a read that
    // returned fewer bytes than asked; callers then send the empty array in the reply.
    if (from < 0 || end <= from || end - from > TelvaraBridge::MaxBytes)
        return QByteArray();
    QByteArray bytes(end - from, Qt::Uninitialized);
    const qint64 read = log.read(from, bytes.data(), bytes.size());
    return read == bytes.size() ? bytes : QByteArray();
}

int appendOffsets(sd_bus_message* reply, const std::vector<qint64>& offsets)
{
    // The offsets go out as the D-Bus int64 array 'x' straight from the vector's memory, so qint64
    // must match int64_t in size; the length given is in bytes, eight per offset.
    static_assert(sizeof(qint64) == sizeof(int64_t));
    return sd_bus_message_append_array(reply, 'x', offsets.data(), offsets.size() * sizeof(qint64));
}

int appendBytes(sd_bus_message* reply, const QByteArray& bytes)
{
    return sd_bus_message_append_array(reply, 'y', bytes.constData(), std::size_t(bytes.size()));
}

int readBytes(sd_bus_message* m, QByteArray& bytes)
{
    const void* data = nullptr;
    std::size_t size = 0;
    // The pointer sd-bus returns points into the message, so the bytes are copied while m is still
    // alive.
    const int r = sd_bus_message_read_array(m, 'y', &data, &size);
    if (r >= 0)
        bytes = QByteArray(static_cast<const char*>(data), qsizetype(size));
    return r;
}

// Answers `m` with what `fill` appends; a failure to build or send is the method's error.
int reply(sd_bus_message* m, const std::function<int(sd_bus_message*)>& fill)
{
    // The answer is unreferenced on every path, sent or not; a negative result leaves sd-bus to
    // answer the call with an error instead.
    sd_bus_message* answer = nullptr;
    int r = sd_bus_message_new_method_return(m, &answer);
    if (r >= 0)
        r = fill(answer);
    if (r >= 0)
        r = sd_bus_send(nullptr, answer, nullptr);
    sd_bus_message_unref(answer);
    return r;
}

int methodHello(sd_bus_message* m, void*, sd_bus_error*)
{
    uint32_t clientVersion = 0;
    if (const int r = sd_bus_message_read(m, "u", &clientVersion); r < 0)
        return r;
    // The folder is sent as UTF-8 and is empty when none was set; writable is reported only for a
    // non-empty folder the account may write.
    const QByteArray folder = g_files.folder().toUtf8();
    const QByteArray account = g_files.accountName().toUtf8();
    return sd_bus_reply_method_return(m, "usbs", TelvaraBridge::Version, folder.constData(),
                                      int(!folder.isEmpty() && g_files.mayWriteFolder()), account.constData());
}

int methodReadSettings(sd_bus_message* m, void*, sd_bus_error*)
{
    ProfileDocument document;
    // errno is cleared before the read and copied right after it, so the reply carries only this
    // read's error and not one left by the reply's own calls.
    errno = 0;
    const ProfileLoad loaded = g_files.readSettings(document);
    const int error = errno;
    return reply(m, [&](sd_bus_message* answer) {
        // The answer is status, settings bytes and errno, in that order; the bytes are serialised
        // again from the parsed document and are empty unless the load succeeded.
        int r = sd_bus_message_append(answer, "i", int(loaded));
        if (r >= 0)
            r = appendBytes(answer, loaded == ProfileLoad::Loaded ? document.toBytes() : QByteArray());
        if (r >= 0)
            r = sd_bus_message_append(answer, "i", error);
        return r;
    });
}

int methodReplaceSettings(sd_bus_message* m, void*, sd_bus_error*)
{
    QByteArray bytes;
    if (const int r = readBytes(m, bytes); r < 0)
        return r;
    // A body over MaxProfileSize is answered TooLarge with EFBIG, without parsing it or touching
    // the file.
    if (bytes.size() > MaxProfileSize)  // not even parsed
        return sd_bus_reply_method_return(m, "ii", int(ProfileSave::TooLarge), EFBIG);
    errno = 0;
    const ProfileSave saved = g_files.replaceSettings(ProfileDocument(bytes), {});
    // errno goes out as 0 when saved, so a leftover value never accompanies success.
    return sd_bus_reply_method_return(m, "ii", int(saved), saved == ProfileSave::Saved ? 0 : errno);
}

int methodOpenLog(sd_bus_message* m, void*, sd_bus_error*)
{
    int forLoading = 0;
    if (const int r = sd_bus_message_read(m, "b", &forLoading); r < 0)
        return r;
    errno = 0;
    std::unique_ptr<LogFile> log = g_files.openLog(forLoading);
    if (!log)
        return sd_bus_reply_method_return(m, "iusxxx", errno ? errno : EIO, 0u, "", int64_t(0), int64_t(-1), int64_t(-1));
    // Loading counts first: counted here, the count costs no second round trip.
    std::optional<LogFile::Count> count;
    if (forLoading)
        count = log->countLines();
    // A handle is used up only by an open that worked.
    const uint32_t handle = g_nextLog++;
    // Identity and size are read before the log moves into the map.
    const QByteArray identity = log->identity();
    const qint64 size = log->size();
    g_logs[handle] = std::move(log);
    // Lines and end are -1 when no count was made, either because forLoading was false or because
    // counting failed.
    return sd_bus_reply_method_return(m, "iusxxx", 0, handle, identity.constData(), int64_t(size),
                                      int64_t(count ? count->lines : -1), int64_t(count ? count->end : -1));
}

int methodCloseLog(sd_bus_message* m, void*, sd_bus_error*)
{
    uint32_t handle = 0;
    if (const int r = sd_bus_message_read(m, "u", &handle); r < 0)
        return r;
    // Erasing an unknown handle does nothing, so closing twice is answered the same as closing
    // once.
    g_logs.erase(handle);
    return sd_bus_reply_method_return(m, "");
}

int methodSize(sd_bus_message* m, void*, sd_bus_error* error)
{
    uint32_t handle = 0;
    if (const int r = sd_bus_message_read(m, "u", &handle); r < 0)
        return r;
    const LogFile* log = logOf(handle, error);
    // The size is the log's as LogFile reports it at this call, not at the open.
    return log ? sd_bus_reply_method_return(m, "x", int64_t(log->size())) : -EINVAL;
}

int methodCountLines(sd_bus_message* m, void*, sd_bus_error* error)
{
    uint32_t handle = 0;
    if (const int r = sd_bus_message_read(m, "u", &handle); r < 0)
        return r;
    const LogFile* log = logOf(handle, error);
    if (!log)
        return -EINVAL;
    const std::optional<LogFile::Count> count = log->countLines();
    // A failed count answers false, with zeros for lines and end.
    return sd_bus_reply_method_return(m, "bxx", int(count.has_value()), int64_t(count ? count->lines : 0),
                                      int64_t(count ? count->end : 0));
}

int methodStartOfLastLines(sd_bus_message* m, void*, sd_bus_error* error)
{
    uint32_t handle = 0;
    int64_t end = 0, lines = 0;
    if (const int r = sd_bus_message_read(m, "uxx", &handle, &end, &lines); r < 0)
        return r;
    const LogFile* log = logOf(handle, error);
    if (!log)
        return -EINVAL;
    // end may equal the size, and a count of 0 lines is accepted.
    if (!withinFile(*log, end) || lines < 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "An end within the file and a count of lines.");
    std::vector<qint64> starts;
    const std::optional<qint64> at = log->startOfLastLines(end, lines, &starts);
    return reply(m, [&](sd_bus_message* answer) {
        // at is the offset where the last lines begin, or 0 with false when none was found; the
        // line starts follow it.
        int r = sd_bus_message_append(answer, "bx", int(at.has_value()), int64_t(at.value_or(0)));
        if (r >= 0)
            r = appendOffsets(answer, starts);
        if (r >= 0)  // the tail itself, which the viewer shows next
            r = appendBytes(answer, at ? bytesIfSmall(*log, *at, end) : QByteArray());
        return r;
    });
}

int methodIndexLines(sd_bus_message* m, void*, sd_bus_error* error)
{
    uint32_t handle = 0;
    int64_t from = 0;
    if (const int r = sd_bus_message_read(m, "ux", &handle, &from); r < 0)
        return r;
    const LogFile* log = logOf(handle, error);
    if (!log)
        return -EINVAL;
    if (!withinFile(*log, from))
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "A start within the file.");
    std::vector<qint64> starts;
    qint64 end = 0;
    // Lines are indexed from the given start; read says whether indexing worked, and end is how
    // far it got.
    const bool read = log->indexLines(from, starts, end);
    return reply(m, [&](sd_bus_message* answer) {
        int r = sd_bus_message_append(answer, "b", int(read));
        if (r >= 0)
            r = appendOffsets(answer, starts);
        if (r >= 0)
            r = sd_bus_message_append(answer, "x", int64_t(end));
        if (r >= 0)
            r = appendBytes(answer, bytesIfSmall(*log, from, end));
        return r;
    });
}

int methodRead(sd_bus_message* m, void*, sd_bus_error* error)
{
    uint32_t handle = 0;
    int64_t offset = 0, size = 0;
    if (const int r = sd_bus_message_read(m, "uxx", &handle, &offset, &size); r < 0)
        return r;
    const LogFile* log = logOf(handle, error);
    if (!log)
        return -EINVAL;
    // Offset and size must not be negative, and size is at most MaxBytes; an offset past the end
    // is not refused.
    if (offset < 0 || size < 0 || size > TelvaraBridge::MaxBytes)
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "A read of at most 1 MiB at an offset of the file.");
    QByteArray bytes(size, Qt::Uninitialized);
    // The buffer is made at the asked size, then cut to what was read: 4096 bytes asked where
    // 1,000 remain gives 1,000 bytes.
    const qint64 read = log->read(offset, bytes.data(), size);
    if (read < 0)
        return sd_bus_error_set_errno(error, EIO);
    bytes.truncate(read);
    return reply(m, [&](sd_bus_message* answer) { return appendBytes(answer, bytes); });
}

// The lines of a range of the log that the window's find bar matches, as
// runs of line numbers counted from the range's first line: the window has
// the range's lines indexed, so only their numbers need to cross the link.
int methodFindLines(sd_bus_message* m, void*, sd_bus_error* error)
{
    uint32_t handle = 0;
    const char* text = nullptr;
    int regularExpression = 0, matchCase = 0, which = 0;
    int64_t from = 0, end = 0, lines = 0;
    if (const int r = sd_bus_message_read(m, "usbbxxxi", &handle, &text, &regularExpression, &matchCase, &from, &end,
                                          &lines, &which);
        r < 0)
        return r;
    const LogFile* log = logOf(handle, error);
    if (!log)
        return -EINVAL;
    if (!withinFile(*log, from) || !withinFile(*log, end) || from >= end || lines < 1 || lines > end - from
        || lines > LogFile::MaxLinesSearchedThere || which < 0 || which > int(LogFile::Matches::Last))
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "A range of the file, its number of lines (at most 1,048,576) and what to find.");
    LogSearch search;
    QString why;
    // A pattern that LogSearch refuses is answered with the reason it gave.
    if (!search.setPattern({QString::fromUtf8(text), bool(regularExpression), bool(matchCase)}, why))
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, why.toUtf8().constData());

    // The range's lines, as the window indexed them; another count means the log changed.
    std::vector<qint64> starts;
    qint64 indexed = 0;
    // Indexing goes on only while it is short of end and has found no more lines than the window
    // said; either limit stops it early.
    const bool read = log->indexLines(from, starts, indexed, [&](qint64 done, qint64) {
        return from + done < end && qint64(starts.size()) <= lines;  // more lines than said: changed
    });
    // Starts at or past end belong to lines after the range and are dropped before the count is
    // compared.
    starts.erase(std::lower_bound(starts.begin(), starts.end(), end), starts.end());
    // The count is checked before the read result, so a range whose line count differs is reported
    // as changed.
    if (qint64(starts.size()) != lines)
        return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "The log changed while it was searched; find again.");
    if (!read || indexed < end)
        return sd_bus_error_set_errno(error, EIO);

    std::vector<qint64> found;
    bool searched = true;
    switch (LogFile::Matches(which)) {
    case LogFile::Matches::All:
        searched = search.matchingLines(*log, starts, end, 0, found);
        break;
    case LogFile::Matches::First:
    case LogFile::Matches::Last: {
        const bool forward = LogFile::Matches(which) == LogFile::Matches::First;
        // findLine gives no value on a failed read, a negative number when nothing matches, and
        // the line otherwise; only a real line is reported.
        const std::optional<qint64> line = search.findLine(*log, starts, end, forward ? -1 : lines, forward);
        searched = line.has_value();
        if (line && *line >= 0)
            found.push_back(*line);
        break;
    }
    }
    if (!searched)
        return sd_bus_error_set_errno(error, EIO);
    // Consecutive lines merge into one run: found 3, 4, 5, 9 becomes 3, 3, 9, 1.
    std::vector<uint32_t> runs;  // (first, count) pairs
    for (const qint64 line : found) {
        // runs[size - 2] is the current run's first line and back() its length, so a line right
        // after the run extends it.
        if (!runs.empty() && runs[runs.size() - 2] + runs.back() == line)
            ++runs.back();
        else
            runs.insert(runs.end(), {uint32_t(line), 1u});
    }
    return reply(m, [&](sd_bus_message* answer) {
        return sd_bus_message_append_array(answer, 'u', runs.data(), runs.size() * sizeof(uint32_t));
    });
}

int methodClearLog(sd_bus_message* m, void*, sd_bus_error*)
{
    QByteArray line;
    if (const int r = readBytes(m, line); r < 0)
        return r;
    // Only one line of at most 4096 bytes, ending in its only newline, is accepted, e.g. "x\n";
    // "a\nb\n" or a line without a newline gets NotEmptied and EINVAL, and the file is left alone.
    if (line.size() > 4096 || line.count('\n') != 1 || !line.endsWith('\n'))
        return sd_bus_reply_method_return(m, "ii", int(IMachineFiles::Cleared::NotEmptied), EINVAL);
    errno = 0;
    const IMachineFiles::Cleared cleared = g_files.clearLog(line);
    return sd_bus_reply_method_return(m, "ii", int(cleared), cleared == IMachineFiles::Cleared::Cleared ? 0 : errno);
}

int methodCreateFolders(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* path = nullptr;
    if (const int r = sd_bus_message_read(m, "s", &path); r < 0)
        return r;
    // The result of createFolders goes back as the reply's only value.
    return sd_bus_reply_method_return(m, "i", g_files.createFolders(QString::fromUtf8(path)));
}

int methodFolders(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* near = nullptr;
    if (const int r = sd_bus_message_read(m, "s", &near); r < 0)
        return r;
    const SafeFile::FolderListing listing = g_files.folders(QString::fromUtf8(near));
    return reply(m, [&](sd_bus_message* answer) {
        // The reply is folder, error, names and complete, in that order; once one append fails,
        // the later ones are skipped and r carries the error.
        int r = sd_bus_message_append(answer, "si", listing.folder.toUtf8().constData(), listing.error);
        if (r >= 0)
            r = sd_bus_message_open_container(answer, 'a', "s");
        for (const QString& name : listing.names)
            if (r >= 0)
                r = sd_bus_message_append(answer, "s", name.toUtf8().constData());
        if (r >= 0)
            r = sd_bus_message_close_container(answer);
        if (r >= 0)
            r = sd_bus_message_append(answer, "b", int(listing.complete));
        return r;
    });
}

int methodOdbcDrivers(sd_bus_message* m, void*, sd_bus_error*)
{
    return reply(m, [&](sd_bus_message* answer) {
        // Each driver name is appended only while every earlier append succeeded; the first
        // failure is returned.
        int r = sd_bus_message_open_container(answer, 'a', "s");
        for (const QString& driver : g_files.odbcDrivers())
            if (r >= 0)
                r = sd_bus_message_append(answer, "s", driver.toUtf8().constData());
        if (r >= 0)
            r = sd_bus_message_close_container(answer);
        return r;
    });
}

// Every method is for whoever ssh let in: the account's own rights on the
// folder decide, and a pipe carries no credentials to check anyway.
consteval TelvaraBridge::Method served(std::string_view name)
{
    // Looks the method up in the interface's own table at compile time, so each vtable entry takes
    // its argument and answer signatures from there.
    const TelvaraBridge::Method method = TelvaraBridge::method(name);
    if (method.name.empty())
        throw "not a method of the interface";  // fails the build
    return method;
}
#define SERVED(name, handler) \
    SD_BUS_METHOD(name, served(name).arguments, served(name).answer, handler, SD_BUS_VTABLE_UNPRIVILEGED)
// Fifteen methods, each with the unprivileged flag, so sd-bus lets any peer call them.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SERVED("Hello", methodHello),
    SERVED("ReadSettings", methodReadSettings),
    SERVED("ReplaceSettings", methodReplaceSettings),
    SERVED("OpenLog", methodOpenLog),
    SERVED("CloseLog", methodCloseLog),
    SERVED("Size", methodSize),
    SERVED("CountLines", methodCountLines),
    SERVED("StartOfLastLines", methodStartOfLastLines),
    SERVED("IndexLines", methodIndexLines),
    SERVED("Read", methodRead),
    SERVED("FindLines", methodFindLines),
    SERVED("ClearLog", methodClearLog),
    SERVED("CreateFolders", methodCreateFolders),
    SERVED("Folders", methodFolders),
    SERVED("OdbcDrivers", methodOdbcDrivers),
    SD_BUS_VTABLE_END,
};
#undef SERVED

int serve()
{
    sd_bus* bus = nullptr;
    sd_id128_t id;
    // Each step runs only when every earlier one succeeded, and r keeps the first failure; the
    // random id is the server id this side uses in the connection's handshake.
    int r = sd_id128_randomize(&id);
    if (r >= 0)
        r = sd_bus_new(&bus);
    if (r >= 0)
        r = sd_bus_set_fd(bus, STDIN_FILENO, STDOUT_FILENO);
    if (r >= 0)
        r = sd_bus_set_server(bus, 1, id);
    // ssh hands over pipes: no descriptors and no credentials cross them.
    const bool sockets = sd_is_socket(STDIN_FILENO, AF_UNIX, 0, 0) > 0 && sd_is_socket(STDOUT_FILENO, AF_UNIX, 0, 0) > 0;
    // Descriptor passing is offered only when both ends are Unix sockets.
    if (r >= 0)
        r = sd_bus_negotiate_fds(bus, sockets);
    if (r >= 0)  // the peer is whoever ssh let in
        r = sd_bus_set_anonymous(bus, true);
    if (r >= 0)
        r = sd_bus_add_object_vtable(bus, nullptr, TelvaraBridge::ObjectPath, TelvaraBridge::Interface, kVtable, nullptr);
    if (r >= 0)
        r = sd_bus_start(bus);
    // Each process call handles at most one message: a positive result means more may wait, zero
    // means none, and then the loop blocks with no timeout until the window sends again; the first
    // negative result ends it.
    while (r >= 0) {
        r = sd_bus_process(bus, nullptr);
        if (r > 0)
            continue;
        if (r == 0)
            r = sd_bus_wait(bus, UINT64_MAX);
    }
    // Pending replies are flushed before the bus is freed.
    sd_bus_flush_close_unref(bus);
    // The window closing the connection is the normal end.
    return r == -ECONNRESET || r == -ENOTCONN || r == -EPIPE ? 0 : r;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // --version alone prints the program, the build version and the interface version.
    if (args == QStringList{QStringLiteral("--version")}) {
        std::printf("%s %s interface %u\n", TelvaraBridge::Program, TELVARA_VERSION, TelvaraBridge::Version);
        return 0;
    }
    if (!args.isEmpty()) {
        std::fprintf(stderr,
                     "Usage: %s [--version]\n"
                     "Started by telvara-admin --host over SSH; talks D-Bus on standard input and output.\n",
                     TelvaraBridge::Program);
        // Any other arguments print the usage; --help alone ends with 0, anything else with 2.
        return args == QStringList{QStringLiteral("--help")} ? 0 : 2;
    }
    // The folder is given to g_files only when it exists as a directory.
    const QString folder = SharedDataFolder::productFolder(QLatin1String(ServiceContract::MachineStateFolder));
    if (QFileInfo(folder).isDir())
        g_files.setFolder(folder);
    const int r = serve();
    if (r < 0) {
        // serve returns a negative errno, so strerror takes its negation.
        std::fprintf(stderr, "%s: %s\n", TelvaraBridge::Program, std::strerror(-r));
        return 1;
    }
    return 0;
}
