#include "protocol/server_time.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace tamber::protocol {
namespace {

// Reads one or more ASCII digits with an optional leading '+'; empty on anything else or on
// a value past `max`.
std::optional<std::int64_t> read_field(std::string_view text, std::int64_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > max) return std::nullopt;
    }
    return value;
}

// Splits `text` at every `separator` into exactly N pieces; empty when the count differs.
template <std::size_t N>
std::optional<std::array<std::string_view, N>> split_exact(std::string_view text, char separator) {
    std::array<std::string_view, N> pieces;
    for (std::size_t i = 0; i < N; ++i) {
        const auto at = text.find(separator);
        if (i + 1 == N) {
            if (at != std::string_view::npos) return std::nullopt;
            pieces[i] = text;
        } else {
            if (at == std::string_view::npos) return std::nullopt;
            pieces[i] = text.substr(0, at);
            text.remove_prefix(at + 1);
        }
    }
    return pieces;
}

void append_padded(std::string& out, std::uint64_t value, std::size_t width) {
    std::array<char, 20> digits;
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = n; i < width; ++i) out += '0';
    while (n != 0) out += digits[--n];
}

// The time of a text in the one shape that servers send, "YYYY-MM-DDTHH:MM:SS.mmmZ", read
// at fixed places; empty for any other text, which the general reader then takes. It
// accepts exactly what the general reader accepts of that shape, with the same bounds.
// Whether the text has the one shape that servers send, "YYYY-MM-DDTHH:MM:SS.mmmZ", which
// is then read at fixed places.
bool has_usual_shape(std::string_view text) {
    if (text.size() != 24) return false;
    // Three words of eight bytes, checked at once: the separators must match exactly, and
    // each digit place must hold 0x30-0x39 (high nibble 3 before and after adding 6).
    // The little-endian words of "0000-00-", "00T00:00" and ":00.000Z", and the masks of
    // their digit places.
    constexpr std::uint64_t kShape[3] = {0x2D30302D30303030ULL, 0x30303A3030543030ULL,
                                         0x5A3030302E30303AULL};
    constexpr std::uint64_t kDigits[3] = {0x00FFFF00FFFFFFFFULL, 0xFFFF00FFFF00FFFFULL,
                                          0x00FFFFFF00FFFF00ULL};
    std::uint64_t bad = 0;
    for (int i = 0; i < 3; ++i) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + 8 * i, 8);
        if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
        const std::uint64_t digits = kDigits[i];
        bad |= (word ^ kShape[i]) & ~digits;
        bad |= ((word & 0xF0F0F0F0F0F0F0F0ULL) ^ 0x3030303030303030ULL) & digits;
        bad |= (((word + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) ^ 0x3030303030303030ULL) &
               digits;
    }
    return bad == 0;
}

// The Unix time of a UTC date and time given as non-negative fields; empty when a field is
// out of its range or the time lies before 1970.
std::optional<std::uint64_t> unix_millis(std::int64_t year, std::int64_t month, std::int64_t day,
                                         std::int64_t hours, std::int64_t minutes,
                                         std::int64_t seconds, std::int64_t millis) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hours > 23 ||
        minutes > 59 || seconds > 60)
        return std::nullopt;
    // Every field is bounded, so the sum cannot overflow 64 bits.
    const std::int64_t total =
        (days_from_civil(year, month, day) * 86400 + hours * 3600 + minutes * 60 + seconds) * 1000 +
        millis;
    if (total < 0) return std::nullopt;
    return static_cast<std::uint64_t>(total);
}

}  // namespace

std::optional<std::uint32_t> parse_fraction_millis(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t millis = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c < '0' || c > '9') return std::nullopt;
        if (i < 3) millis = millis * 10 + static_cast<std::uint32_t>(c - '0');
    }
    for (std::size_t i = digits.size(); i < 3; ++i) millis *= 10;
    return millis;
}

std::optional<std::uint64_t> parse_server_time(std::string_view text) {
    if (has_usual_shape(text)) {
        const auto number = [&](std::size_t at, std::size_t digits) {
            std::int64_t value = 0;
            for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
            return value;
        };
        return unix_millis(number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2),
                           number(17, 2), number(20, 3));
    }
    const auto t = text.find('T');
    if (t == std::string_view::npos || t + 1 == text.size() || text.back() != 'Z') {
        return std::nullopt;
    }
    const auto date = split_exact<3>(text.substr(0, t), '-');
    if (!date) return std::nullopt;
    const auto year = read_field((*date)[0], 9999);
    const auto month = read_field((*date)[1], 12);
    const auto day = read_field((*date)[2], 31);
    if (!year || !month || !day) return std::nullopt;

    // A text "...TZ" leaves an empty time, which the clock split below refuses.
    std::string_view time = text.substr(t + 1, text.size() - t - 2);
    std::string_view fraction = "0";
    if (const auto dot = time.find('.'); dot != std::string_view::npos) {
        fraction = time.substr(dot + 1);
        time = time.substr(0, dot);
    }
    const auto clock = split_exact<3>(time, ':');
    if (!clock) return std::nullopt;
    const auto hours = read_field((*clock)[0], 23);
    const auto minutes = read_field((*clock)[1], 59);
    const auto seconds = read_field((*clock)[2], 60);
    const auto millis = parse_fraction_millis(fraction);
    if (!hours || !minutes || !seconds || !millis) return std::nullopt;
    return unix_millis(*year, *month, *day, *hours, *minutes, *seconds, *millis);
}

std::string format_server_time(std::uint64_t unix_ms) {
    // Unsigned arithmetic throughout: the day count of the largest input fits easily, and
    // the era arithmetic below never goes negative for days since 1970.
    const std::uint64_t days = unix_ms / 86400000;
    const std::uint64_t second_of_day = (unix_ms / 1000) % 86400;
    const std::uint64_t millis = unix_ms % 1000;

    const std::uint64_t z = days + 719468;
    const std::uint64_t era = z / 146097;
    const std::uint64_t day_of_era = z - era * 146097;
    const std::uint64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::uint64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::uint64_t mp = (5 * day_of_year + 2) / 153;
    const std::uint64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    std::string out;
    out.reserve(24);
    append_padded(out, year, 4);
    out += '-';
    append_padded(out, month, 2);
    out += '-';
    append_padded(out, day, 2);
    out += 'T';
    append_padded(out, second_of_day / 3600, 2);
    out += ':';
    append_padded(out, second_of_day / 60 % 60, 2);
    out += ':';
    append_padded(out, second_of_day % 60, 2);
    out += '.';
    append_padded(out, millis, 3);
    out += 'Z';
    return out;
}

}  // namespace tamber::protocol
