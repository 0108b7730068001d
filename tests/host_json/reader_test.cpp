/*
 * Tests the JSON Reader. It checks the error text and line and column for malformed inputs,
 * acceptance of well-formed values, how numbers are classed as unsigned, signed or double, and
 * string decoding. It also checks object member order with repeated keys, the nesting limit of
 * read_value against skip_value, and how refuse names the value it meets. read_whole runs a
 * callback over the whole text, and outcome reduces its result to "ok" or the error's display
 * text.
 */
#include "host_json/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

namespace tamber::host_json {
namespace {

// Reads one whole value of `text` as a buffered tree; the error's display text, or "ok".
std::string outcome(std::string_view text) {
    // Through read_whole, text left after the value is an error too, as the trailing-characters
    // cases show.
    auto value = read_whole(text, [](Reader& reader) { return reader.read_value(); });
    return value ? "ok" : value.error().display();
}

struct Case {
    std::string_view text;
    std::string_view expected;
};

TEST(Reader, SyntaxErrorsCarryTheirTextAndPosition) {
    // Columns count bytes read on the current line. "" fails at column 0, "[1" at column 2, and in
    // "\"\xc3\xa9\" x" the x is column 6 because é counts as two bytes. "nul" is EOF, while "nulL"
    // fails at column 4 and "tRue" at column 2, where the letters stop matching.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"{\n", "EOF while parsing an object at line 2 column 0"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"ab", "EOF while parsing a string at line 1 column 3"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"\"\\", "EOF while parsing a string at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulL", "expected ident at line 1 column 4"},
        {"tRue", "expected ident at line 1 column 2"},
        {"+1", "expected value at line 1 column 1"},
        {"'a'", "expected value at line 1 column 1"},
        {"{\"a\":}", "expected value at line 1 column 6"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1 , }", "trailing comma at line 1 column 10"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        {"\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
         "column 3"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud83d\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\ud83dx\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud83d\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"01", "invalid number at line 1 column 2"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"[1e400]", "number out of range at line 1 column 6"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {"\"\xc3\xa9\" x", "trailing characters at line 1 column 6"},
        {"[1,}", "trailing comma at line 1 column 4"},
        {"{\"a\":1,]", "trailing comma at line 1 column 8"},
        {"[\n  1,\n  ?]", "expected value at line 3 column 3"},
    };
    // Each failing case prints its input text so it can be found.
    for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << "text: " << c.text;
}

TEST(Reader, AcceptsWellFormedValues) {
    // Surrounding whitespace, -0, a repeated key, a surrogate pair and 1e-400 are accepted; 1e-400
    // underflows, unlike 1e400, which is out of range.
    for (std::string_view text :
         {"null", " true ", "false\r\n\t", "0", "-0", "1.5e-3", "1E+2", "\"\"", "[]", "{}",
          "[1,[2,{\"a\":[]}]]", "{\"a\":{\"b\":null},\"a\":2}", "\"\\ud83d\\ude00\"", "1e-400"})
        EXPECT_EQ(outcome(text), "ok") << "text: " << text;
}

TEST(Reader, NumbersKeepTheirClass) {
    auto read = [](std::string_view text) {
        return *read_whole(text, [](Reader& r) { return r.read_value(); });
    };
    // The largest uint64 stays an integer; the next number up falls back to double.
    EXPECT_EQ(std::get<std::uint64_t>(read("18446744073709551615").data), 18446744073709551615u);
    EXPECT_EQ(std::get<double>(read("18446744073709551616").data), 18446744073709551616.0);
    // Negative numbers down to INT64_MIN are int64; one below falls back to double.
    EXPECT_EQ(std::get<std::int64_t>(read("-9223372036854775808").data), INT64_MIN);
    EXPECT_EQ(std::get<double>(read("-9223372036854775809").data), -9223372036854775809.0);
    EXPECT_EQ(std::get<std::int64_t>(read("-1").data), -1);
    // -0 is read as a double so the sign bit is kept; -1e-400 underflows to the same negative
    // zero.
    double negative_zero = std::get<double>(read("-0").data);
    EXPECT_TRUE(negative_zero == 0 && std::signbit(negative_zero));
    double underflow = std::get<double>(read("-1e-400").data);
    EXPECT_TRUE(underflow == 0 && std::signbit(underflow));
    // A fraction part makes the value a double even when it is whole.
    EXPECT_EQ(std::get<double>(read("5.0").data), 5.0);
}

TEST(Reader, DecodesStrings) {
    auto read = [](std::string_view text) {
        return *read_whole(text, [](Reader& r) { return r.read_value(); })->string();
    };
    // Each short escape decodes to its byte, including the escaped slash.
    EXPECT_EQ(read(R"("a\"\\\/\b\f\n\r\tz")"), "a\"\\/\b\f\n\r\tz");
    EXPECT_EQ(read(R"("\u00e9\u20AC\ud83d\ude00")"), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    // Raw UTF-8 and DEL pass through unchanged.
    EXPECT_EQ(read("\"\xc3\xa9\x7f\""), "\xc3\xa9\x7f");
}

TEST(Reader, ObjectsKeepOrderAndRepeatedKeys) {
    // Members keep their text order and repeated keys are not merged, so b appears twice and the
    // second holds 3.
    auto value = read_whole(R"({"b":1,"a":2,"b":3})", [](Reader& r) { return r.read_value(); });
    ASSERT_TRUE(value);
    const Value::Object& members = *value->object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "b");
    EXPECT_EQ(members[1].key, "a");
    EXPECT_EQ(members[2].key, "b");
    EXPECT_EQ(std::get<std::uint64_t>(members[2].value.data), 3u);
}

std::string nested(std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
}

// 127 levels read fine; the 128th opening bracket at column 128 exceeds the limit. For objects,
// each "{\"a\":" is 5 bytes, so the 128th brace is at 127 × 5 + 1 = 636.
TEST(Reader, NestingBudget) {
    EXPECT_EQ(outcome(nested(127, '[', ']')), "ok");
    EXPECT_EQ(outcome(nested(128, '[', ']')), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    for (int i = 0; i < 128; ++i) objects += "{\"a\":";
    objects += "1" + std::string(128, '}');
    EXPECT_EQ(outcome(objects), "recursion limit exceeded at line 1 column 636");
    // The budget comes back as each container closes.
    std::string siblings = "[" + nested(126, '[', ']') + "," + nested(126, '[', ']') + "]";
    EXPECT_EQ(outcome(siblings), "ok");
}

TEST(Reader, SkipsDeepValuesWithoutBudget) {
    auto skip = [](std::string_view text) {
        auto skipped = read_whole(text, [](Reader& r) { return r.skip_value(); });
        return skipped ? "ok" : skipped.error().display();
    };
    // skip_value keeps no depth count, so a million levels pass; an unclosed run reports EOF at
    // column 1000000.
    EXPECT_EQ(skip(nested(1'000'000, '[', ']')), "ok");
    EXPECT_EQ(skip(std::string(1'000'000, '[')),
              "EOF while parsing a list at line 1 column 1000000");
    EXPECT_EQ(skip("[{\"a\":[1,2,{}]},\"x\"]"), "ok");
    // Skipping still checks syntax, so the comma before } fails at column 12.
    EXPECT_EQ(skip("[{\"a\":[1,2,}]}]"), "trailing comma at line 1 column 12");
}

TEST(Reader, RefuseNamesTheValueFound) {
    // refuse reads the next value to name its type: for a container, the column falls after the
    // opening byte, and for a scalar, after the whole token. "nul" gives the read error instead,
    // since the value itself is malformed.
    auto refuse = [](std::string_view text) {
        Reader reader(text);
        return reader.refuse("a string").display();
    };
    EXPECT_EQ(refuse(" [1,"), "invalid type: sequence, expected a string at line 1 column 2");
    EXPECT_EQ(refuse("{"), "invalid type: map, expected a string at line 1 column 1");
    EXPECT_EQ(refuse("12"), "invalid type: integer `12`, expected a string at line 1 column 2");
    EXPECT_EQ(refuse("nul"), "EOF while parsing a value at line 1 column 3");
}

}  // namespace
}  // namespace tamber::host_json
