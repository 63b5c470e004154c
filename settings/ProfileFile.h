#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Reader and writer for the settings file, a profile (INI) file read and
// written by the rules of the classic private profile functions:
//  - "[Section]" opens a section; the name ends at the first "]" and is
//    trimmed. Lines before the first section belong to none and are never read.
//  - "Key=Value": the key is what stands before the first "=", trimmed; the
//    value is everything after it (no inline comments). A line without "="
//    and a line whose first non-blank is ";" are never read.
//  - Sections and keys match without regard to case; the first of two equal
//    names wins.
//  - A value is trimmed, one pair of matching quotes around the whole value is
//    removed, and at most MaxValueLength characters are returned.
//  - LF and CRLF line ends are both read; a UTF-8 byte-order mark is skipped.
class ProfileReader {
public:
    static constexpr int MaxValueLength = 2047;

    // Reads the whole file. A missing file reads as empty and is no failure;
    // false when the file exists but cannot be read (a folder, no access).
    bool load(const QString& path);

    std::optional<QString> value(const QString& section, const QString& key) const;

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

private:
    QList<QByteArray> m_lines;
};

// Writes one key: replaces the value of an existing key in place (keeping the
// key's spelling and its line's place and end), appends a new key after the
// last non-blank line of its section, or appends a new section with the key at
// the end of the file. Every other byte of the file stays as it was.
//
// Each write is atomic (written beside the file and renamed over it), keeps an
// existing file's mode and creates a new file readable by its owner only,
// because the file holds passwords. A file with no write permission bit counts
// as read-only even for root. Runs of CR and LF in the value are written as one
// space, so that a value can never add lines to the file. Returns false when
// the key could not be written; the file is then unchanged.
bool writeProfileString(const QString& path, const QString& section, const QString& key, const QString& value);

// An integer as stored in a profile: optional sign, then decimal digits or
// 0x/0X and hexadecimal digits (a 32-bit pattern). Anything else is no integer.
std::optional<int> parseProfileInteger(const QString& text);
