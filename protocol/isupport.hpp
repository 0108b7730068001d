#pragma once

// The RPL_ISUPPORT (005) token store of one connection and the values derived from it: the
// PREFIX modes and status symbols, the CHANMODES groups, CHANTYPES, STATUSMSG and the case
// mapping. The engine owns one `Isupport`, feeds it every token of every 005 line with
// `apply_token` and reads it wherever a name is folded, a target classified or a mode string
// read. Nothing here reports an error.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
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

// The longest value an append ("KEY+=VALUE") may grow a token to, in bytes: an append that
// would pass it is refused, so that repeated appends cannot grow one value without end.
inline constexpr std::size_t max_appended_isupport_value = 4096;

// A map from characters to small non-zero numbers (0 stands for "not held"): ASCII
// characters in a flat array, so that asking about one costs the same whatever the number of
// characters held, the others in an ordered map, so that asking costs a logarithm whatever
// characters a server chose.
class CharTable {
  public:
    // The number stored for `c`; 0 when none is.
    std::uint32_t find(char32_t c) const {
        if (c < ascii_.size()) return ascii_[c];
        const auto it = other_.find(c);
        return it == other_.end() ? 0 : it->second;
    }

    // Stores `value` (non-zero) for `c` unless it already holds a number: the first of
    // repeated characters wins.
    void insert_first(char32_t c, std::uint32_t value) {
        if (c < ascii_.size()) {
            if (ascii_[c] == 0) ascii_[c] = value;
        } else {
            other_.try_emplace(c, value);
        }
    }

    // Adds the bits of `flags` to the number stored for `c`.
    void add_flags(char32_t c, std::uint32_t flags) {
        if (c < ascii_.size()) {
            ascii_[c] |= flags;
        } else {
            other_[c] |= flags;
        }
    }

    // Forgets every character and gives the memory of the non-ASCII ones back.
    void clear() {
        ascii_.fill(0);
        other_ = {};
    }

    bool operator==(const CharTable&) const = default;

  private:
    std::array<std::uint32_t, 0x80> ascii_{};
    std::map<char32_t, std::uint32_t> other_;  // ordered: the server picks the characters
};

// The rank of each character of a list of status symbols: its index (the first place of a
// repeated one), and the length of the list for any other character, so that those rank after
// every listed one. Asking costs what `CharTable::find` costs.
class SymbolRanks {
  public:
    // One rank for every character.
    SymbolRanks() = default;
    explicit SymbolRanks(std::span<const char32_t> symbols);

    std::size_t rank(char32_t symbol) const;
    bool contains(char32_t symbol) const { return index_.find(symbol) != 0; }
    // A number that this table and its copies share and no other table built from a list
    // has: what holds symbols ordered by these ranks can tell whether the order still
    // stands. 0 for the table of one rank for every character.
    std::uint64_t identity() const { return identity_; }

    // Equal when they rank every character alike, whatever their identity.
    bool operator==(const SymbolRanks& other) const {
        return count_ == other.count_ && index_ == other.index_;
    }

  private:
    CharTable index_;  // symbol -> 1 + its index
    std::size_t count_ = 0;
    std::uint64_t identity_ = 0;
};

// The typed values are public to read. They change only through `apply_token` (and
// `apply_value`), which also rebuilds the lookup tables derived from them; writing a field
// directly leaves those tables behind.
struct Isupport {
    Isupport();

    std::vector<char32_t> prefix_modes{U'o', U'v'};    // highest rank first
    std::vector<char32_t> prefix_symbols{U'@', U'+'};  // same length and order as the modes
    ChanModes chanmodes;
    std::string chantypes;  // empty means "#&"
    std::string statusmsg;
    std::map<std::string, std::optional<std::string>, std::less<>> tokens;
    CaseMapping casemapping = CaseMapping::Rfc1459;

    // Applies one ISUPPORT token: "KEY", "KEY=VALUE", "KEY+=VALUE" (appends to the stored
    // value) or "-KEY" (removes it). Updates `tokens` and the typed value of the key. An
    // append that would make the value longer than `max_appended_isupport_value` bytes changes
    // nothing and gives the empty result; every other token gives its change.
    std::optional<IsupportChange> apply_token(std::string_view token);

    // Updates the typed value derived from `key` (PREFIX, CHANMODES, CHANTYPES, STATUSMSG,
    // CASEMAPPING) for a token with `value`, or without one; other keys change nothing.
    void apply_value(std::string_view key, std::optional<std::string_view> value);

    // True when `name` begins with one of the channel prefix characters.
    bool is_channel(std::string_view name) const;

    // True when `c` is one of the STATUSMSG characters.
    bool is_statusmsg(char32_t c) const;

    // The status symbol of a PREFIX mode letter (that of its first place when repeated);
    // empty when `mode` is none of `prefix_modes`.
    std::optional<char32_t> prefix_symbol(char32_t mode) const;

    // True when `c` is one of `prefix_symbols`.
    bool is_prefix_symbol(char32_t c) const;

    // The index of a status symbol in `prefix_symbols` (its first place when repeated); the
    // number of symbols when it is none of them, so that unknown symbols rank last.
    std::size_t symbol_rank(char32_t symbol) const { return symbol_ranks_.rank(symbol); }
    // The ranks of `prefix_symbols`, valid until the next token changes PREFIX.
    const SymbolRanks& symbol_ranks() const { return symbol_ranks_; }

    // True when the channel mode letter consumes an argument: a PREFIX mode, a letter of
    // CHANMODES group A or B, or of group C while `adding`.
    bool mode_takes_argument(char32_t mode, bool adding) const;

    // The value stored under `key` as an unsigned 32-bit decimal number ('+' allowed); empty
    // when missing, valueless, or not such a number.
    std::optional<std::uint32_t> number(std::string_view key) const;

    // Splits a NAMES entry into its leading run of status symbols and the rest; both views
    // point into `entry`.
    std::pair<std::string_view, std::string_view> split_member_prefix(std::string_view entry) const;

    bool operator==(const Isupport&) const = default;

  private:
    void index_prefix();
    void index_chanmodes();
    void index_chantypes();
    void index_statusmsg();

    // Each rebuilt from its field whenever that field is set, at a cost in proportion to it.
    CharTable mode_rank_;       // PREFIX mode letter -> 1 + its index
    SymbolRanks symbol_ranks_;  // of `prefix_symbols`
    CharTable mode_kind_;       // channel mode letter -> the argument flags of its groups
    CharTable channel_char_;    // 1 for each character that begins a channel name
    CharTable statusmsg_char_;  // 1 for each STATUSMSG character
};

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
