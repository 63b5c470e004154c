#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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
    // A line of the file: where it starts and ends (before its line end).
    struct Line {
        qsizetype begin = 0, end = 0;
    };
    // A name looked for, prepared once for comparing with many lines.
    struct Name {
        explicit Name(const QString& name);
        QString text;
        QByteArray ascii;
        bool isAscii = false;
    };
    void index();
    Line lineAt(qsizetype offset) const;
    QString decode(qsizetype begin, qsizetype end) const;
    bool nameIs(qsizetype begin, qsizetype end, const Name& wanted) const;
    // The first section of that name: its header's index in m_sections, or -1.
    qsizetype findSection(const Name& section) const;
    qsizetype scanForSection(const Name& section) const;
    // The first key line of that name in section number `section`.
    struct KeyLine {
        Line line;
        qsizetype equals, nameBegin, nameEnd;
    };
    std::optional<KeyLine> findKey(qsizetype section, const Name& key) const;
    // The key lines of section number `s`, as a range of m_keys.
    std::pair<std::size_t, std::size_t> keysOf(qsizetype s) const;
    qsizetype sectionEnd(qsizetype s) const;
    void splice(qsizetype at, qsizetype removed, const QByteArray& text);
    QByteArray encode(const QString& text);
    QByteArray lineEnd() const;

    // The file's bytes in its own encoding (without a byte-order mark), and an
    // index of where its section headers and key lines start: the text is
    // never held twice, so that any file up to MaxProfileSize is read and
    // looked up in bounded time and memory.
    QByteArray m_bytes;
    std::vector<quint32> m_sections;
    std::vector<quint32> m_keys;
    mutable std::vector<std::pair<QString, qsizetype>> m_sectionCache;  // sections looked up since the last change
    bool m_byteOrderMark = false;
    bool m_windows1252 = false;
};

// The largest settings file that is read or written: a file of every key with
// the longest values is a fraction of it; anything larger is no settings file.
inline constexpr qint64 MaxProfileSize = 1024 * 1024;

enum class ProfileLoad { Loaded, Missing, Unreadable, TooLarge };
// Reads the settings file without following a link. A missing file gives an
// empty document; a link, a folder, a device or an unreadable file is
// Unreadable (errno tells why), a file larger than MaxProfileSize TooLarge.
ProfileLoad loadProfile(const QString& path, ProfileDocument& document);

enum class ProfileSave { Saved, Failed, TooLarge };
// Replaces the whole settings file with the document at once (see
// SafeFile::replace): a reader or a crash sees either the old file or the new.
// On anything but Saved the file is as it was (Failed: errno tells why).
// whileWaiting runs while another program holds the folder (see SafeFile).
ProfileSave saveProfile(const QString& path, const ProfileDocument& document, const std::function<void()>& whileWaiting = {});

// Why a settings file could not be read or written, for a message: the
// system's reason (or the size limit) and the file.
QString profileProblem(ProfileLoad load, const QString& path);
QString profileProblem(ProfileSave save, const QString& path);

// An integer as stored in a profile: optional sign, then decimal digits or
// 0x/0X and hexadecimal digits (a 32-bit pattern). Anything else is no integer.
std::optional<int> parseProfileInteger(const QString& text);
