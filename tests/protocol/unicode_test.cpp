/*
 * Checks the Unicode property lookups and the UTF-8 helpers. is_white_space, is_alphabetic and
 * is_grapheme_extend answer from sorted range tables, and general_category answers from runs of
 * code points that share one category. One test confirms the committed tables match what the
 * generator script produces from the installed database. The UTF-8 tests cover decoding one
 * character at a time with U+FFFD for ill-formed input, encoding and decoding every scalar value,
 * and splitting text at runs of white space.
 */
#include "protocol/unicode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "protocol/unicode_tables.hpp"
#include "protocol/utf8.hpp"

namespace {

namespace tp = tamber::protocol;
using tp::GeneralCategory;

TEST(Unicode, WhiteSpaceIsExactlyTheListedCharacters) {
    const std::set<char32_t> expected = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                         0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                         0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                         0x2029, 0x202F, 0x205F, 0x3000};
    std::set<char32_t> found;
    // Sweeps every code point so the set must match exactly, catching extra members as well as
    // absent ones; char32_t can hold 0x110000, so the loop ends.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (tp::is_white_space(c)) found.insert(c);
    }
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(tp::is_white_space(0x200B));  // ZERO WIDTH SPACE is a format character
}

TEST(Unicode, Alphabetic) {
    for (char32_t c :
         {U'A', U'z', U'\u00E9', U'\u0345', U'\u4E00', U'\u3042', U'\u2160', U'\U00020000'}) {
        EXPECT_TRUE(tp::is_alphabetic(c)) << std::hex << static_cast<unsigned>(c);
    }
    // The list ends with 0x110000, past the last code point, which must answer false rather than
    // be looked up.
    for (char32_t c : {U'0', U'_', U'-', U' ', U'\u0301', U'\U0001F600', char32_t{0x110000}}) {
        EXPECT_FALSE(tp::is_alphabetic(c)) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Unicode, GraphemeExtend) {
    for (char32_t c : {U'\u0301', U'\u200C', U'\uFF9E', U'\u20DD', U'\U000E0100'}) {
        EXPECT_TRUE(tp::is_grapheme_extend(c)) << std::hex << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'a', U'\u200D', U'\U0001F3FB', U'\u0903'}) {
        EXPECT_FALSE(tp::is_grapheme_extend(c)) << std::hex << static_cast<unsigned>(c);
    }
}

// Covers each kind of category: controls, separators, format characters, surrogates, private use,
// and unassigned code points including the first value past 0x10FFFF. Digits, letters, marks and
// symbols are covered too. 0x0041 - 1 is the character just before 'A'.
TEST(Unicode, GeneralCategories) {
    const std::pair<char32_t, GeneralCategory> cases[] = {
        {0x0000, GeneralCategory::Cc},     {0x001F, GeneralCategory::Cc},
        {0x007F, GeneralCategory::Cc},     {0x0085, GeneralCategory::Cc},
        {0x0020, GeneralCategory::Zs},     {0x00A0, GeneralCategory::Zs},
        {0x3000, GeneralCategory::Zs},     {0x2028, GeneralCategory::Zl},
        {0x2029, GeneralCategory::Zp},     {0x00AD, GeneralCategory::Cf},
        {0x200B, GeneralCategory::Cf},     {0xE0001, GeneralCategory::Cf},
        {0xD800, GeneralCategory::Cs},     {0xDFFF, GeneralCategory::Cs},
        {0xE000, GeneralCategory::Co},     {0xF0000, GeneralCategory::Co},
        {0x10FFFD, GeneralCategory::Co},   {0x0378, GeneralCategory::Cn},
        {0xFFFF, GeneralCategory::Cn},     {0x10FFFF, GeneralCategory::Cn},
        {0x110000, GeneralCategory::Cn},   {'0', GeneralCategory::Nd},
        {0x0669, GeneralCategory::Nd},     {0x2160, GeneralCategory::Nl},
        {0x00B2, GeneralCategory::No},     {'A', GeneralCategory::Lu},
        {'a', GeneralCategory::Ll},        {0x4DBF, GeneralCategory::Lo},
        {0x9FFF, GeneralCategory::Lo},     {0x0301, GeneralCategory::Mn},
        {'_', GeneralCategory::Pc},        {0x1F600, GeneralCategory::So},
        {0x0041 - 1, GeneralCategory::Po},
    };
    for (const auto& [c, category] : cases) {
        EXPECT_EQ(tp::general_category(c), category) << std::hex << static_cast<unsigned>(c);
    }
}

// Property ranges must be inclusive and ascending, with a gap of at least one code point between
// them, so touching ranges must have been merged. Category runs start at code point 0, their
// starts strictly increase, and two neighbouring runs never share a category; each run lasts until
// the next start.
TEST(Unicode, TablesAreSortedAndDisjoint) {
    namespace tables = tp::unicode_tables;
    for (const auto ranges : {tables::kWhiteSpace, tables::kAlphabetic, tables::kGraphemeExtend}) {
        ASSERT_FALSE(ranges.empty());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_LE(ranges[i].first, ranges[i].last);
            if (i > 0) {
                EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1);
            }
        }
    }
    const auto runs = tables::kGeneralCategory;
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().first, 0u);
    for (std::size_t i = 1; i < runs.size(); ++i) {
        EXPECT_LT(runs[i - 1].first, runs[i].first);
        EXPECT_NE(runs[i - 1].category, runs[i].category);
    }
}

// The committed tables are what the generator makes of the installed database.
TEST(Unicode, GeneratedTablesMatchTheDatabase) {
    const std::filesystem::path root =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    const auto script = root / "tools" / "gen_unicode_tables.py";
    // Skips rather than fails when the database file or the script is absent on this machine.
    if (!std::filesystem::exists("/usr/share/unicode/UnicodeData.txt") ||
        !std::filesystem::exists(script)) {
        GTEST_SKIP() << "the Unicode Character Database or the generator is not installed";
    }
    // The script path is single-quoted so spaces survive the shell, and output is discarded; only
    // the exit status returned by std::system decides the result, with 0 meaning success.
    const std::string command = "python3 '" + script.string() + "' --check >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// One decode expectation: the input bytes, the code point returned, how many bytes are consumed
// and whether they formed a valid character.
struct DecodeCase {
    std::string_view bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
};

// On ill-formed input a step consumes the longest prefix that could still have begun a valid
// character. A lead byte that can never be valid, or one whose next byte is out of range, consumes
// one byte. A valid prefix that is cut off or interrupted consumes all its bytes but not the
// offending one, so the next decode restarts at that byte.
TEST(Utf8, DecodesOneCharacterOrTheMaximalIllFormedPrefix) {
    const DecodeCase cases[] = {
        {"A", 'A', 1, true},
        {"\xc3\xa9", 0xE9, 2, true},
        {"\xe2\x82\xac", 0x20AC, 3, true},
        {"\xf0\x9f\x98\x80", 0x1F600, 4, true},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, true},
        {"\xef\xbf\xbf", 0xFFFF, 3, true},
        {"\x80", 0xFFFD, 1, false},              // lone continuation byte
        {"\xc0\x80", 0xFFFD, 1, false},          // overlong lead byte
        {"\xe0\x80\x80", 0xFFFD, 1, false},      // overlong three-byte form
        {"\xed\xa0\x80", 0xFFFD, 1, false},      // surrogate
        {"\xf4\x90\x80\x80", 0xFFFD, 1, false},  // above U+10FFFF
        {"\xf5\x80\x80\x80", 0xFFFD, 1, false},  // lead byte never valid
        {"\xff", 0xFFFD, 1, false},
        {"\xe2\x82", 0xFFFD, 2, false},      // truncated
        {"\xe2\x82\x41", 0xFFFD, 2, false},  // interrupted
        {"\xf0\x9f\x98", 0xFFFD, 3, false},
    };
    for (const auto& c : cases) {
        const tp::Utf8Step step = tp::decode_utf8(c.bytes, 0);
        EXPECT_EQ(step.code_point, c.code_point) << testing::PrintToString(c.bytes);
        EXPECT_EQ(step.length, c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(step.valid, c.valid) << testing::PrintToString(c.bytes);
    }
    EXPECT_TRUE(tp::is_valid_utf8(""));
    EXPECT_TRUE(tp::is_valid_utf8("a\xc3\xa9\xf0\x9f\x98\x80"));
    EXPECT_FALSE(tp::is_valid_utf8("a\xc3"));
}

// Surrogates are skipped because they are not scalar values, and the cases above show the decoder
// refuses their encoding.
TEST(Utf8, DecodesEveryScalarValue) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string out;
        tp::append_utf8(out, c);
        const tp::Utf8Step step = tp::decode_utf8(out, 0);
        // ASSERT stops at the first failing code point instead of reporting up to a million more.
        ASSERT_TRUE(step.valid && step.code_point == c && step.length == out.size())
            << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Utf8, SplitsAtRunsOfWhiteSpace) {
    using Pieces = std::vector<std::string_view>;
    // The literal is split so 'c' is not read as part of the preceding hex escape. White space
    // longer than one byte also separates pieces, and leading and trailing runs give no empty
    // pieces.
    EXPECT_EQ(tp::split_white_space("  a\tb\xe3\x80\x80\xc2\xa0"
                                    "c  "),
              (Pieces{"a", "b", "c"}));
    EXPECT_EQ(tp::split_white_space(""), Pieces{});
    EXPECT_EQ(tp::split_white_space(" \r\n\v\f"), Pieces{});
    EXPECT_EQ(tp::split_white_space("a\xe2\x80\x8b"
                                    "b"),
              Pieces{"a\xe2\x80\x8b"
                     "b"});  // U+200B does not split
    // An invalid byte is not white space, so it stays as a piece of its own.
    EXPECT_EQ(tp::split_white_space("\xff x"), (Pieces{"\xff", "x"}));
}

}  // namespace
