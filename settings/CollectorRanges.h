#pragma once

#include <optional>
#include <string>
#include <string_view>

// The values the collector accepts, in one place: the window marks what the
// collector would refuse, and the collector can check against the same
// table. Plain C++, so that the collector needs no Qt for it.
namespace CollectorRanges {

struct Range {
    long long min;
    long long max;
};

// A mail server's port; an empty one stands for the protocol's usual port.
inline constexpr Range Port{1, 65535};
// The update unit's item index: 0 minutes, 1 hours, 2 days.
inline constexpr Range UpdateUnitIdx{0, 2};
// The longest wait between two mail checks: ten years.
inline constexpr long long MaxIntervalSeconds = 10LL * 366 * 86400;

// Seconds of one update unit; a unit outside the range counts as days, as
// the collector then assumes.
long long unitSeconds(long long unitIndex);
// The update interval in units: 1 up to ten years' worth.
Range updateInterval(long long unitIndex);

// A value as the collector reads it from the settings file: blanks around it
// removed, then a whole number (decimal, or hexadecimal after "0x") within
// the range; nothing otherwise.
std::optional<long long> wholeNumber(std::string_view value, Range range);

// A port as the mail check takes it: blanks removed, then empty (the usual
// port) or at most five digits within Port.
bool acceptsPort(std::string_view value);
bool acceptsUpdateInterval(std::string_view value, long long unitIndex);

// The range in words, for a message: "a whole number from 1 to 65535".
std::string describe(Range range);

} // namespace CollectorRanges
