/*
 * Checks isDecimal, which accepts a number in the classic grammar with a given decimal separator,
 * and mapAddress, which builds a map query URL from two coordinate texts. The first test lists
 * accepted and refused texts for '.' and for ','. The second compiles a German locale with
 * localedef and switches LC_NUMERIC so the result is shown not to follow the process locale. The
 * third checks that the query keeps the values as typed while percent-encoding what could end or
 * extend it.
 */
#include "gps/Decimal.h"
#include "gps/MapAddress.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

namespace {

TEST(DecimalTest, TheClassicGrammar)
{
    // Surrounding blanks are allowed but tabs and newlines are not, an exponent may lack digits
    // ("1e", "1e+"), underflow such as 1e-400 passes while overflow such as 1e309 fails, and hex,
    // inf and nan are refused.
    const std::pair<const char*, bool> fullStop[] = {
        {"0", true}, {"-37.8349", true}, {"+145.1879", true}, {"  50.0  ", true}, {"1.", true}, {".5", true},
        {"1e5", true}, {"1E-3", true}, {"1e", true}, {"1e+", true}, {"2.5e", true}, {"1e-400", true},
        {"1e309", false}, {"-1e309", false}, {".", false}, {"-", false}, {"e3", false}, {"", false}, {" ", false},
        {"12,5", false}, {"1,000", false}, {"1.2.3", false}, {"\t1", false}, {"1\n", false}, {"inf", false},
        {"nan", false}, {"1e5x", false}, {"- 1", false}, {"1 2", false}, {"0x10", false}, {"+-1", false},
    };
    for (const auto& [text, decimal] : fullStop)
        EXPECT_EQ(isDecimal(QLatin1String(text), QLatin1Char('.')), decimal) << '"' << text << "\" with a full stop";

    // With a comma separator a full stop is refused.
    const std::pair<const char*, bool> comma[] = {{"12,5", true}, {"12.5", false}, {"-0,25e2", true}, {",", false}};
    for (const auto& [text, decimal] : comma)
        EXPECT_EQ(isDecimal(QLatin1String(text), QLatin1Char(',')), decimal) << '"' << text << "\" with a comma";
}

// The test does not depend on the process's numeric locale: under a locale
// whose decimal separator is a comma, an out-of-range value still fails.
TEST(DecimalTest, TheProcessLocaleDoesNotMatter)
{
    QTemporaryDir locales;
    QProcess localedef;
    // Compiles de_DE into a temporary folder that LOCPATH then points setlocale at, so no
    // installed locale is needed; the test is skipped when localedef is missing or fails.
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                   QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        GTEST_SKIP() << "no German locale could be compiled (localedef, Debian's package locales)";
    ::setenv("LOCPATH", QFile::encodeName(locales.path()).constData(), 1);
    ASSERT_NE(::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // Confirms the switch took effect, so the checks below truly run under a comma locale.
    ASSERT_STREQ(::localeconv()->decimal_point, ",");

    // Overflow is refused under either separator, whatever the process locale's decimal point.
    EXPECT_FALSE(isDecimal(QStringLiteral("1,5e400"), QLatin1Char(',')));
    EXPECT_FALSE(isDecimal(QStringLiteral("1.5e400"), QLatin1Char('.')));
    EXPECT_TRUE(isDecimal(QStringLiteral("-37,8349"), QLatin1Char(',')));
    EXPECT_TRUE(isDecimal(QStringLiteral("1e-400"), QLatin1Char('.')));

    ::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
}

TEST(DecimalTest, MapAddressHoldsTheValuesAsTypedWithinTheQuery)
{
    // The blanks around the first value are dropped before it goes into the query.
    EXPECT_EQ(mapAddress(QStringLiteral(" -37.8349 "), QStringLiteral("145.1879")).toString(),
              QStringLiteral("https://maps.google.com/maps?f=q&source=s_q&hl=en&geocode=&q=-37.8349,145.1879&ie=UTF8&z=16"));
    // Nothing a value holds can end the query value or add a parameter.
    const QUrl tricky = mapAddress(QStringLiteral("1&z=3#top"), QStringLiteral("+2 3"));
    // In the fully encoded form the &, =, #, + and blank inside the values are percent-encoded, so
    // the fragment stays empty and z=16 remains the only z parameter.
    EXPECT_EQ(tricky.toString(QUrl::FullyEncoded),
              QStringLiteral("https://maps.google.com/maps?f=q&source=s_q&hl=en&geocode=&q=1%26z%3D3%23top,%2B2%203&ie=UTF8&z=16"));
    EXPECT_EQ(tricky.fragment(), QString());
    EXPECT_EQ(tricky.host(), QStringLiteral("maps.google.com"));
}

} // namespace
