/*
 * Holds the fixed token lists for the four format builders, and help texts for the few tokens this
 * program can explain itself. The lists are a function-local static, built once on the first call
 * and returned by reference, so a caller may keep the reference for the life of the program.
 */
#include "formats/TokenVocabularies.h"

#include <array>
#include <stdexcept>

const QStringList& tokenVocabulary(int frameIndex)
{
    static const std::array<QStringList, 4> vocabularies = {
        QStringList{"[ESN]", "[DATE]", "[TIME]", "[INTERVAL]", "[RAW1]", "[RAW2]", "[RAW3]", "[RAW4]", "[SCALED1]",
                    "[SCALED2]", "[SCALED3]", "[SCALED4]", "[DES1]", "[DES2]", "[DES3]", "[DES4]", "[UNITS1]",
                    "[UNITS2]", "[UNITS3]", "[UNITS4]", "[SEP1]", "[SEP2]", "[%tHELLO]", "[DES_LONG]", "[DES_SHORT]"},
        QStringList{"[ESN]", "[DATE]", "[TIME]", "[SEP1]", "[SEP2]", "[RAW1]", "[RAW2]", "[RAW3]", "[RAW4]",
                    "[SCALED1]", "[SCALED2]", "[SCALED3]", "[SCALED4]", "[UNITS1]", "[UNITS2]", "[UNITS3]",
                    "[UNITS4]", "[%tHELLO]", "[DES_LONG]", "[DES_SHORT]"},
        QStringList{"[ESN]", "[DATE]", "[TIME]", "[PARAM1]", "[PARAM2]", "[PARAM3]", "[PARAM4]", "[PARAM5]", "[SEP1]",
                    "[SEP2]", "[%tHELLO]", "[DES_LONG]", "[DES_SHORT]"},
        QStringList{"[ESN]", "[DATE]", "[TIME]", "[SCALED1]", "[SCALED2]", "[SCALED3]", "[SCALED4]", "[PARAM1]",
                    "[PARAM2]", "[PARAM3]", "[PARAM4]", "[PARAM5]", "[SEP1]", "[SEP2]", "[%tHELLO]", "[DES_LONG]",
                    "[DES_SHORT]"},
    };
    // Any index outside 0 to 3, such as -1 or 4, throws std::out_of_range instead of reading past
    // the array.
    if (frameIndex < 0 || frameIndex >= int(vocabularies.size()))
        throw std::out_of_range("no such format frame");
    return vocabularies[std::size_t(frameIndex)];
}

// Only [DATE], [TIME], [SEP1] and [SEP2] get a text. The match is exact and case-sensitive, so
// "[date]" or " [DATE]" returns an empty string, like every other token.
QString tokenDescription(const QString& token)
{
    if (token == QLatin1String("[DATE]"))
        return QStringLiteral("The date, written in this page's \"Date\" format");
    if (token == QLatin1String("[TIME]"))
        return QStringLiteral("The time, written in this page's \"Time\" format");
    if (token == QLatin1String("[SEP1]"))
        return QStringLiteral("The character chosen under \"Separator 1\": comma, space or tab");
    if (token == QLatin1String("[SEP2]"))
        return QStringLiteral("The character chosen under \"Separator 2\": comma, space or tab");
    return {};
}
