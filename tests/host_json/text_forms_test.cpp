// Found-value texts, composed error texts and the string writer.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "host_json/error.hpp"
#include "host_json/value.hpp"
#include "host_json/writer.hpp"

namespace tamber::host_json {
namespace {

// Each case pairs a double with the text found_float must put between backticks: whole values keep
// ".0" (1e2 gives "100.0"), 1e-5 is written out in full while 9.9e-6 switches to an exponent, 1e16
// and 1e20 use an exponent with no ".0" while 9999999999999998.0 stays positional, and -0.0 keeps
// its sign.
TEST(FoundText, Floats) {
    const std::pair<double, std::string_view> cases[] = {
        {1.5, "1.5"},         {100.0, "100.0"},
        {1e2, "100.0"},       {0.0, "0.0"},
        {-0.0, "-0.0"},       {0.001, "0.001"},
        {1e-5, "0.00001"},    {9.9e-6, "9.9e-6"},
        {1.5e-7, "1.5e-7"},   {1e20, "1e20"},
        {1e16, "1e16"},       {9999999999999998.0, "9999999999999998.0"},
        {123.456, "123.456"}, {-2.5e300, "-2.5e300"},
        {5e-324, "5e-324"},   {0.1 + 0.2, "0.30000000000000004"},
    };
    for (auto [x, text] : cases)
        EXPECT_EQ(found_float(x), "floating point `" + std::string(text) + "`") << x;
}

TEST(FoundText, Strings) {
    EXPECT_EQ(found_string("x"), "string \"x\"");
    EXPECT_EQ(found_string("a\"b\\c"), "string \"a\\\"b\\\\c\"");
    // The explicit length keeps the NUL byte, which the expected text shows as \0.
    EXPECT_EQ(found_string(std::string_view("\n\r\t\0", 4)), "string \"\\n\\r\\t\\0\"");
    EXPECT_EQ(found_string("\x1b\x01\x7f"), "string \"\\u{1b}\\u{1}\\u{7f}\"");
    EXPECT_EQ(found_string("/\xc3\xa9'"), "string \"/\xc3\xa9'\"");
}

TEST(FoundText, Values) {
    EXPECT_EQ(found_text(Value{nullptr}), "null");
    EXPECT_EQ(found_text(Value{true}), "boolean `true`");
    EXPECT_EQ(found_text(Value{false}), "boolean `false`");
    // The largest uint64 and the smallest int64 both print in full, digit for digit.
    EXPECT_EQ(found_text(Value{std::uint64_t{18446744073709551615u}}),
              "integer `18446744073709551615`");
    EXPECT_EQ(found_text(Value{std::numeric_limits<std::int64_t>::min()}),
              "integer `-9223372036854775808`");
    EXPECT_EQ(found_text(Value{Value::Array{}}), "sequence");
    EXPECT_EQ(found_text(Value{Value::Object{}}), "map");
}

TEST(ErrorText, ComposedTexts) {
    constexpr std::array<std::string_view, 2> two{"publisher", "viewer"};
    constexpr std::array<std::string_view, 3> three{"active", "paused", "done"};
    // Two expected names are joined with "or"; three or more use "one of" and commas.
    EXPECT_EQ(unknown_variant("x", two), "unknown variant `x`, expected `publisher` or `viewer`");
    EXPECT_EQ(unknown_variant("x", three),
              "unknown variant `x`, expected one of `active`, `paused`, `done`");
    // The snake_case variant name comes out in CamelCase after the type name, and the count picks
    // "element" or "elements".
    EXPECT_EQ(struct_variant("Command", "send_raw_line", 1),
              "struct variant Command::SendRawLine with 1 element");
    EXPECT_EQ(struct_variant("Credentials", "scram", 3),
              "struct variant Credentials::Scram with 3 elements");
    EXPECT_EQ(elements_in_sequence(0), "0 elements in sequence");
    EXPECT_EQ(elements_in_sequence(1), "1 element in sequence");
    EXPECT_EQ(JsonError::bare("m").display(), "m");
    EXPECT_EQ(JsonError::at("a\nbc", 3, "m").display(), "m at line 2 column 1");
    EXPECT_EQ(JsonError::at("{\n", 2, "m").display(), "m at line 2 column 0");
}

TEST(Writer, EscapesOnlyWhatJsonNeeds) {
    std::string out;
    // Only the quote, the backslash and bytes below 0x20 are escaped; '/', 0x7f and UTF-8 bytes
    // are copied as they are.
    write_string(out, "\t\x1b\"/\xc3\xa9\\\x7f\b\f\n\r");
    EXPECT_EQ(out, "\"\\t\\u001b\\\"/\xc3\xa9\\\\\x7f\\b\\f\\n\\r\"");
    out.clear();
    write_string(out, std::string_view("\0\x1f", 2));
    EXPECT_EQ(out, "\"\\u0000\\u001f\"");
}

TEST(Writer, ObjectsAndScalars) {
    // The writer appends to out without clearing it, so the leading "x" stays.
    std::string out = "x";
    ObjectWriter object(out);
    // type() writes the "type" member first; the expected text shows the commas placed between
    // members.
    object.type("t");
    write_u64(object.key("n"), 18446744073709551615u);
    write_u64(object.key("z"), 0);
    write_bool(object.key("b"), false);
    write_optional_string(object.key("o"), std::nullopt);
    const std::string list[] = {"a", "b"};
    write_string_list(object.key("l"), list);
    write_string_list(object.key("e"), {});
    // close() adds the final brace; the text stays open until it is called.
    object.close();
    EXPECT_EQ(out,
              "x{\"type\":\"t\",\"n\":18446744073709551615,\"z\":0,\"b\":false,\"o\":null,"
              "\"l\":[\"a\",\"b\"],\"e\":[]}");
}

}  // namespace
}  // namespace tamber::host_json
