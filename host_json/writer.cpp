#include "host_json/writer.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace tamber::host_json {
namespace {

// For every byte: 0 copied as it is, else the letter of its short escape, or 'u'.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    for (int b = 0; b < 0x20; ++b) table[b] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

constexpr char kHexDigits[] = "0123456789abcdef";

// Whether any of the eight bytes is below 0x20, the quote or the backslash: the bytes that
// kEscapes names.
constexpr bool needs_escape(std::uint64_t chunk) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    auto has_zero = [](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
    bool below_space = ((chunk - ones * 0x20) & ~chunk & highs) != 0;
    return below_space || has_zero(chunk ^ (ones * '"')) || has_zero(chunk ^ (ones * '\\'));
}

char* write_escaped_byte(char* dst, unsigned char byte) {
    char escape = kEscapes[byte];
    if (escape == 0) {
        *dst = static_cast<char>(byte);
        return dst + 1;
    }
    if (escape != 'u') {
        const char pair[2] = {'\\', escape};
        std::memcpy(dst, pair, 2);
        return dst + 2;
    }
    const char unicode[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
    std::memcpy(dst, unicode, 6);
    return dst + 6;
}

// The most bytes a string of `n` bytes takes as JSON: every byte as a six-byte escape, and the
// two quotes.
constexpr std::size_t max_string_size(std::size_t n) {
    return 6 * n + 2;
}

// Writes `text` as write_string does at `dst`, which has room for max_string_size(text.size())
// bytes; returns the end of what it wrote.
char* write_string_to(char* dst, std::string_view text) {
    *dst++ = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // Eight bytes at a time while none of them needs an escape (a control byte, the quote or
    // the backslash), then those eight one by one.
    while (end - p >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        if (needs_escape(chunk)) {
            for (int i = 0; i < 8; ++i) dst = write_escaped_byte(dst, *p++);
        } else {
            std::memcpy(dst, &chunk, 8);
            dst += 8;
            p += 8;
        }
    }
    while (p != end) dst = write_escaped_byte(dst, *p++);
    *dst++ = '"';
    return dst;
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
    std::size_t start = out.size();
    out.resize_and_overwrite(start + max_string_size(text.size()), [&](char* data, std::size_t) {
        return static_cast<std::size_t>(write_string_to(data + start, text) - data);
    });
}

void write_optional_string(std::string& out, std::optional<std::string_view> text) {
    if (text)
        write_string(out, *text);
    else
        write_null(out);
}

void write_u64(std::string& out, std::uint64_t n) {
    char digits[20];
    auto result = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

}  // namespace tamber::host_json
