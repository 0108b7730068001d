#include "host_json/writer.hpp"

#include <array>
#include <charconv>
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

}  // namespace

char* write_string_to(char* dst, std::string_view text) {
    *dst++ = '"';
    const char* run = text.data();
    const char* end = text.data() + text.size();
    for (const char* p = run; p != end; ++p) {
        char escape = kEscapes[static_cast<unsigned char>(*p)];
        if (escape == 0) continue;
        std::memcpy(dst, run, static_cast<std::size_t>(p - run));
        dst += p - run;
        run = p + 1;
        *dst++ = '\\';
        if (escape != 'u') {
            *dst++ = escape;
        } else {
            auto byte = static_cast<unsigned char>(*p);
            const char unicode[5] = {'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
            std::memcpy(dst, unicode, 5);
            dst += 5;
        }
    }
    std::memcpy(dst, run, static_cast<std::size_t>(end - run));
    dst += end - run;
    *dst++ = '"';
    return dst;
}

void write_string(std::string& out, std::string_view text) {
    std::size_t start = out.size();
    out.resize_and_overwrite(start + max_string_size(text.size()), [&](char* data, std::size_t) {
        return static_cast<std::size_t>(write_string_to(data + start, text) - data);
    });
}

void write_optional_string(std::string& out, const std::optional<std::string>& text) {
    if (text)
        write_string(out, *text);
    else
        write_null(out);
}

void write_string_list(std::string& out, std::span<const std::string> texts) {
    out.push_back('[');
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) out.push_back(',');
        write_string(out, texts[i]);
    }
    out.push_back(']');
}

void write_u64(std::string& out, std::uint64_t n) {
    char digits[20];
    auto result = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

}  // namespace tamber::host_json
