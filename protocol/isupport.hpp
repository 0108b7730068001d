#pragma once

// The RPL_ISUPPORT (005) token store of one connection and the values derived from it: the
// PREFIX modes and status symbols, the CHANMODES groups, CHANTYPES, STATUSMSG and the case
// mapping. The engine owns one `Isupport`, feeds it every token of every 005 line with
// `apply_token` and reads it wherever a name is folded, a target classified or a mode string
// read. Nothing here reports an error.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/casemap.hpp"

namespace tamber::protocol {

// The four CHANMODES groups, each a text of mode letters.
struct ChanModes {
    std::string a = "b";       // A: list modes, always take a parameter
    std::string b = "k";       // B: always take a parameter
    std::string c = "l";       // C: take a parameter only when set
    std::string d = "imnpst";  // D: never take a parameter

    // The groups "b", "k", "l", "imnpst" (`default` is a C++ keyword, hence the underscore).
    static ChanModes default_() { return {}; }

    bool operator==(const ChanModes&) const = default;
};

// What applying one token did: its key and the value now stored under it (absent after a
// removal or for a valueless token).
struct IsupportChange {
    std::string key;
    std::optional<std::string> value;

    bool operator==(const IsupportChange&) const = default;
};

struct Isupport {
    std::vector<char32_t> prefix_modes{U'o', U'v'};    // highest rank first
    std::vector<char32_t> prefix_symbols{U'@', U'+'};  // same length and order as the modes
    ChanModes chanmodes;
    std::string chantypes;  // empty means "#&"
    std::string statusmsg;
    std::map<std::string, std::optional<std::string>, std::less<>> tokens;
    CaseMapping casemapping = CaseMapping::Rfc1459;

    // Applies one ISUPPORT token: "KEY", "KEY=VALUE", "KEY+=VALUE" (appends to the stored
    // value) or "-KEY" (removes it). Updates `tokens` and the typed value of the key.
    IsupportChange apply_token(std::string_view token);

    // Updates the typed value derived from `key` (PREFIX, CHANMODES, CHANTYPES, STATUSMSG,
    // CASEMAPPING) for a token with `value`, or without one; other keys change nothing.
    void apply_value(std::string_view key, std::optional<std::string_view> value);

    // True when `name` begins with one of the channel prefix characters.
    bool is_channel(std::string_view name) const;

    // True when `c` is one of the STATUSMSG characters.
    bool is_statusmsg(char32_t c) const;

    // The value stored under `key` as an unsigned 32-bit decimal number ('+' allowed); empty
    // when missing, valueless, or not such a number.
    std::optional<std::uint32_t> number(std::string_view key) const;

    // Splits a NAMES entry into its leading run of status symbols and the rest; both views
    // point into `entry`.
    std::pair<std::string_view, std::string_view> split_member_prefix(std::string_view entry) const;

    bool operator==(const Isupport&) const = default;
};

// Whether the UTF-8 text holds the character c.
bool text_has_char(std::string_view text, char32_t c);

// Decodes the "\xHH" escapes of an ISUPPORT value ("\x+H" also reads, as one hex digit); an
// escape that does not read is kept as written.
std::string unescape_isupport_value(std::string_view value);

// Reads a PREFIX value "(modes)symbols"; empty when malformed (no '(' first, no ')', no mode,
// or counts that differ).
std::optional<std::pair<std::vector<char32_t>, std::vector<char32_t>>> parse_prefix(
    std::string_view value);

// Reads a CHANMODES value "A,B,C,D"; missing groups are empty, extra ones ignored.
ChanModes parse_chanmodes(std::string_view value);

}  // namespace tamber::protocol
