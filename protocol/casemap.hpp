#pragma once

// Case mapping of nick and channel names. Names serve as keys of maps only in folded form,
// and the fold depends on the CASEMAPPING the server announced. Folding maps each byte to
// exactly one byte, so a folded name is as long as the name; only ASCII is touched.

#include <cstdint>
#include <string>
#include <string_view>

namespace tamber::protocol {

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
        if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
        if (value == Ascii) return c;
        switch (c) {
            case '[':
                return '{';
            case '\\':
                return '|';
            case ']':
                return '}';
            case '~':
                return value == Rfc1459 ? '^' : c;
            default:
                return c;
        }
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
