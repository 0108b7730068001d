/*
 * Tests the server-time tag codec. parse_server_time reads a UTC timestamp ending in 'Z' into
 * milliseconds since the Unix epoch, and format_server_time writes the fixed form with three
 * fraction digits. The parser is lenient about field width, a leading '+' and zero padding. It
 * refuses lowercase separators, offsets, out-of-range fields, years outside 1 to 9999 and times
 * before the epoch. days_from_civil and parse_fraction_millis are also checked on their own.
 */
#include "protocol/server_time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tamber::protocol {
namespace {

TEST(ParseServerTime, ReadsValidTimes) {
    // A fraction is padded on the right and cut after three digits. A day number past the end of
    // its month rolls into the next month, and second 60 equals midnight of the following day, so
    // distinct texts can share one value. Fields may have any number of digits and a leading '+'.
    const std::vector<std::pair<std::string_view, std::uint64_t>> cases = {
        {"2024-01-02T03:04:05.678Z", 1704164645678},
        {"2024-01-02T03:04:05Z", 1704164645000},
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T00:00:00.001Z", 1},
        {"2024-01-02T03:04:05.6Z", 1704164645600},
        {"2024-01-02T03:04:05.67Z", 1704164645670},
        {"2024-01-02T03:04:05.6789Z", 1704164645678},
        {"2024-02-31T00:00:00Z", 1709337600000},
        {"2024-03-02T00:00:00Z", 1709337600000},
        {"2024-02-29T12:00:00Z", 1709208000000},
        {"2024-01-02T23:59:60Z", 1704240000000},
        {"2024-01-03T00:00:00Z", 1704240000000},
        {"2024-1-2T3:4:5Z", 1704164645000},
        {"+2024-01-02T03:04:05Z", 1704164645000},
        {"2024-+01-02T+03:04:05Z", 1704164645000},
        {"0002024-01-02T03:04:05Z", 1704164645000},
        {"9999-12-31T23:59:59.999Z", 253402300799999},
        {"2000-03-01T00:00:00Z", 951868800000},
        // The shape servers send, with fields at their bounds.
        {"2024-02-31T00:00:00.000Z", 1709337600000},
        {"2024-01-02T23:59:60.500Z", 1704240000500},
        {"2024-12-31T23:59:59.999Z", 1735689599999},
    };
    for (const auto& [text, millis] : cases) {
        EXPECT_EQ(parse_server_time(text), millis) << text;
    }
}

TEST(ParseServerTime, RefusesWhatDoesNotRead) {
    // Refusals include a fraction with no digits or with a sign, and separators other than 'T' and
    // '.'. Others are a missing or lowercase 'Z', two or four time fields, an empty field, a sign
    // without digits, and a year too large to hold.
    for (const std::string_view text : {"",
                                        "Z",
                                        "T",
                                        "TZ",
                                        "2024-01-02T",
                                        "2024-01-02TZ",
                                        "2024-01-02T03:04:05.Z",
                                        "2024-01-02T03:04:05.6xZ",
                                        "2024-01-02T03:04:05.-5Z",
                                        "2024-01-02T03:04:05.+5Z",
                                        "2024-01-02t03:04:05Z",
                                        "2024-01-02T03:04:05z",
                                        "2024-01-02T03:04:05+00:00",
                                        "2024-01-02T24:00:00Z",
                                        "2024-01-02T23:60:00Z",
                                        "2024-01-02T23:59:61Z",
                                        "2024-13-02T00:00:00Z",
                                        "2024-00-02T00:00:00Z",
                                        "2024-01-32T00:00:00Z",
                                        "2024-01-00T00:00:00Z",
                                        "0000-01-01T00:00:00Z",
                                        "10000-01-01T00:00:00Z",
                                        "2024-01-02-03T00:00:00Z",
                                        "2024-01T00:00:00Z",
                                        "2024-01-02T03:04Z",
                                        "2024-01-02T03:04:05:06Z",
                                        "2024--01-02T03:04:05Z",
                                        "2024-01-02T03::05Z",
                                        "2024-01-02T+:04:05Z",
                                        "2024-01-02T-3:04:05Z",
                                        "2024-01-02T 3:04:05Z",
                                        "1969-12-31T23:59:59.999Z",
                                        "0000-01-01T00:00:00.000Z",
                                        "2024-13-02T00:00:00.000Z",
                                        "2024-01-32T00:00:00.000Z",
                                        "2024-01-02T24:00:00.000Z",
                                        "2024-01-02T23:59:61.000Z",
                                        "2024-01-02T03:04:05.6x8Z",
                                        "2024-01-02 03:04:05.678Z",
                                        "2024-01-02T03:04:05,678Z",
                                        "2024-01-02T03:04:05.678",
                                        "x2024-01-02T03:04:05Z",
                                        "99999999999999999999999-01-02T03:04:05Z"}) {
        EXPECT_EQ(parse_server_time(text), std::nullopt) << text;
    }
}

// Years above 9999 are written with as many digits as they need, up to the last millisecond
// UINT64_MAX can hold, though the parser refuses such years.
TEST(FormatServerTime, WritesTheTagForm) {
    EXPECT_EQ(format_server_time(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(format_server_time(1704164645678), "2024-01-02T03:04:05.678Z");
    EXPECT_EQ(format_server_time(1709208000001), "2024-02-29T12:00:00.001Z");
    EXPECT_EQ(format_server_time(253402300799999), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(format_server_time(253402300800000), "10000-01-01T00:00:00.000Z");
    EXPECT_EQ(format_server_time(UINT64_MAX), "584556019-04-03T14:25:51.615Z");
}

TEST(FormatServerTime, ReadsBackThroughTheParser) {
    // Each step triples the value and adds one day less a millisecond. The 15 values 0, 86399999,
    // 345599996, ... thus spread across the whole range and vary the time of day. The bound is the
    // first millisecond of year 10000, which the parser refuses.
    for (std::uint64_t millis = 0; millis < 253402300800000; millis = millis * 3 + 86399999) {
        EXPECT_EQ(parse_server_time(format_server_time(millis)), millis);
    }
}

// The static_asserts prove days_from_civil is usable at compile time; it returns a signed day
// count, negative before the epoch.
TEST(DaysFromCivil, CountsFromTheEpoch) {
    static_assert(days_from_civil(1970, 1, 1) == 0);
    static_assert(days_from_civil(1969, 12, 31) == -1);
    static_assert(days_from_civil(2000, 3, 1) == 11017);
    static_assert(days_from_civil(1, 1, 1) == -719162);
    EXPECT_EQ(days_from_civil(2024, 1, 2), 19724);
}

// The argument is the digits after '.', without 'Z'. Every character must be a digit, even past
// the third, so a sign is refused, and so is an empty string.
TEST(ParseFractionMillis, TakesTheFirstThreeDigits) {
    EXPECT_EQ(parse_fraction_millis("0"), 0u);
    EXPECT_EQ(parse_fraction_millis("6"), 600u);
    EXPECT_EQ(parse_fraction_millis("67"), 670u);
    EXPECT_EQ(parse_fraction_millis("678"), 678u);
    EXPECT_EQ(parse_fraction_millis("678999999999999999999999"), 678u);
    EXPECT_EQ(parse_fraction_millis(""), std::nullopt);
    EXPECT_EQ(parse_fraction_millis("6789x"), std::nullopt);
    EXPECT_EQ(parse_fraction_millis("+5"), std::nullopt);
}

}  // namespace
}  // namespace tamber::protocol
