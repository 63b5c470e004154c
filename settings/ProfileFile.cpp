#include "settings/ProfileFile.h"

#include "formats/TextUtil.h"
#include "platform/SafeFile.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// One line of the file, classified.
struct ParsedLine {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;   // section or key name, trimmed
    QString value;  // raw value after the first "=" (keys only)
};

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

QString trimmed(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

ParsedLine parseLine(const QString& raw)
{
    const QString text = trimmed(raw);
    ParsedLine line;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        line.kind = ParsedLine::Section;
        line.name = trimmed(text.mid(1, close < 0 ? -1 : close - 1));
    } else if (!text.startsWith(u';')) {
        const qsizetype eq = text.indexOf(u'=');
        if (eq >= 0) {
            line.kind = ParsedLine::Key;
            line.name = trimmed(text.left(eq));
            line.value = text.mid(eq + 1);
        }
    }
    return line;
}

bool sameName(const QString& name, const QString& wanted) { return name.compare(wanted, Qt::CaseInsensitive) == 0; }

} // namespace

ProfileDocument::ProfileDocument(const QByteArray& content)
{
    QByteArray bytes = content;
    m_byteOrderMark = bytes.startsWith(kByteOrderMark);
    if (m_byteOrderMark)
        bytes.remove(0, kByteOrderMark.size());
    m_windows1252 = !isValidUtf8(bytes);
    const QString text = m_windows1252 ? fromWindows1252(bytes) : QString::fromUtf8(bytes);

    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        qsizetype next = end;
        if (next < text.size())
            next += text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n' ? 2 : 1;
        m_lines.append({text.mid(start, end - start), text.mid(end, next - end)});
        start = next;
    }
}

qsizetype ProfileDocument::findSection(const QString& section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const ParsedLine line = parseLine(m_lines[i].text);
        if (line.kind == ParsedLine::Section && sameName(line.name, section))
            return i;
    }
    return -1;
}

qsizetype ProfileDocument::sectionEnd(qsizetype header) const
{
    for (qsizetype i = header + 1; i < m_lines.size(); ++i)
        if (parseLine(m_lines[i].text).kind == ParsedLine::Section)
            return i;
    return m_lines.size();
}

std::optional<QString> ProfileDocument::value(const QString& section, const QString& key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const ParsedLine line = parseLine(m_lines[i].text);
        if (line.kind != ParsedLine::Key || !sameName(line.name, key))
            continue;
        QString text = trimmed(line.value);
        if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
            text = text.mid(1, text.size() - 2);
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

void ProfileDocument::insertLine(qsizetype at, const QString& text)
{
    // A new line ends as the file's first line does.
    const QString end = !m_lines.isEmpty() && !m_lines.first().end.isEmpty() ? m_lines.first().end : QStringLiteral("\n");
    if (at == m_lines.size() && !m_lines.isEmpty() && m_lines.last().end.isEmpty())
        m_lines.last().end = end;
    m_lines.insert(at, {text, end});
}

void ProfileDocument::write(const QString& section, const QString& key, const QString& value)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    const QString safeValue = QString(value).replace(lineBreaks, QStringLiteral(" "));

    const qsizetype header = findSection(section);
    if (header < 0) {
        insertLine(m_lines.size(), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(m_lines.size(), key + QLatin1Char('=') + safeValue);
        return;
    }
    const qsizetype end = sectionEnd(header);
    qsizetype lastFilled = header;
    for (qsizetype i = header + 1; i < end; ++i) {
        const ParsedLine line = parseLine(m_lines[i].text);
        if (line.kind == ParsedLine::Key && sameName(line.name, key)) {
            m_lines[i].text = line.name + QLatin1Char('=') + safeValue;
            return;
        }
        if (!trimmed(m_lines[i].text).isEmpty())
            lastFilled = i;
    }
    insertLine(lastFilled + 1, key + QLatin1Char('=') + safeValue);
}

QByteArray ProfileDocument::toBytes() const
{
    QString text;
    for (const Line& line : m_lines)
        text += line.text + line.end;
    std::optional<QByteArray> bytes;
    if (m_windows1252)
        bytes = toWindows1252(text);
    // Windows-1252 bytes that happen to be valid UTF-8 would be read back as
    // UTF-8, other characters than were written: such a file becomes UTF-8.
    const auto nonAscii = [](const QByteArray& b) { return std::any_of(b.begin(), b.end(), [](char c) { return c & 0x80; }); };
    if (bytes && nonAscii(*bytes) && isValidUtf8(*bytes))
        bytes.reset();
    if (!bytes)
        bytes = text.toUtf8();
    return m_byteOrderMark ? kByteOrderMark + *bytes : *bytes;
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
    case SafeFile::ReadResult::Refused:
        break;
    }
    return ProfileLoad::Unreadable;
}

bool saveProfile(const QString& path, const ProfileDocument& document)
{
    return SafeFile::replace(path, document.toBytes());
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
