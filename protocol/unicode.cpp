#include "protocol/unicode.hpp"

#include <algorithm>

#include "protocol/unicode_tables.hpp"
#include "protocol/utf8.hpp"

namespace tamber::protocol {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool in_ranges(std::span<const unicode_tables::Range> ranges, char32_t c) {
    // The first range that ends at or after `c`; `c` is in it when it starts at or before.
    const auto it =
        std::lower_bound(ranges.begin(), ranges.end(), c,
                         [](const unicode_tables::Range& r, char32_t v) { return r.last < v; });
    return it != ranges.end() && it->first <= c;
}

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

GeneralCategory general_category(char32_t c) {
    if (c > kMaxCodePoint) return GeneralCategory::Cn;
    const auto runs = unicode_tables::kGeneralCategory;
    // The last run that starts at or before `c`; the first run starts at U+0000.
    const auto it = std::upper_bound(
        runs.begin(), runs.end(), c,
        [](char32_t v, const unicode_tables::CategoryRun& r) { return v < r.first; });
    return static_cast<GeneralCategory>(std::prev(it)->category);
}

bool is_white_space(char32_t c) {
    return in_ranges(unicode_tables::kWhiteSpace, c);
}

bool is_alphabetic(char32_t c) {
    return in_ranges(unicode_tables::kAlphabetic, c);
}

bool is_grapheme_extend(char32_t c) {
    return in_ranges(unicode_tables::kGraphemeExtend, c);
}

Utf8Step decode_utf8(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return {b0, 1, true};

    // Well-formed sequences (Unicode table 3-7): the lead byte fixes the length and the
    // range of the second byte, which excludes overlong forms, surrogates and values past
    // U+10FFFF; later bytes are plain continuation bytes.
    std::size_t length = 0;
    unsigned char second_low = 0x80, second_high = 0xBF;
    char32_t value = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        if (b0 == 0xE0) second_low = 0xA0;
        if (b0 == 0xED) second_high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        if (b0 == 0xF0) second_low = 0x90;
        if (b0 == 0xF4) second_high = 0x8F;
    } else {
        return {kReplacementChar, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        if (pos + i >= text.size()) return {kReplacementChar, i, false};
        const unsigned char b = byte(i);
        const bool fits = i == 1 ? (b >= second_low && b <= second_high) : is_continuation(b);
        if (!fits) return {kReplacementChar, i, false};
        value = value << 6 | (b & 0x3F);
    }
    return {value, length, true};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8(text, pos);
        if (!step.valid) return false;
        pos += step.length;
    }
    return true;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Step step = decode_utf8(text, pos);
        if (step.valid && is_white_space(step.code_point)) {
            if (pos > start) pieces.push_back(text.substr(start, pos - start));
            start = pos + step.length;
        }
        pos += step.length;
    }
    if (pos > start) pieces.push_back(text.substr(start, pos - start));
    return pieces;
}

}  // namespace tamber::protocol
