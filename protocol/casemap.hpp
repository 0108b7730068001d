#pragma once

// Case mapping of nick and channel names. Names serve as keys of maps only in folded form,
// and the fold depends on the CASEMAPPING the server announced. Folding maps each byte to
// exactly one byte, so a folded name is as long as the name; only ASCII is touched.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamber::protocol {

namespace casemap_detail {

// The fold of one byte by rule under mapping 0 (ascii), 1 (rfc1459) or 2 (strict-rfc1459),
// from which the tables are made.
constexpr unsigned char fold_by_rule(unsigned mapping, unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
    if (mapping == 0) return c;
    switch (c) {
        case '[':
            return '{';
        case '\\':
            return '|';
        case ']':
            return '}';
        case '~':
            return mapping == 1 ? '^' : c;
        default:
            return c;
    }
}

using FoldTable = std::array<unsigned char, 256>;

constexpr FoldTable make_fold_table(unsigned mapping) {
    FoldTable table{};
    for (unsigned i = 0; i < 256; ++i)
        table[i] = fold_by_rule(mapping, static_cast<unsigned char>(i));
    return table;
}

// Folding is the hot step of every map lookup by name, so it is one table lookup a byte.
inline constexpr std::array<FoldTable, 3> kFoldTables{make_fold_table(0), make_fold_table(1),
                                                      make_fold_table(2)};

}  // namespace casemap_detail

struct CaseMapping {
    enum Value : std::uint8_t {
        Ascii = 0,          // A-Z only
        Rfc1459 = 1,        // A-Z, [ \ ] and ~ (the initial mapping)
        Rfc1459Strict = 2,  // A-Z and [ \ ]
    };

    constexpr CaseMapping(Value v = Rfc1459) : value(v) {}
    constexpr operator Value() const { return value; }

    // The folded form of one byte under this mapping.
    constexpr char fold_char(char c) const {
        return static_cast<char>(casemap_detail::kFoldTables[value][static_cast<unsigned char>(c)]);
    }

    // A new text: `name` folded under this mapping.
    std::string fold(std::string_view name) const;

    // True when the two names fold to the same text.
    bool equals(std::string_view a, std::string_view b) const;

    Value value;
};

// A new text: `text` with a to z turned into A to Z, every other byte unchanged (command
// words, command names).
std::string ascii_upper(std::string_view text);

}  // namespace tamber::protocol
