/*
 * Tests parse_credentials, which reads one of three SASL credential kinds selected by a
 * "mechanism" tag. The input is either an object whose members may appear in any order or an array
 * whose first element is the tag, followed by that kind's fields. Success cases compare the
 * decoded value, and error cases compare the displayed error text. For errors in the chosen kind's
 * own fields, that text carries no line or column. A last test fixes where the nesting budget runs
 * out when the enclosing object counts as one level.
 */
#include "host_json/credentials.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamber::host_json {
namespace {

using engine::Credentials;
namespace cr = engine::credentials;

// Pairs an input with the exact display text expected from parsing it.
struct Case {
    std::string_view text;
    std::string_view expected;
};

// Returns "ok" on success, otherwise the error's display text.
std::string error_of(std::string_view text) {
    auto read = parse_credentials(text);
    return read ? "ok" : read.error().display();
}

TEST(Credentials, ReadsEveryForm) {
    const std::pair<std::string_view, Credentials> cases[] = {
        {R"({"mechanism":"plain","username":"u","password":"p"})", cr::Plain{"u", "p"}},
        {R"(["plain","u","p"])", cr::Plain{"u", "p"}},
        {R"({"password":"p","username":"u","mechanism":"plain"})", cr::Plain{"u", "p"}},
        {R"({"username":"u","mechanism":"plain","x":[1,{"y":null}],"password":"p"})",
         cr::Plain{"u", "p"}},
        {R"({"mechanism":"plain","username":"","password":""})", cr::Plain{"", ""}},
        {R"({"mechanism":"external"})", cr::External{}},
        {R"({"mechanism":"external","username":"u"})", cr::External{}},
        {R"(["external"])", cr::External{}},
        {R"({"mechanism":"scram","username":"u","password":"p","nonce":"n"})",
         cr::Scram{"u", "p", "n"}},
        {R"( ["scram","u","p","n"] )", cr::Scram{"u", "p", "n"}},
        {R"({"mechanism":"\u0073cram","nonce":"\u00e9","username":"u","password":"p"})",
         cr::Scram{"u", "p", "\xc3\xa9"}},
        {"{\"mechanism\":\"external\"} \r\n\t", cr::External{}},
    };
    for (const auto& [text, expected] : cases) {
        auto read = parse_credentials(text);
        // ASSERT stops at the first failure because dereferencing a failed read would be invalid.
        ASSERT_TRUE(read) << text << ": " << read.error().display();
        EXPECT_EQ(*read, expected) << text;
    }
}

TEST(Credentials, Errors) {
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"username":"a","password":"x"})", "missing field `mechanism` at line 1 column 31"},
        {"[]", "missing field `mechanism` at line 1 column 2"},
        {"{}", "missing field `mechanism` at line 1 column 2"},
        {R"({"mechanism":"plain","username":"u","mechanism":"plain","password":"p"})",
         "duplicate field `mechanism` at line 1 column 47"},
        {R"({"mechanism":"PLAIN"})",
         "unknown variant `PLAIN`, expected one of `plain`, `external`, `scram` at line 1 column "
         "20"},
        {R"({"mechanism":0})",
         "invalid type: integer `0`, expected variant identifier at line 1 column 14"},
        {R"({"mechanism":["plain"]})",
         "invalid type: sequence, expected variant identifier at line 1 column 14"},
        {"[1]", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
        {R"("abc")",
         "invalid type: string \"abc\", expected internally tagged enum Credentials at line 1 "
         "column 5"},
        {"null",
         "invalid type: null, expected internally tagged enum Credentials at line 1 "
         "column 4"},
        {"1.0",
         "invalid type: floating point `1.0`, expected internally tagged enum Credentials "
         "at line 1 column 3"},
        {R"({"mechanism":"scram","username":"u","password":"p"})", "missing field `nonce`"},
        {R"({"mechanism":"scram"})", "missing field `username`"},
        {R"({"mechanism":"plain","password":"p"})", "missing field `username`"},
        {R"({"mechanism":"plain","username":"u","username":"v","password":"p"})",
         "duplicate field `username`"},
        {R"({"mechanism":"scram","username":"u","password":"p","nonce":"n","nonce":"n"})",
         "duplicate field `nonce`"},
        {R"({"mechanism":"plain","username":null,"password":"p"})",
         "invalid type: null, expected a string"},
        {R"({"mechanism":"plain","username":"u","password":5})",
         "invalid type: integer `5`, expected a string"},
        {R"(["plain","u"])",
         "invalid length 1, expected struct variant Credentials::Plain with 2 elements"},
        {R"(["plain","u","p","n"])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["scram"])",
         "invalid length 0, expected struct variant Credentials::Scram with 3 elements"},
        {R"(["scram","u","p","n",1])", "invalid length 4, expected 3 elements in sequence"},
        {R"(["external","u"])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"mechanism":"external"}x)", "trailing characters at line 1 column 25"},
        {R"({"mechanism":"external"} {})", "trailing characters at line 1 column 26"},
        // The tag's error comes first; a syntax error anywhere comes before any field error.
        {R"({"mechanism":"nope","x":[1,})",
         "unknown variant `nope`, expected one of `plain`, `external`, `scram` at line 1 column "
         "19"},
        {R"({"x":[1,},"mechanism":"nope"})", "trailing comma at line 1 column 9"},
        {R"({"mechanism":"plain","username":5,"x":[})", "expected value at line 1 column 40"},
        {R"({"mechanism":"plain","username":"u")",
         "EOF while parsing an object at line 1 column "
         "35"},
        {"{\"mechanism\":\n\"plain\",\n\"username\":\"u\"\n",
         "EOF while parsing an object at "
         "line 4 column 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.expected) << c.text;
}

std::string nested_arrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(Credentials, NestingBudgetCountsTheEnclosingObject) {
    // The prefix is 28 characters long; the credentials object plus 126 arrays stays within the
    // budget.
    std::string ok = R"({"mechanism":"external","x":)" + nested_arrays(126) + "}";
    EXPECT_EQ(error_of(ok), "ok");
    std::string deep = R"({"mechanism":"external","x":)" + nested_arrays(127) + "}";
    // The 127th '[' lands at column 28 + 127 = 155, where the limit is reported.
    EXPECT_EQ(error_of(deep), "recursion limit exceeded at line 1 column 155");
}

}  // namespace
}  // namespace tamber::host_json
