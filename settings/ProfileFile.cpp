#include "settings/ProfileFile.h"

#include "text/TextUtil.h"
#include "platform/SafeFile.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// [begin, end) without blanks at either end.
void trim(const QByteArray& bytes, qsizetype& begin, qsizetype& end)
{
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
}

bool isAscii(const char* data, qsizetype size)
{
    return std::all_of(data, data + size, [](char c) { return (c & 0x80) == 0; });
}

} // namespace

ProfileDocument::ProfileDocument(const QByteArray& content)
    : m_bytes(content), m_byteOrderMark(content.startsWith(kByteOrderMark))
{
    if (m_byteOrderMark)
        m_bytes.remove(0, kByteOrderMark.size());
    m_windows1252 = !isValidUtf8(m_bytes);
    index();
}

// One pass over the bytes: the start of every section header and of every
// key line. The structure's characters are ASCII, which neither UTF-8 nor
// Windows-1252 uses inside another character.
void ProfileDocument::index()
{
    m_sectionCache.clear();
    // Twice over the bytes: first counting, then filling, so that the index
    // takes exactly its size and never a vector's spare growth.
    std::size_t sections = 0, keys = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            m_sections.assign(sections, 0);
            m_keys.assign(keys, 0);
            sections = keys = 0;
        }
        const qsizetype n = m_bytes.size();
        const char* data = m_bytes.constData();
        for (qsizetype start = 0; start < n;) {
            qsizetype end = start;
            while (end < n && !isLineEnd(data[end]))
                ++end;
            qsizetype first = start;
            while (first < end && isBlank(data[first]))
                ++first;
            if (first < end && data[first] == '[') {
                if (pass == 1)
                    m_sections[sections] = quint32(start);
                ++sections;
            } else if (first < end && data[first] != ';' && std::memchr(data + first, '=', size_t(end - first))) {
                if (pass == 1)
                    m_keys[keys] = quint32(start);
                ++keys;
            }
            start = end;
            if (start < n)
                start += data[start] == '\r' && start + 1 < n && data[start + 1] == '\n' ? 2 : 1;
        }
    }
}

ProfileDocument::Line ProfileDocument::lineAt(qsizetype offset) const
{
    const char* data = m_bytes.constData();
    qsizetype end = offset;
    while (end < m_bytes.size() && !isLineEnd(data[end]))
        ++end;
    return {offset, end};
}

QString ProfileDocument::decode(qsizetype begin, qsizetype end) const
{
    const QByteArray part = QByteArray::fromRawData(m_bytes.constData() + begin, end - begin);
    return m_windows1252 ? fromWindows1252(part) : QString::fromUtf8(part);
}

ProfileDocument::Name::Name(const QString& name) : text(name)
{
    isAscii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (isAscii)
        ascii = name.toLatin1();
}

// Names match without regard to case, as Qt folds it (so a long s matches s).
bool ProfileDocument::nameIs(qsizetype begin, qsizetype end, const Name& wanted) const
{
    const char* data = m_bytes.constData() + begin;
    const qsizetype size = end - begin;
    // The fast way for the usual case; an ASCII name can equal a non-ASCII
    // one only through folding, which the slow way does.
    if (wanted.isAscii && isAscii(data, size))
        return size == wanted.ascii.size() && qstrnicmp(data, wanted.ascii.constData(), size_t(size)) == 0;
    return decode(begin, end).compare(wanted.text, Qt::CaseInsensitive) == 0;
}

qsizetype ProfileDocument::findSection(const Name& section) const
{
    // Keys are looked up section by section: each section is found once.
    for (const auto& [name, found] : m_sectionCache)
        if (name == section.text)
            return found;
    const qsizetype found = scanForSection(section);
    m_sectionCache.emplace_back(section.text, found);
    return found;
}

qsizetype ProfileDocument::scanForSection(const Name& section) const
{
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const Line line = lineAt(m_sections[s]);
        qsizetype begin = line.begin;
        while (isBlank(m_bytes[begin]))
            ++begin;
        ++begin;  // the "["
        const char* close = static_cast<const char*>(std::memchr(m_bytes.constData() + begin, ']', size_t(line.end - begin)));
        qsizetype end = close ? close - m_bytes.constData() : line.end;
        trim(m_bytes, begin, end);
        if (nameIs(begin, end, section))
            return qsizetype(s);
    }
    return -1;
}

qsizetype ProfileDocument::sectionEnd(qsizetype s) const
{
    return std::size_t(s + 1) < m_sections.size() ? qsizetype(m_sections[std::size_t(s + 1)]) : m_bytes.size();
}

std::pair<std::size_t, std::size_t> ProfileDocument::keysOf(qsizetype s) const
{
    const auto first = std::upper_bound(m_keys.begin(), m_keys.end(), m_sections[std::size_t(s)]);
    const auto last = std::lower_bound(first, m_keys.end(), quint32(sectionEnd(s)));
    return {std::size_t(first - m_keys.begin()), std::size_t(last - m_keys.begin())};
}

std::optional<ProfileDocument::KeyLine> ProfileDocument::findKey(qsizetype section, const Name& key) const
{
    const auto [first, last] = keysOf(section);
    for (std::size_t k = first; k < last; ++k) {
        KeyLine found{lineAt(m_keys[k]), 0, 0, 0};
        found.equals = m_bytes.indexOf('=', found.line.begin);
        found.nameBegin = found.line.begin;
        found.nameEnd = found.equals;
        trim(m_bytes, found.nameBegin, found.nameEnd);
        if (nameIs(found.nameBegin, found.nameEnd, key))
            return found;
    }
    return std::nullopt;
}

std::optional<QString> ProfileDocument::value(const QString& section, const QString& name) const
{
    const qsizetype s = findSection(Name(section));
    if (s < 0)
        return std::nullopt;
    if (const std::optional<KeyLine> key = findKey(s, Name(name))) {
        qsizetype valueBegin = key->equals + 1, valueEnd = key->line.end;
        trim(m_bytes, valueBegin, valueEnd);
        // One pair of matching quotes around the whole value goes (ASCII in either encoding).
        if (valueEnd - valueBegin >= 2 && (m_bytes[valueBegin] == '"' || m_bytes[valueBegin] == '\'')
            && m_bytes[valueEnd - 1] == m_bytes[valueBegin]) {
            ++valueBegin;
            --valueEnd;
        }
        // No more is decoded than can be returned: at most four bytes a character.
        QString text = decode(valueBegin, std::min(valueEnd, valueBegin + 4 * qsizetype(MaxValueLength + 1)));
        if (text.size() > MaxValueLength)
            text.truncate(text.at(MaxValueLength - 1).isHighSurrogate() ? MaxValueLength - 1 : MaxValueLength);
        return text;
    }
    return std::nullopt;
}

QString ProfileDocument::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

int ProfileDocument::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const auto text = value(section, key);
    if (!text)
        return defaultValue;
    return parseProfileInteger(*text).value_or(defaultValue);
}

bool ProfileDocument::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// A new line ends as the file's first line does.
QByteArray ProfileDocument::lineEnd() const
{
    const Line first = lineAt(0);
    if (first.end >= m_bytes.size())
        return QByteArrayLiteral("\n");
    if (m_bytes[first.end] == '\r')
        return first.end + 1 < m_bytes.size() && m_bytes[first.end + 1] == '\n' ? QByteArrayLiteral("\r\n")
                                                                                 : QByteArrayLiteral("\r");
    return QByteArrayLiteral("\n");
}

// Text in the file's encoding; a character that Windows-1252 cannot hold
// makes the whole file UTF-8.
QByteArray ProfileDocument::encode(const QString& text)
{
    if (m_windows1252) {
        if (const std::optional<QByteArray> bytes = toWindows1252(text))
            return *bytes;
        m_bytes = fromWindows1252(m_bytes).toUtf8();
        m_windows1252 = false;
        index();
    }
    return text.toUtf8();
}

void ProfileDocument::splice(qsizetype at, qsizetype removed, const QByteArray& text)
{
    m_bytes.replace(at, removed, text);
    index();
}

void ProfileDocument::write(const QString& sectionName, const QString& keyName, const QString& value)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    // Everything encoded first: encoding may turn the whole file into UTF-8.
    const QByteArray safeValue = encode(QString(value).replace(lineBreaks, QStringLiteral(" ")));
    const QByteArray sectionBytes = encode(sectionName);
    const QByteArray keyBytes = encode(keyName);
    const QByteArray end = lineEnd();
    const Name key(keyName);

    // A last line without an end gets one before anything follows it.
    auto appendLines = [&](const QByteArray& lines) {
        const QByteArray before = !m_bytes.isEmpty() && !isLineEnd(m_bytes.back()) ? end : QByteArray();
        splice(m_bytes.size(), 0, before + lines);
    };

    const qsizetype s = findSection(Name(sectionName));
    if (s < 0) {
        appendLines('[' + sectionBytes + ']' + end + keyBytes + '=' + safeValue + end);
        return;
    }
    if (const std::optional<KeyLine> found = findKey(s, key)) {
        // The key keeps its spelling; the line keeps its place and its end.
        const QByteArray name = m_bytes.mid(found->nameBegin, found->nameEnd - found->nameBegin);
        splice(found->line.begin, found->line.end - found->line.begin, name + '=' + safeValue);
        return;
    }
    // After the section's last line that is not blank.
    qsizetype at = sectionEnd(s);
    while (at > qsizetype(m_sections[std::size_t(s)])) {
        qsizetype lineStart = at;
        while (lineStart > 0 && isLineEnd(m_bytes[lineStart - 1]))
            --lineStart;
        const qsizetype contentEnd = lineStart;
        while (lineStart > 0 && !isLineEnd(m_bytes[lineStart - 1]))
            --lineStart;
        qsizetype b = lineStart, e = contentEnd;
        trim(m_bytes, b, e);
        if (b < e) {
            // The end of that line, with its own line end.
            at = contentEnd;
            if (at < m_bytes.size())
                at += m_bytes[at] == '\r' && at + 1 < m_bytes.size() && m_bytes[at + 1] == '\n' ? 2 : 1;
            break;
        }
        at = lineStart;
    }
    const QByteArray newLine = keyBytes + '=' + safeValue + end;
    if (at >= m_bytes.size())
        appendLines(newLine);
    else
        splice(at, 0, newLine);
}

QByteArray ProfileDocument::toBytes() const
{
    QByteArray bytes = m_bytes;
    // Windows-1252 bytes that happen to be valid UTF-8 would be read back as
    // UTF-8, other characters than were written: such a file becomes UTF-8.
    if (m_windows1252 && !isAscii(bytes.constData(), bytes.size()) && isValidUtf8(bytes))
        bytes = fromWindows1252(bytes).toUtf8();
    return m_byteOrderMark ? kByteOrderMark + bytes : bytes;
}

ProfileLoad loadProfile(const QString& path, ProfileDocument& document)
{
    QByteArray content;
    switch (SafeFile::readAll(path, content, MaxProfileSize)) {
    case SafeFile::ReadResult::Read:
        document = ProfileDocument(content);
        return ProfileLoad::Loaded;
    case SafeFile::ReadResult::Missing:
        document = ProfileDocument();
        return ProfileLoad::Missing;
    case SafeFile::ReadResult::TooLarge:
        return ProfileLoad::TooLarge;
    case SafeFile::ReadResult::Refused:
        break;
    }
    return ProfileLoad::Unreadable;
}

ProfileSave saveProfile(const QString& path, const ProfileDocument& document, const std::function<void()>& whileWaiting)
{
    const QByteArray bytes = document.toBytes();
    if (bytes.size() > MaxProfileSize)
        return ProfileSave::TooLarge;
    return SafeFile::replace(path, bytes, whileWaiting) ? ProfileSave::Saved : ProfileSave::Failed;
}

namespace {

QString tooLarge(const QString& path)
{
    return QStringLiteral("The file is larger than %1 KiB, the most a settings file may hold: %2")
        .arg(MaxProfileSize / 1024)
        .arg(path);
}

QString systemReason(const QString& path)
{
    const int error = errno;
    return (error == EWOULDBLOCK ? QStringLiteral("Another program holds the settings folder")
                                 : QString::fromLocal8Bit(std::strerror(error)))
           + QStringLiteral(": ") + path;
}

} // namespace

QString profileProblem(ProfileLoad load, const QString& path)
{
    return load == ProfileLoad::TooLarge ? tooLarge(path) : systemReason(path);
}

QString profileProblem(ProfileSave save, const QString& path)
{
    return save == ProfileSave::TooLarge ? tooLarge(path) : systemReason(path);
}

std::optional<int> parseProfileInteger(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(?:0[xX]([0-9A-Fa-f]{1,8})|([0-9]+))$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool negative = match.captured(1) == QLatin1String("-");
    bool ok = false;
    qint64 magnitude = 0;
    if (match.hasCaptured(2)) {
        // Hexadecimal is a 32-bit pattern: 0xFFFFFFFF is -1.
        magnitude = qint64(qint32(match.captured(2).toUInt(&ok, 16)));
    } else {
        magnitude = match.captured(3).toLongLong(&ok, 10);
        if (!ok || magnitude > qint64(INT32_MAX) + 1)
            return std::nullopt;
    }
    const qint64 result = negative ? -magnitude : magnitude;
    if (!ok || result < INT32_MIN || result > INT32_MAX)
        return std::nullopt;
    return int(result);
}
