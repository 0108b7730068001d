/*
 * Tests JsonValue. parse reads one value from a JsonCursor and leaves pos just after it.
 * parse_whole requires the text to be one value with only whitespace around it, and parse_base64
 * decodes its input first. write emits compact text, and get_str looks up string members. Numbers
 * are held as int64, and the round-trip tests check that whatever parses, once written, parses
 * back to an equal value; nesting is bounded by kJsonMaxDepth.
 */
#include "protocol/json_value.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tamber::protocol::JsonCursor;
using tamber::protocol::JsonValue;
using tamber::protocol::kJsonMaxDepth;

JsonValue num(std::int64_t n) {
    return JsonValue::Number{n};
}
JsonValue str(std::string s) {
    return JsonValue::String{std::move(s)};
}

std::string written(const JsonValue& v) {
    std::string out;
    v.write(out);
    return out;
}

// Reads `text` as a whole text and writes the value back; "absent" when it does not read.
std::string reread(std::string_view text) {
    const auto value = JsonValue::parse_whole(text);
    return value ? written(*value) : "absent";
}

TEST(JsonValue, ReadsAndWritesBackCompactly) {
    const auto value = JsonValue::parse_whole(R"( {"a":1, "b" : [true,null,"x"]} )");
    ASSERT_TRUE(value);
    const JsonValue expected = JsonValue::Object{{
        {"a", num(1)},
        {"b", JsonValue::Array{{JsonValue::Bool{true}, JsonValue::Null{}, str("x")}}},
    }};
    EXPECT_EQ(*value, expected);
    EXPECT_EQ(written(*value), R"({"a":1,"b":[true,null,"x"]})");
}

TEST(JsonValue, CursorStandsAfterTheValue) {
    // pos 8 is just after ']': parse does not consume the whitespace that follows the value.
    JsonCursor cursor{"  [1, 2] tail", 0};
    ASSERT_TRUE(JsonValue::parse(cursor));
    EXPECT_EQ(cursor.pos, 8u);
    // A literal ends after its four letters even when a letter follows; only parse_whole refuses
    // such a tail, as "nulls" shows.
    JsonCursor literal{"nullx", 0};
    EXPECT_EQ(JsonValue::parse(literal), JsonValue(JsonValue::Null{}));
    EXPECT_EQ(literal.pos, 4u);
    JsonCursor number{"12.5e+3,", 0};
    // The fraction and exponent are consumed but dropped: "12.5e+3" gives 12 and stops at 7, the
    // comma.
    EXPECT_EQ(JsonValue::parse(number), num(12));
    EXPECT_EQ(number.pos, 7u);
}

TEST(JsonValue, Numbers) {
    // Only the integer part is kept, and "1." and "1e" are accepted with nothing after the mark.
    // Leading zeros are allowed, but a leading '+' or '.' is not, and anything outside int64 is
    // refused.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"1.9", "1"},
        {"-1.9", "-1"},
        {"2e3", "2"},
        {"2E-3", "2"},
        {"007", "7"},
        {"1.", "1"},
        {"1e", "1"},
        {"-0", "0"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"-", "absent"},
        {"-.5", "absent"},
        {".5", "absent"},
        {"+1", "absent"},
        {"9223372036854775808", "absent"},
        {"-9223372036854775809", "absent"},
        {"1.2.3", "absent"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(reread(text), expected) << text;
}

TEST(JsonValue, ArraysAndObjects) {
    // Duplicate keys are kept in order rather than merged; a trailing or leading comma, a missing
    // separator and any text after the value are all refused.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[]", "[]"},
        {"[ ]", "[]"},
        {"{}", "{}"},
        {"{ }", "{}"},
        {"[\t1 ,\r\n{ \"k\" : [ ] } ]", R"([1,{"k":[]}])"},
        {R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
        {"[1,]", "absent"},
        {"[,1]", "absent"},
        {R"({"a":1,})", "absent"},
        {R"({"a" 1})", "absent"},
        {"{1:2}", "absent"},
        {"[1 2]", "absent"},
        {"[1", "absent"},
        {R"({"a":1)", "absent"},
        {R"({"a")", "absent"},
        {"]", "absent"},
        {"nul", "absent"},
        {"True", "absent"},
        {"", "absent"},
        {" \t\r\n", "absent"},
        {"nulls", "absent"},
        {"1 2", "absent"},
        {"\v1", "absent"},  // only space, TAB, LF and CR are whitespace
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(reread(text), expected) << text;
}

TEST(JsonValue, StringEscapes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"("\u00e9")", "é"},
        {R"("\u00E9")", "é"},
        {R"("\u+0e9")", "é"},
        {R"("\ud83d\ude00")", "\U0001F600"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0000")", std::string_view("\0", 1)},
        {"\"a\tb\nc\"", "a\tb\nc"},
        {"\"\xc3\xa9\"", "é"},
    };
    for (const auto& [text, expected] : cases) {
        const auto value = JsonValue::parse_whole(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(*value, str(std::string(expected))) << text;
    }
    const std::string_view absent[] = {
        R"("\ud83d")",        // high surrogate alone
        R"("\ude00")",        // low surrogate alone
        R"("\ud83dx")",       // high surrogate not followed by an escape
        R"("\ud83d\u0041")",  // high surrogate followed by a non-surrogate
        R"("\x")",            // unknown escape letter
        R"("\u00g0")",        // not hexadecimal
        R"("\u00")",          // text ends inside the escape
        "\"\\",               // backslash at the end
        "\"abc",              // no closing quotation mark
        "\"\xc3\"",           // truncated UTF-8
        "\"\xed\xa0\x80\"",   // an encoded surrogate
        "\"\xff\"",           // not UTF-8
    };
    for (const auto text : absent) EXPECT_EQ(reread(text), "absent") << text;
}

TEST(JsonValue, WritesStringEscapes) {
    EXPECT_EQ(written(str("a\"b\n\x01/")), R"("a\"b\n\u0001/")");
    EXPECT_EQ(written(str("\b\f\r\t\\\x1f\x7f\xc3\xa9")),
              "\"\\u0008\\u000c\\r\\t\\\\\\u001f\x7f\xc3\xa9\"");
    EXPECT_EQ(written(JsonValue::Object{{{"k\"", num(-5)}}}), R"({"k\"":-5})");
    // A default-built JsonValue is null.
    EXPECT_EQ(written(JsonValue{}), "null");
    EXPECT_EQ(written(JsonValue::Bool{false}), "false");
}

TEST(JsonValue, WrittenTextReadsBackToTheSameValue) {
    // The string holds a NUL byte, control bytes, quote, backslash, slash and a four-byte UTF-8
    // character, and the number is INT64_MIN: the extremes that write must keep readable.
    const JsonValue value = JsonValue::Object{{
        {"s", str(std::string("\0\x01\x1f\"\\/\xf0\x9f\x98\x80", 10))},
        {"n", num(INT64_MIN)},
        {"a", JsonValue::Array{{JsonValue::Object{}, JsonValue::Array{}, JsonValue::Bool{true}}}},
    }};
    EXPECT_EQ(JsonValue::parse_whole(written(value)), value);
}

TEST(JsonValue, GetStrTakesTheFirstEntryWithTheKey) {
    // Only the first "a" counts, and it is a number, so the later string "x" is not found; for "b"
    // the first entry, "y", wins.
    const auto value = JsonValue::parse_whole(R"({"a":1,"a":"x","b":"y","b":"z"})");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->get_str("a"), std::nullopt);
    EXPECT_EQ(value->get_str("b"), "y");
    EXPECT_EQ(value->get_str("c"), std::nullopt);
    EXPECT_EQ(value->get_str("B"), std::nullopt);
    // A value that is not an object has no members, so get_str gives nullopt.
    EXPECT_EQ(str("a").get_str("a"), std::nullopt);
    EXPECT_EQ(JsonValue(JsonValue::Array{{str("a")}}).get_str("a"), std::nullopt);
}

TEST(JsonValue, ParseBase64) {
    EXPECT_EQ(JsonValue::parse_base64("eyJhIjoxfQ=="),
              JsonValue(JsonValue::Object{{{"a", num(1)}}}));
    EXPECT_EQ(JsonValue::parse_base64("IFsxLCAieCJdIA=="),
              JsonValue(JsonValue::Array{{num(1), str("x")}}));
    EXPECT_EQ(JsonValue::parse_base64("eyJhIjoxfQ"), std::nullopt);  // padding missing
    // Besides canonical base64, the decoded bytes must be UTF-8 and hold exactly one value; empty
    // input fails as well.
    EXPECT_EQ(JsonValue::parse_base64("/w=="), std::nullopt);        // the byte 0xFF: not UTF-8
    EXPECT_EQ(JsonValue::parse_base64("MSAy"), std::nullopt);        // "1 2": not one value
    EXPECT_EQ(JsonValue::parse_base64(""), std::nullopt);
}

// Texts cut and mutated at random from a valid one either fail or give a value whose
// written form reads back to the same value.
TEST(JsonValue, MutatedTextsFailOrRoundTrip) {
    const std::string base =
        R"( {"a":[1,-2,3.5e1,"x\u00e9\ud83d\ude00"],"b":{"c":null,"d":[true,false,{}]},"e":"\n\t"} )";
    // The edit bytes mix punctuation, digits, literal letters, a control byte, a UTF-8 pair and
    // 0xff, so that many edits leave texts that almost parse.
    constexpr std::string_view kBytes = "[]{},:\"\\ -0123456789eE.+ntrufalsu\x01\xc3\xa9\xff";
    std::uint32_t seed = 99;
    // A fixed seed makes every run apply the same edits.
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int read = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = base;
        for (std::uint32_t edits = 1 + next() % 3; edits > 0; --edits) {
            const std::size_t at = (next() >> 8) % text.size();
            switch (next() % 3) {
                case 0:
                    text.erase(at, 1);
                    break;
                case 1:
                    text.insert(at, 1, kBytes[(next() >> 8) % kBytes.size()]);
                    break;
                default:
                    text[at] = kBytes[(next() >> 8) % kBytes.size()];
            }
            // Keeps the text non-empty so that the next edit's `% text.size()` never divides by
            // zero.
            if (text.empty()) text = " ";
        }
        const auto value = JsonValue::parse_whole(text);
        if (!value) continue;
        ++read;
        ASSERT_EQ(JsonValue::parse_whole(written(*value)), value) << text;
    }
    // At least 100 of the 20000 edited texts must parse, so the round-trip check really runs.
    EXPECT_GT(read, 100);
}

std::string nested(std::size_t depth, char open, std::string_view inner, char close) {
    return std::string(depth, open) + std::string(inner) + std::string(depth, close);
}

TEST(JsonValue, NestingIsBounded) {
    // kJsonMaxDepth nested arrays are accepted, and one more level is refused.
    EXPECT_NE(reread(nested(kJsonMaxDepth, '[', "1", ']')), "absent");
    EXPECT_EQ(reread(nested(kJsonMaxDepth + 1, '[', "1", ']')), "absent");
    std::string objects;
    for (std::size_t i = 0; i < kJsonMaxDepth; ++i) objects += R"({"k":)";
    EXPECT_NE(reread(objects + "1" + std::string(kJsonMaxDepth, '}')), "absent");
    // An array and one more object around the kJsonMaxDepth objects take the nesting past the
    // bound, so arrays and objects count toward the same depth.
    EXPECT_EQ(reread(R"([{"k":)" + objects + "1" + std::string(kJsonMaxDepth + 1, '}') + "]"),
              "absent");
    // A hostile payload far beyond the bound fails without exhausting the stack.
    EXPECT_EQ(reread(std::string(100000, '[')), "absent");
    // A balanced text that is far too deep is refused as well, not only an unclosed one.
    EXPECT_EQ(reread(nested(100000, '[', "", ']')), "absent");
}

}  // namespace
