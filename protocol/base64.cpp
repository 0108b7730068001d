/*
 * Converts between bytes and standard padded base64 text. Encoding packs each three input bytes
 * into a 24-bit group and emits four alphabet characters, then pads a final one- or two-byte
 * remainder with '='. Decoding maps characters back through a 256-entry table built at compile
 * time from the same alphabet, rebuilds each 24-bit group and refuses any text that is not
 * canonical, so each accepted text has exactly one byte string.
 */
#include "protocol/base64.hpp"

#include <array>
#include <cstdint>

namespace tamber::protocol {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t kInvalid = 0xFF;

// Maps each byte to its six-bit value, or kInvalid for bytes outside the alphabet.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    // Filling with kInvalid first leaves every byte the loop below does not write, '=' included,
    // decoding as invalid.
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

std::uint8_t sextet(char c) {
    return kDecode[static_cast<unsigned char>(c)];
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Four characters for every started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
            static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += kAlphabet[(group >> 6) & 0x3F];
        out += kAlphabet[group & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return out;
    // A one-byte remainder gives two characters and "=="; a two-byte remainder gives three
    // characters and "="; the missing low bytes of the group stay zero.
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2)
        group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Only the final group may hold padding; a '=' anywhere else is not in the table and fails the
    // lookup below.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t data_chars = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            std::uint8_t value = 0;
            if (j < data_chars) {
                value = sextet(text[i + j]);
                if (value == kInvalid) return std::nullopt;
            }
            // Padding positions shift in zero bits, so the group still holds four sextets and the
            // byte extraction below is the same for every group.
            group = group << 6 | value;
        }
        out += static_cast<char>(group >> 16);
        if (data_chars >= 3) out += static_cast<char>((group >> 8) & 0xFF);
        if (data_chars == 4) out += static_cast<char>(group & 0xFF);
        // Canonical form: the bits below the last decoded byte must be zero.
        if (data_chars == 2 && (group & 0xFFFF) != 0) return std::nullopt;
        if (data_chars == 3 && (group & 0xFF) != 0) return std::nullopt;
    }
    return out;
}

}  // namespace tamber::protocol
