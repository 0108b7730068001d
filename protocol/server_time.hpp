#pragma once

// Server times: the "time" tag form "YYYY-MM-DDThh:mm:ss.sssZ" (UTC, proleptic Gregorian
// calendar) to and from Unix milliseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamber::protocol {

// Reads a "time" tag value into Unix milliseconds. Lenient about digit counts and a leading
// '+' on each number; only the first three fraction digits count; a day beyond the month's
// end counts on into the next month. Empty when the text does not read, or lies before 1970.
std::optional<std::uint64_t> parse_server_time(std::string_view text);

// Writes Unix milliseconds as "YYYY-MM-DDThh:mm:ss.mmmZ" (a year past 9999 with all its
// digits).
std::string format_server_time(std::uint64_t unix_ms);

// Days from 1970-01-01 to the given date (negative before it); months 1-12.
constexpr std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// Milliseconds of a fraction's digits (".6" 600, ".67" 670, ".6789" 678); empty unless the
// text is one or more ASCII digits.
std::optional<std::uint32_t> parse_fraction_millis(std::string_view digits);

}  // namespace tamber::protocol
