#pragma once

// Unicode character properties, and strict UTF-8 decoding and splitting of texts (the
// encoder and a lenient walker are in protocol/utf8.hpp). The property tables are
// generated from the Unicode Character Database 15.0 (tools/gen_unicode_tables.py writes
// protocol/unicode_tables.cpp); lookups are binary searches over sorted ranges. Every
// function is pure; a value above U+10FFFF has no property and is unassigned (Cn).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/utf8.hpp"  // the encoder, append_utf8, goes with the decoder here

namespace tamber::protocol {

// The general category of a code point, with the two-letter names of the database.
// clang-format off
enum class GeneralCategory : std::uint8_t {
    Lu, Ll, Lt, Lm, Lo,          // letters
    Mn, Mc, Me,                  // marks
    Nd, Nl, No,                  // numbers
    Pc, Pd, Ps, Pe, Pi, Pf, Po,  // punctuation
    Sm, Sc, Sk, So,              // symbols
    Zs, Zl, Zp,                  // separators
    Cc, Cf, Cs, Co, Cn,          // control, format, surrogate, private use, unassigned
};
// clang-format on

// Returns the general category of `c`; Cn for unassigned code points and values above
// U+10FFFF.
GeneralCategory general_category(char32_t c);

// Whether `c` has the White_Space property (space, TAB, LF, VT, FF, CR, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);

// Whether `c` has the derived property Alphabetic.
bool is_alphabetic(char32_t c);

// Whether `c` has the derived property Grapheme_Extend.
bool is_grapheme_extend(char32_t c);

// One step of UTF-8 decoding: the code point at the front and the bytes it took. An
// ill-formed sequence gives `valid` false, `code_point` U+FFFD and `length` the bytes of
// its maximal valid prefix (at least 1), so that each maximal ill-formed subsequence is
// replaced by one U+FFFD as Unicode recommends.
struct Utf8Step {
    char32_t code_point = 0;
    std::size_t length = 0;
    bool valid = false;
};

// Decodes the character that starts at byte `pos` of `text` (pos < text.size()).
// Overlong forms, surrogates and values above U+10FFFF are ill-formed.
Utf8Step decode_utf8(std::string_view text, std::size_t pos);

// Whether `text` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view text);

// Splits UTF-8 `text` at runs of White_Space characters, skipping empty pieces. The
// views point into `text` and stay valid as long as it does. Ill-formed bytes are kept
// inside the pieces as they are.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace tamber::protocol
