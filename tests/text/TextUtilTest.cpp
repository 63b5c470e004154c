#include "text/TextUtil.h"

#include <QStringDecoder>
#include <gtest/gtest.h>
#include <random>

namespace {

bool qtSaysValid(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The in-place check agrees with Qt's own decoder, on edge cases and on random
// bytes weighted towards the ones that start and continue sequences.
TEST(TextUtilTest, Utf8CheckAgreesWithQt)
{
    for (const char* edge : {"", "a", "\xC3\xBC", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xED\x9F\xBF", "\xEF\xBF\xBF",
                             "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xC3", "\x80", "\xE2\x82"})
        EXPECT_EQ(isValidUtf8(QByteArray(edge)), qtSaysValid(QByteArray(edge))) << QByteArray(edge).toHex().toStdString();
    std::mt19937 random(1213);
    const unsigned char pool[] = {'a', 0x7F, 0x80, 0x8F, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 200000; ++round) {
        QByteArray bytes;
        for (int n = int(random() % 6); n > 0; --n)
            bytes += char(pool[random() % sizeof pool]);
        ASSERT_EQ(isValidUtf8(bytes), qtSaysValid(bytes)) << bytes.toHex().toStdString();
    }
}


// Every byte is one character and encodes back to itself; the bytes of
// 0x80 to 0x9F are Windows' own letters, its five undefined ones C1 controls.
TEST(TextUtilTest, Windows1252RoundTripsEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = fromWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(toWindows1252(text), std::optional<QByteArray>(all));

    const struct { unsigned char byte; char16_t character; } cases[] = {
        {0x41, u'A'}, {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x8A, u'\u0160'}, {0x9D, u'\u009D'},
        {0x9F, u'\u0178'}, {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text[c.byte], QChar(c.character)) << int(c.byte);
}

TEST(TextUtilTest, Windows1252RefusesCharactersWithoutAPlace)
{
    for (const QString& text : {QStringLiteral(u"\u0100"), QStringLiteral(u"a\u4E2Db"), QStringLiteral(u"\U0001F600"),
                                QStringLiteral(u"\u0080")})
        EXPECT_EQ(toWindows1252(text), std::nullopt) << text.toStdString();
}

TEST(TextUtilTest, TrimmedOfControls)
{
    const struct { const char16_t* text; const char16_t* trimmed; } cases[] = {
        {u"", u""}, {u" \t\r\n", u""}, {u"\x01" u"a b\x1F", u"a b"}, {u"  x  ", u"x"}, {u"\u00A0x\u00A0", u"\u00A0x\u00A0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimmedOfControls(QString::fromUtf16(c.text)), QString::fromUtf16(c.trimmed));
}

} // namespace
