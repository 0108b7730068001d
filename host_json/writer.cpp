#include "host_json/writer.hpp"

#include <array>
#include <charconv>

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

void write_string(std::string& out, std::string_view text) {
    out.push_back('"');
    const char* run = text.data();
    const char* end = text.data() + text.size();
    for (const char* p = run; p != end; ++p) {
        char escape = kEscapes[static_cast<unsigned char>(*p)];
        if (escape == 0) continue;
        out.append(run, static_cast<std::size_t>(p - run));
        run = p + 1;
        if (escape != 'u') {
            char pair[2] = {'\\', escape};
            out.append(pair, 2);
        } else {
            auto byte = static_cast<unsigned char>(*p);
            char unicode[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
            out.append(unicode, 6);
        }
    }
    out.append(run, static_cast<std::size_t>(end - run));
    out.push_back('"');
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
