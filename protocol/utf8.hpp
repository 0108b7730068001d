#pragma once

// Small UTF-8 helpers for walking texts character by character. Texts reaching the protocol
// layer are valid UTF-8 (received lines are decoded with invalid sequences replaced), but
// these helpers stay safe on any bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace tamber::protocol {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Reads the character that starts at text[pos] (pos < text.size()) and advances pos past it;
// an ill-formed sequence reads as U+FFFD and is skipped as one maximal ill-formed part.
char32_t next_utf8_char(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of cp to out (a surrogate or a value above U+10FFFF as U+FFFD).
inline void append_utf8(std::string& out, char32_t cp) {
    if (cp >= 0xD800 && (cp <= 0xDFFF || cp > 0x10FFFF)) cp = kReplacementChar;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace tamber::protocol
