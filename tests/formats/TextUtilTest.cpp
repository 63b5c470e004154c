#include "formats/TextUtil.h"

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

} // namespace
