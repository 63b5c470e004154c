/*
 * Checks and converts the bytes of text files: a UTF-8 check done byte by byte, a Windows-1252
 * decoder that keeps every byte, an encoder that refuses what it cannot place, and a trim of
 * blanks and controls. The two Windows-1252 functions share one table for 0x80 to 0x9F; every
 * other byte stands for the character of the same value.
 */
#include "text/TextUtil.h"

#include <QStringDecoder>
#include <algorithm>
#include <iterator>

QString trimmedOfControls(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    // Compares UTF-16 units, so everything up to U+0020 counts as blank while U+00A0 stays; an
    // all-blank text stops with begin equal to end and gives an empty string.
    while (begin < end && text[begin] <= QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] <= QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

namespace {

// 0x80 to 0x9F; the five bytes Windows-1252 leaves undefined map to the C1
// controls of the same value, as Windows itself maps them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

// Strict UTF-8 as Qt's decoder takes it: no overlong forms, no surrogates,
// nothing above U+10FFFF. Checked in place, without decoding the text.
bool isValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p++;
        if (b < 0x80)
            continue;
        int more = 0;
        unsigned min = 0, code = 0;
        // The lead byte's high bits give the count of continuation bytes and the smallest code
        // point that length may carry; C0 AF builds 0x2F, below its minimum of 0x80, so the
        // overlong form is refused.
        if ((b & 0xE0) == 0xC0) {
            more = 1, min = 0x80, code = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2, min = 0x800, code = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, code = b & 0x07;
        } else {
            // Bare continuation bytes 0x80 to 0xBF and lead bytes from 0xF8 up start no sequence.
            return false;
        }
        // A sequence cut off by the end of the data, such as E2 82, is invalid.
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        p += more;
        // F4 90 80 80 builds 0x110000, above the limit, and ED A0 80 builds 0xD800, a surrogate;
        // both fail here.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

QString fromWindows1252(const QByteArray& bytes)
{
    // One character per byte, so the result is sized up front and filled through a raw pointer.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b >= 0x80 && b < 0xA0 ? QChar(kWindows1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

std::optional<QByteArray> toWindows1252(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Everything else, the C1 controls included, must appear in the table to have a byte.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            *out++ = char(u);
            continue;
        }
        const auto* found = std::find(std::begin(kWindows1252High), std::end(kWindows1252High), u);
        // Surrogate halves are never in the table, so any character beyond U+FFFF makes the whole
        // text fail.
        if (found == std::end(kWindows1252High))
            return std::nullopt;
        *out++ = char(0x80 + (found - std::begin(kWindows1252High)));
    }
    return bytes;
}
