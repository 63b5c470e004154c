#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The settings file as text, read and written by the rules of the classic
// private profile functions:
//  - "[Section]" opens a section; the name ends at the first "]" and is
//    trimmed. Lines before the first section belong to none and are never read.
//  - "Key=Value": the key is what stands before the first "=", trimmed; the
//    value is everything after it (no inline comments). A line without "="
//    and a line whose first non-blank is ";" are never read.
//  - Sections and keys match without regard to case; the first of two equal
//    names wins.
//  - A value is trimmed, one pair of matching quotes around the whole value is
//    removed, and at most MaxValueLength characters are returned.
//  - A line ends at LF, CR LF or a CR alone; a UTF-8 byte-order mark is skipped.
//
// The file's bytes are its own: a file that is valid UTF-8 is read and written
// as UTF-8, any other as Windows-1252 (the code page a Windows machine writes
// it in). It stays in its encoding until a value needs a character that the
// encoding cannot hold; then the whole file is written as UTF-8. Writing keeps
// every line that it does not replace, with its own line end.
class ProfileDocument {
public:
    static constexpr int MaxValueLength = 2047;

    ProfileDocument() = default;
    explicit ProfileDocument(const QByteArray& content);

    std::optional<QString> value(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Writes one key: replaces the value of an existing key in place (keeping
    // the key's spelling and its line's place and end), appends a new key after
    // the last non-blank line of its section, or appends a new section with the
    // key at the end. Runs of CR and LF in the value are written as one space,
    // so that a value can never add lines.
    void write(const QString& section, const QString& key, const QString& value);

    QByteArray toBytes() const;

private:
    struct Line {
        QString text;
        QString end;  // "\n", "\r\n", "\r" or nothing on a last line
    };
    qsizetype findSection(const QString& section) const;
    qsizetype sectionEnd(qsizetype header) const;
    void insertLine(qsizetype at, const QString& text);

    QList<Line> m_lines;
    bool m_byteOrderMark = false;
    bool m_windows1252 = false;
};

// The largest settings file that is read; anything larger is no settings file.
inline constexpr qint64 MaxProfileSize = 16 * 1024 * 1024;

enum class ProfileLoad { Loaded, Missing, Unreadable };
// Reads the settings file without following a link. A missing file gives an
// empty document; a link, a folder, a device or an unreadable file is Unreadable.
ProfileLoad loadProfile(const QString& path, ProfileDocument& document);

// Replaces the whole settings file with the document at once (see
// SafeFile::replace): a reader or a crash sees either the old file or the new.
// False when it could not be written; the file is then as it was.
bool saveProfile(const QString& path, const ProfileDocument& document);

// An integer as stored in a profile: optional sign, then decimal digits or
// 0x/0X and hexadecimal digits (a 32-bit pattern). Anything else is no integer.
std::optional<int> parseProfileInteger(const QString& text);
