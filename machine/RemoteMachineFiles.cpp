/*
 * RemoteMachineFiles does the window's file work on another machine by calling the file bridge
 * over one BridgeLink, which it shares with every log it opens. connect must succeed first: it
 * greets the bridge with Hello, refuses another version and keeps the folder, write right and
 * account that the bridge names. Every later method is one blocking D-Bus call, and
 * BridgeLink::call turns any reply whose signature differs from the answer listed in BridgeNames
 * into an error. Replies are checked before use (offsets ascend, counts and runs fit, text is
 * plain) and rejected whole otherwise. An opened log becomes a RemoteLogFile holding a bridge
 * handle and a window of kept bytes, which read, startOfLastLines and indexLines fill so that
 * painting seldom needs another call.
 */
#include "machine/RemoteMachineFiles.h"

#include "logview/LogFile.h"
#include "machine/BridgeNames.h"
#include "mail/MailCheck.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <algorithm>
#include <cerrno>
#include <functional>

namespace {

// Each blocking call waits this long; on expiry QtDBus gives an error reply, which call() turns
// into ECONNABORTED.
constexpr int kCallTimeoutMs = 30000;

// An array of numbers from a reply, however QtDBus handed it over.
template<typename Number>
std::vector<Number> numbersOf(const QVariant& value)
{
    std::vector<Number> numbers;
    // QtDBus hands an array over either already converted to a QList or as a QDBusArgument still
    // to be walked element by element; both give the same vector.
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        for (const Number number : value.value<QList<Number>>())
            numbers.push_back(number);
        return numbers;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Number number = 0;
        argument >> number;
        numbers.push_back(number);
    }
    argument.endArray();
    return numbers;
}

std::vector<qint64> offsetsOf(const QVariant& value)
{
    return numbersOf<qint64>(value);
}

// Line starts the server sent, if they are such: ascending from `from`, all
// before `end` (an empty file's one line starts at its end).
bool plausibleStarts(const std::vector<qint64>& starts, qint64 from, qint64 end)
{
    // No starts are always plausible; the callers check the other values on their own.
    if (starts.empty())
        return true;
    // With from 100 and end 200, {100, 140, 199} passes; {100, 140, 140} fails, since
    // adjacent_find with greater_equal finds a pair that does not ascend; {0} with end 0 passes as
    // an empty file's one line.
    return starts.front() == from && (starts.back() < end || (starts.size() == 1 && starts.back() == 0))
           && std::adjacent_find(starts.begin(), starts.end(), std::greater_equal<>()) == starts.end();
}

// A line count the server sent, if it can be one: a line takes a byte at least.
std::optional<LogFile::Count> plausibleCount(qint64 lines, qint64 end)
{
    // With end 10 at most 10 lines fit, since each line takes at least one byte.
    if (end < 0 || lines < 0 || lines > end)
        return std::nullopt;
    return LogFile::Count{lines, end};
}

// Text from the server that the window shows or uses as it is: only plain text.
bool plainText(const QString& text)
{
    // Text passes only when mailcheck::asText returns it unchanged; anything it alters is refused
    // rather than shown altered.
    return QString::fromStdString(mailcheck::asText(text.toStdString())) == text;
}

// A log file on the other machine, open in the bridge. What it reads is kept
// in one window of bytes, so that painting the lines shown costs no further
// round trip; the tail and newly indexed lines arrive with their bytes.
class RemoteLogFile final : public LogFile {
public:
    RemoteLogFile(std::shared_ptr<BridgeLink> link, quint32 handle, QByteArray identity, qint64 size,
                  std::optional<Count> count)
        : m_link(std::move(link)), m_handle(handle), m_identity(std::move(identity)), m_size(size), m_count(count)
    {
    }
    ~RemoteLogFile() override
    {
        // Sent without waiting so destroying a log never blocks; over a dropped link nothing is
        // sent.
        if (m_link->connected())  // no need to wait for the answer
            m_link->callWithoutAnswer(QStringLiteral("CloseLog"), {m_handle});
    }

    std::optional<Count> countLines(const Progress& progress) const override
    {
        // The count that came with OpenLog answers only the first call; every later call asks the
        // bridge with CountLines.
        if (m_count) {
            const std::optional<Count> counted = m_count;
            m_count.reset();  // counted when opened; a second count asks again
            // Progress is reported once, as complete, and a progress that returns false still
            // cancels.
            if (progress && !progress(counted->end, counted->end))
                return std::nullopt;
            return counted;
        }
        const QDBusMessage reply = m_link->call(QStringLiteral("CountLines"), {m_handle});
        // The first argument says whether the bridge could count; the count and end follow it.
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
            return std::nullopt;
        return plausibleCount(reply.arguments().value(1).toLongLong(), reply.arguments().value(2).toLongLong());
    }

    std::optional<qint64> startOfLastLines(qint64 end, qint64 lines, std::vector<qint64>* starts) const override
    {
        const QDBusMessage reply = m_link->call(QStringLiteral("StartOfLastLines"), {m_handle, end, lines});
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
            return std::nullopt;
        const qint64 at = reply.arguments().value(1).toLongLong();
        std::vector<qint64> found = offsetsOf(reply.arguments().value(2));
        if (at < 0 || at > end || qint64(found.size()) > std::max<qint64>(lines, 1) || !plausibleStarts(found, at, end))
            return std::nullopt;
        if (starts)
            *starts = std::move(found);
        // The bytes from `at` onward are kept, so painting the tail needs no Read.
        keep(at, reply.arguments().value(3).toByteArray());
        return at;
    }

    bool indexLines(qint64 from, std::vector<qint64>& starts, qint64& end, const Progress& progress) const override
    {
        const QDBusMessage reply = m_link->call(QStringLiteral("IndexLines"), {m_handle, from});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        const std::vector<qint64> found = offsetsOf(reply.arguments().value(1));
        const qint64 indexed = reply.arguments().value(2).toLongLong();
        // The indexed end may not lie before from, and every start must lie in [from, indexed).
        if (indexed < from || !plausibleStarts(found, from, indexed))
            return false;
        // Appended, not assigned: the caller's starts hold the lines before from.
        starts.insert(starts.end(), found.begin(), found.end());
        end = indexed;
        // The size only grows, to at least the indexed end.
        m_size = std::max(m_size, end);
        keep(from, reply.arguments().value(3).toByteArray());
        if (progress)
            progress(end - from, end - from);
        // The bridge's flag is returned only after its starts and bytes have been taken.
        return reply.arguments().value(0).toBool();
    }

    qint64 read(qint64 offset, char* buffer, qint64 size) const override
    {
        if (offset < 0 || size < 0)
            return -1;
        qint64 done = 0;
        while (done < size) {
            const qint64 at = offset + done;
            // Served from the kept bytes when `at` lies inside them; otherwise a Read fetches a
            // window around it.
            if (!(at >= m_keptAt && at < m_keptAt + m_kept.size())) {
                // A window around what is asked: the lines near it come next.
                const qint64 from = std::max<qint64>(0, at - 64 * 1024);
                // For at 1,000,000 and 100 bytes still needed, from is 934,464 and the span
                // 65,636, raised to 262,144; a 2 MiB request is cut to MaxBytes, and the loop
                // fetches the rest.
                const qint64 window = std::clamp<qint64>(at - from + size - done, 256 * 1024, TelvaraBridge::MaxBytes);
                const QDBusMessage reply = m_link->call(QStringLiteral("Read"), {m_handle, from, window});
                if (reply.type() != QDBusMessage::ReplyMessage)
                    return -1;
                const QByteArray bytes = reply.arguments().value(0).toByteArray();
                if (bytes.size() > window)
                    return -1;  // more than asked for
                // A reply ending at or before `at` means the file ends there; the loop stops with
                // what was copied, 0 when reading at the end.
                if (from + bytes.size() <= at)
                    break;  // the end of the file
                keep(from, bytes);
            }
            // keep may refuse the bytes (empty, too many, negative offset), leaving `at`
            // uncovered.
            if (at < m_keptAt || at >= m_keptAt + m_kept.size())
                return -1;
            // Copies as much of what is kept as is still needed; a later pass fetches the rest.
            const qint64 available = std::min<qint64>(m_keptAt + m_kept.size() - at, size - done);
            std::memcpy(buffer + done, m_kept.constData() + (at - m_keptAt), std::size_t(available));
            done += available;
        }
        return done;
    }

    qint64 size() const override { return m_size; }
    QByteArray identity() const override { return m_identity; }

    bool holds(qint64 from, qint64 end) const override
    {
        // With 500 bytes kept from 1000, holds(1200, 1500) and holds(1500, 1500) are true; an
        // empty range counts only when something is kept.
        return from >= m_keptAt && end <= m_keptAt + m_kept.size() && (from < end || !m_kept.isEmpty());
    }

    std::optional<std::vector<qint64>> matchingLinesThere(const LogPattern& pattern, qint64 from, qint64 end,
                                                          qint64 lines, Matches which) const override
    {
        const QDBusMessage reply = m_link->call(QStringLiteral("FindLines"),
                                                {m_handle, pattern.text, pattern.regularExpression, pattern.matchCase,
                                                 from, end, lines, int(which)});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        // Runs of matching lines, (first, count) pairs: a line count, not a
        // line's worth of bytes, for a pattern that most lines hold.
        const std::vector<quint32> runs = numbersOf<quint32>(reply.arguments().value(0));
        // An odd count cannot be made of pairs, so the reply is refused.
        if (runs.size() % 2 != 0)
            return std::nullopt;
        std::vector<qint64> found;
        qint64 next = 0;  // runs are in order and apart
        for (std::size_t i = 0; i < runs.size(); i += 2) {
            const qint64 first = runs[i], count = runs[i + 1];
            // Runs must not reach past the lines asked for, and empty runs are refused.
            if (first < next || count < 1 || first + count > lines)
                return std::nullopt;
            for (qint64 line = first; line < first + count; ++line)
                found.push_back(line);
            next = first + count + 1;
        }
        return found;
    }

private:
    // Bytes that continue or overlap what is kept join it (lines appended
    // while following paint with those above them); others replace it.
    void keep(qint64 at, const QByteArray& bytes) const
    {
        // No reply carries more than MaxBytes, so larger or empty bytes are ignored.
        if (bytes.isEmpty() || bytes.size() > TelvaraBridge::MaxBytes || at < 0)  // no answer carries more
            return;
        const qint64 keptEnd = m_keptAt + m_kept.size();
        // With 500 bytes kept from 1000, 300 new bytes at 1400 give bytes 1000 to 1700, the new
        // ones replacing the old from 1400; bytes starting past 1500 replace everything.
        if (!m_kept.isEmpty() && at >= m_keptAt && at <= keptEnd) {
            m_kept = m_kept.left(at - m_keptAt) + bytes;
            // Joined bytes are capped at four times MaxBytes by dropping the oldest; `at` stays
            // covered, since the new bytes are at most MaxBytes.
            if (m_kept.size() > 4 * TelvaraBridge::MaxBytes) {  // the newest bytes stay
                const qint64 drop = m_kept.size() - 4 * TelvaraBridge::MaxBytes;
                m_kept.remove(0, drop);
                m_keptAt += drop;
            }
            return;
        }
        m_keptAt = at;
        m_kept = bytes;
    }

    std::shared_ptr<BridgeLink> m_link;
    // Held as a QVariant so it goes straight into each call's argument list.
    QVariant m_handle;
    QByteArray m_identity;
    // Mutable because the const reading methods fill these caches.
    mutable qint64 m_size;
    mutable std::optional<Count> m_count;
    mutable QByteArray m_kept;
    mutable qint64 m_keptAt = 0;
};

} // namespace

BridgeLink::BridgeLink(QString address) : m_address(std::move(address))
{
    // The counter gives every link its own connection name, so two links never share one peer
    // connection in QtDBus's registry of names.
    static QAtomicInt serial;
    m_name = QStringLiteral("telvara-bridge-%1").arg(serial.fetchAndAddRelaxed(1));
}

BridgeLink::~BridgeLink()
{
    QDBusConnection::disconnectFromPeer(m_name);
}

QDBusConnection BridgeLink::connect()
{
    // The old connection of this name is dropped first, so a reconnect after a drop opens a new
    // one rather than finding the old under that name.
    QDBusConnection::disconnectFromPeer(m_name);
    return QDBusConnection::connectToPeer(m_address, m_name);
}

bool BridgeLink::connected() const
{
    return QDBusConnection(m_name).isConnected();
}

QDBusMessage BridgeLink::call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString(), QLatin1String(TelvaraBridge::ObjectPath),
                                                          QLatin1String(TelvaraBridge::Interface), method);
    message.setArguments(arguments);
    // Counted before the call, so calls that fail or time out count as round trips too.
    ++m_roundTrips;
    QDBusMessage reply = QDBusConnection(m_name).call(message, QDBus::Block, kCallTimeoutMs);
    const TelvaraBridge::Method known = TelvaraBridge::method(method.toStdString());
    // A reply is taken only for a method listed in Methods whose signature is exactly its answer,
    // such as "x" for Size; otherwise it becomes an error, so callers reading arguments by
    // position never read a reply of another shape.
    if (reply.type() == QDBusMessage::ReplyMessage
        && (known.name.empty() || reply.signature() != QLatin1String(known.answer)))
        reply = message.createErrorReply(QDBusError::InvalidSignature,
                                         QStringLiteral("The server's %1 answered %2 in a form this window does not take.")
                                             .arg(QLatin1String(TelvaraBridge::Program), method));
    // Every error, a replaced reply too, sets errno to ECONNABORTED; callers may set errno again
    // from the bridge's own answer.
    if (reply.type() != QDBusMessage::ReplyMessage)
        errno = ECONNABORTED;
    return reply;
}

void BridgeLink::callWithoutAnswer(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString(), QLatin1String(TelvaraBridge::ObjectPath),
                                                          QLatin1String(TelvaraBridge::Interface), method);
    message.setArguments(arguments);
    QDBusConnection(m_name).send(message);
}

RemoteMachineFiles::RemoteMachineFiles(QString address, QString machine)
    : m_link(std::make_shared<BridgeLink>(std::move(address))), m_machine(std::move(machine))
{
}

bool RemoteMachineFiles::connect()
{
    const QDBusConnection peer = m_link->connect();
    // Hello answers "usbs": the bridge's version, the data folder, whether this account may write
    // there, the account.
    const QDBusMessage hello = call(QStringLiteral("Hello"), {quint32(TelvaraBridge::Version)});
    if (hello.type() != QDBusMessage::ReplyMessage) {
        m_why = peer.isConnected() ? hello.errorMessage() : peer.lastError().message();
        return false;
    }
    const quint32 version = hello.arguments().value(0).toUInt();
    if (version != TelvaraBridge::Version) {
        m_why = QStringLiteral("The server's %1 speaks version %2 of its interface; this window speaks version %3. "
                               "Install the same version of the package %4 on both machines.")
                    .arg(QLatin1String(TelvaraBridge::Program))
                    .arg(version)
                    .arg(TelvaraBridge::Version)
                    .arg(QLatin1String(TelvaraBridge::Package));
        return false;
    }
    const QString folder = hello.arguments().value(1).toString();
    const QString account = hello.arguments().value(3).toString();
    // The folder must be empty or absolute with a trailing slash, as folder() promises, so that
    // appending a file name gives a path.
    if (!plainText(folder) || !plainText(account)
        || !(folder.isEmpty() || (folder.startsWith(QLatin1Char('/')) && folder.endsWith(QLatin1Char('/'))))) {
        m_why = QStringLiteral("The server's %1 named its data folder or account in a form this window does not take.")
                    .arg(QLatin1String(TelvaraBridge::Program));
        return false;
    }
    m_folder = folder;
    m_mayWrite = hello.arguments().value(2).toBool();
    m_account = account;
    m_why.clear();
    return true;
}

ProfileLoad RemoteMachineFiles::readSettings(ProfileDocument& document)
{
    const QDBusMessage reply = call(QStringLiteral("ReadSettings"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return ProfileLoad::Unreadable;
    const int loaded = reply.arguments().value(0).toInt();
    // The bridge's third argument is its errno, taken whatever the outcome.
    errno = reply.arguments().value(2).toInt();
    // A number that matches no case falls through to Unreadable.
    switch (ProfileLoad(loaded)) {
    case ProfileLoad::Loaded: {
        const QByteArray bytes = reply.arguments().value(1).toByteArray();
        // The size is checked before parsing even when the bridge says Loaded.
        if (bytes.size() > MaxProfileSize) {  // not even parsed
            errno = EFBIG;
            return ProfileLoad::TooLarge;
        }
        document = ProfileDocument(bytes);
        return ProfileLoad::Loaded;
    }
    case ProfileLoad::Missing:
        document = ProfileDocument();
        return ProfileLoad::Missing;
    case ProfileLoad::TooLarge:
        return ProfileLoad::TooLarge;
    case ProfileLoad::Unreadable:
        break;
    }
    return ProfileLoad::Unreadable;
}

ProfileSave RemoteMachineFiles::replaceSettings(const ProfileDocument& document, const SafeFile::WhileWaiting&)
{
    // One call: the bridge replaces the file whole, or leaves it as it was.
    const QDBusMessage reply = call(QStringLiteral("ReplaceSettings"), {document.toBytes()});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return ProfileSave::Failed;
    const int saved = reply.arguments().value(0).toInt();
    errno = reply.arguments().value(1).toInt();
    // Any number but Saved or TooLarge counts as Failed.
    return saved == int(ProfileSave::Saved) ? ProfileSave::Saved
                                            : saved == int(ProfileSave::TooLarge) ? ProfileSave::TooLarge : ProfileSave::Failed;
}

std::unique_ptr<LogFile> RemoteMachineFiles::openLog(bool forLoading)
{
    const QDBusMessage reply = call(QStringLiteral("OpenLog"), {forLoading});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return nullptr;
    const QVariantList a = reply.arguments();
    // The answer "iusxxx" is error, handle, identity, size, lines and end; a nonzero error is the
    // system's errno there.
    if (const int error = a.value(0).toInt(); error != 0) {
        errno = error;
        return nullptr;
    }
    std::optional<LogFile::Count> count;  // none: counted when asked
    // A negative count means the bridge did not count; an implausible count is dropped too, so the
    // log counts when asked.
    if (a.value(4).toLongLong() >= 0)
        count = plausibleCount(a.value(4).toLongLong(), a.value(5).toLongLong());
    return std::make_unique<RemoteLogFile>(m_link, a.value(1).toUInt(), a.value(2).toString().toUtf8(),
                                           a.value(3).toLongLong(), count);
}

IMachineFiles::Cleared RemoteMachineFiles::clearLog(const QByteArray& line)
{
    const QDBusMessage reply = call(QStringLiteral("ClearLog"), {line});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return Cleared::NotEmptied;
    errno = reply.arguments().value(1).toInt();
    const int cleared = reply.arguments().value(0).toInt();
    // Any number but Cleared or NotWritten counts as NotEmptied.
    return cleared == int(Cleared::Cleared) ? Cleared::Cleared
           : cleared == int(Cleared::NotWritten) ? Cleared::NotWritten : Cleared::NotEmptied;
}

int RemoteMachineFiles::createFolders(const QString& path)
{
    const QDBusMessage reply = call(QStringLiteral("CreateFolders"), {path});
    // The bridge's 0 or error number, or ECONNABORTED without a reply.
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toInt() : ECONNABORTED;
}

SafeFile::FolderListing RemoteMachineFiles::folders(const QString& near)
{
    SafeFile::FolderListing listing;
    const QDBusMessage reply = call(QStringLiteral("Folders"), {near});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        listing.error = ECONNABORTED;
        return listing;
    }
    // The server's names are shown and chosen as they are: only plain ones.
    auto plain = [](const QString& text) { return !text.isEmpty() && plainText(text); };
    const QString folder = reply.arguments().value(0).toString();
    // A folder that is empty, not plain or not absolute makes the listing an EPROTO error with no
    // names.
    if (!plain(folder) || !folder.startsWith(QLatin1Char('/'))) {
        listing.error = EPROTO;
        return listing;
    }
    listing.folder = folder;
    // The bridge's error is kept alongside the folder and names it did send.
    listing.error = reply.arguments().value(1).toInt();
    // Names that are empty, not plain, contain a slash or start with a dot are dropped, and at
    // most MaxListedFolders are kept.
    for (const QString& name : reply.arguments().value(2).toStringList())
        if (plain(name) && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'))
            && listing.names.size() < SafeFile::MaxListedFolders)
            listing.names << name;
    // The bridge's flag as sent; names dropped here do not change it.
    listing.complete = reply.arguments().value(3).toBool();
    return listing;
}

QStringList RemoteMachineFiles::odbcDrivers()
{
    const QDBusMessage reply = call(QStringLiteral("OdbcDrivers"));
    QStringList drivers;
    // A failed call gives an empty list, the same as no drivers.
    if (reply.type() == QDBusMessage::ReplyMessage)
        for (const QString& driver : reply.arguments().value(0).toStringList())
            if (!driver.isEmpty() && plainText(driver))
                drivers << driver;
    return drivers;
}
