/*
 * Checks the settings the collector reads: trimming, the size of each update unit, and
 * whole-number parsing with range checks. wholeNumber is the single parser; acceptsPort and
 * acceptsUpdateInterval only add their own limits before calling it.
 */
#include "settings/CollectorRanges.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace CollectorRanges {

namespace {

std::string_view trimmed(std::string_view s)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto begin = s.find_first_not_of(blanks);
    if (begin == std::string_view::npos)
        return {};
    // find_last_not_of cannot be npos here because a non-blank was found; "  42 " gives begin 2
    // and last 3, so "42".
    return s.substr(begin, s.find_last_not_of(blanks) - begin + 1);
}

} // namespace

long long unitSeconds(long long unitIndex)
{
    switch (unitIndex) {
    case 0: return 60;
    case 1: return 3600;
    default: return 86400;
    }
}

Range updateInterval(long long unitIndex)
{
    // Example: unit 1 (hours) gives 316224000 / 3600 = 87840 as the largest interval.
    return {1, MaxIntervalSeconds / unitSeconds(unitIndex)};
}

std::optional<long long> wholeNumber(std::string_view value, Range range)
{
    const std::string text(trimmed(value));
    // The prefix needs a character after it: "0x" alone is read as decimal and fails at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    if (*digits == '\0')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long result = std::strtoll(digits, &end, hex ? 16 : 10);
    // A nonzero errno from strtoll means the number is outside long long; a nonzero *end means
    // text follows the number.
    if (errno || *end || result < range.min || result > range.max)
        return std::nullopt;
    return result;
}

bool acceptsPort(std::string_view value)
{
    const std::string_view port = trimmed(value);
    if (port.empty())
        return true;
    // Digits only, so signs and hex are refused here although wholeNumber takes them; five digits
    // keep 99999 the largest candidate before the range check.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return wholeNumber(port, Port).has_value();
}

bool acceptsUpdateInterval(std::string_view value, long long unitIndex)
{
    return wholeNumber(value, updateInterval(unitIndex)).has_value();
}

std::string describe(Range range)
{
    return "a whole number from " + std::to_string(range.min) + " to " + std::to_string(range.max);
}

} // namespace CollectorRanges
