#include "settings/ProfileFile.h"

#include "platform/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>


namespace {

// One line of the file, classified; `text` excludes the line end.
struct ParsedLine {
    enum Kind { Other, Section, Key } kind = Other;
    QByteArray name;   // section or key name, trimmed
    QByteArray value;  // raw value after the first "=" (keys only)
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

QByteArray lineText(QByteArray line, bool first)
{
    if (first && line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

QByteArray trimmed(const QByteArray& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

ParsedLine parseLine(const QByteArray& raw, bool first)
{
    const QByteArray text = trimmed(lineText(raw, first));
    ParsedLine line;
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        line.kind = ParsedLine::Section;
        line.name = trimmed(text.mid(1, close < 0 ? -1 : close - 1));
    } else if (!text.startsWith(';')) {
        const qsizetype eq = text.indexOf('=');
        if (eq >= 0) {
            line.kind = ParsedLine::Key;
            line.name = trimmed(text.left(eq));
            line.value = text.mid(eq + 1);
        }
    }
    return line;
}

bool sameName(const QByteArray& name, const QString& wanted)
{
    return QString::fromUtf8(name).compare(wanted, Qt::CaseInsensitive) == 0;
}

QList<QByteArray> splitLines(const QByteArray& content)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        end = end < 0 ? content.size() : end + 1;
        lines.append(content.mid(start, end - start));
        start = end;
    }
    return lines;
}

// Position of the first section of that name, or -1.
qsizetype findSection(const QList<QByteArray>& lines, const QString& section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine line = parseLine(lines[i], i == 0);
        if (line.kind == ParsedLine::Section && sameName(line.name, section))
            return i;
    }
    return -1;
}

// The end (exclusive) of the section whose header is at `header`.
qsizetype sectionEnd(const QList<QByteArray>& lines, qsizetype header)
{
    for (qsizetype i = header + 1; i < lines.size(); ++i)
        if (parseLine(lines[i], false).kind == ParsedLine::Section)
            return i;
    return lines.size();
}

} // namespace

bool ProfileReader::load(const QString& path)
{
    m_lines.clear();
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    m_lines = splitLines(content);
    return true;
}

std::optional<QString> ProfileReader::value(const QString& section, const QString& key) const
{
    const qsizetype header = findSection(m_lines, section);
    if (header < 0)
        return std::nullopt;
    const qsizetype end = sectionEnd(m_lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const ParsedLine line = parseLine(m_lines[i], false);
        if (line.kind != ParsedLine::Key || !sameName(line.name, key))
            continue;
        QByteArray raw = trimmed(line.value);
        if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
            raw = raw.mid(1, raw.size() - 2);
        QString text = QString::fromUtf8(raw);
        if (text.size() > MaxValueLength)
            text.truncate(text.at(MaxValueLength - 1).isHighSurrogate() ? MaxValueLength - 1 : MaxValueLength);
        return text;
    }
    return std::nullopt;
}

QString ProfileReader::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

int ProfileReader::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const auto text = value(section, key);
    if (!text)
        return defaultValue;
    return parseProfileInteger(*text).value_or(defaultValue);
}

bool ProfileReader::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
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

bool writeProfileString(const QString& path, const QString& section, const QString& key, const QString& value)
{
    if (!mayWriteFile(path))
        return false;
    const bool exists = QFileInfo::exists(path);

    QList<QByteArray> lines;
    if (exists) {
        QFile current(path);
        if (!current.open(QIODevice::ReadOnly))
            return false;
        lines = splitLines(current.readAll());
        if (current.error() != QFileDevice::NoError)
            return false;
    }

    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    const QByteArray safeValue = QString(value).replace(lineBreaks, QStringLiteral(" ")).toUtf8();
    const QByteArray eol = !lines.isEmpty() && lines.first().endsWith("\r\n") ? QByteArray("\r\n") : QByteArray("\n");

    auto insertAt = [&](qsizetype at, const QByteArray& text) {
        if (at == lines.size() && !lines.isEmpty() && !lines.last().endsWith('\n'))
            lines.last().append(eol);
        lines.insert(at, text + eol);
    };

    const qsizetype header = findSection(lines, section);
    if (header < 0) {
        insertAt(lines.size(), '[' + section.toUtf8() + ']');
        insertAt(lines.size(), key.toUtf8() + '=' + safeValue);
    } else {
        const qsizetype end = sectionEnd(lines, header);
        qsizetype found = -1;
        qsizetype lastFilled = header;
        for (qsizetype i = header + 1; i < end && found < 0; ++i) {
            const ParsedLine line = parseLine(lines[i], false);
            if (line.kind == ParsedLine::Key && sameName(line.name, key))
                found = i;
            if (!trimmed(lineText(lines[i], false)).isEmpty())
                lastFilled = i;
        }
        if (found >= 0) {
            const QByteArray& old = lines[found];
            const QByteArray ending = old.endsWith("\r\n") ? QByteArray("\r\n") : old.endsWith('\n') ? QByteArray("\n") : QByteArray();
            lines[found] = parseLine(old, false).name + '=' + safeValue + ending;
        } else {
            insertAt(lastFilled + 1, key.toUtf8() + '=' + safeValue);
        }
    }

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!exists)
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    for (const QByteArray& line : lines)
        if (out.write(line) != line.size())
            return false;
    // QSaveFile::commit() renames even when its own final flush fails short
    // (a full disk, a file size limit), which would leave a truncated file.
    if (!out.flush() || out.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
