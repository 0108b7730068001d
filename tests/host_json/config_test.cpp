/*
 * Tests parse_config, which reads a Config from JSON text given either as an object keyed by field
 * name or as an array holding the fields in the order nick, username, realname, password, sasl,
 * retention, alt_nicks. The helpers turn each parse into either a Config or its displayed error,
 * so cases compare plain values. The tests pin down the defaults for missing fields and the exact
 * error text and line and column for each bad input. They also check that the array form ends
 * exactly as a generic JSON array does, and that nesting is limited inside known fields but not
 * inside unknown ones.
 */
#include "host_json/config.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamber::host_json {
namespace {

using engine::Config;
namespace cr = engine::credentials;

// Collapses success to "ok" so one string comparison checks both outcomes; a failure yields the
// error's display text including its position.
std::string error_of(std::string_view text) {
    auto read = parse_config(text);
    return read ? "ok" : read.error().display();
}

// Builds a default Config that differs only in its nick, the expected value for inputs that set
// nothing else.
Config named(std::string nick) {
    Config config;
    config.nick = std::move(nick);
    return config;
}

// Records a failed parse with its input and error, then returns a default Config so the calling
// test keeps running instead of dereferencing an empty result.
Config read(std::string_view text) {
    auto config = parse_config(text);
    EXPECT_TRUE(config) << text << ": " << config.error().display();
    return config.value_or(Config{});
}

TEST(ConfigJson, DefaultsForEveryAbsentField) {
    Config defaults = read("{}");
    EXPECT_EQ(defaults.nick, "");
    EXPECT_EQ(defaults.username, "");
    EXPECT_EQ(defaults.realname, "");
    EXPECT_EQ(defaults.password, std::nullopt);
    EXPECT_EQ(defaults.sasl, std::nullopt);
    // A missing retention reads as 5000, not zero; the positional cases below spell 5000 out to
    // match.
    EXPECT_EQ(defaults.retention, 5000u);
    EXPECT_TRUE(defaults.alt_nicks.empty());
    // An empty array reads the same as an empty object, so trailing positional fields may be left
    // out.
    EXPECT_EQ(read("[]"), defaults);
    EXPECT_EQ(read(R"({"nick": "mynick"})"), named("mynick"));
    EXPECT_EQ(read(R"(["mynick"])"), named("mynick"));
    // Spelling out every default positionally, with null for the optional password and sasl, must
    // equal omitting them.
    EXPECT_EQ(read(R"(["mynick", "", "", null, null, 5000, []])"), named("mynick"));
}

TEST(ConfigJson, ReadsEveryField) {
    const Config full{
        "n", "u", "r", "", cr::Scram{"a", "b", "c"}, 18446744073709551615u, {"n_", "n_", "n2"}};
    EXPECT_EQ(read(R"({"alt_nicks":["n_","n_","n2"],"retention":18446744073709551615,
                      "sasl":["scram","a","b","c"],"password":"","realname":"r",
                      "username":"u","nick":"n"})"),
              full);
    // Credentials nested inside the array form may still use the object form, with members in any
    // order.
    EXPECT_EQ(read(R"(["n","u","r","",{"nonce":"c","mechanism":"scram","username":"a",
                       "password":"b"},18446744073709551615,["n_","n_","n2"]])"),
              full);
    EXPECT_EQ(read(R"({"nick": "a", "retention": 0})").retention, 0u);
    EXPECT_EQ(read(R"({"nick": "a", "password": null})").password, std::nullopt);
    EXPECT_EQ(read(R"({"nick": "a", "sasl": null})").sasl, std::nullopt);
    EXPECT_EQ(read(R"({"nick": "a", "sasl": {"mechanism": "external"}})").sasl,
              engine::Credentials(cr::External{}));
    // Unknown members are skipped even when nested, and "nick2" is not mistaken for "nick".
    EXPECT_EQ(read(R"({"nick": "a", "extra": {"deep": [1, 2, 3]}, "nick2": null})"), named("a"));
    EXPECT_EQ(read("\t{\"nick\":\"a\"}\r\n "), named("a"));
}

TEST(ConfigJson, Errors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n", "EOF while parsing a value at line 2 column 0"},
        {R"("x")", "invalid type: string \"x\", expected struct Config at line 1 column 3"},
        {"5", "invalid type: integer `5`, expected struct Config at line 1 column 1"},
        {"null", "invalid type: null, expected struct Config at line 1 column 4"},
        {R"({"nick":"a","nick":"b"})", "duplicate field `nick` at line 1 column 18"},
        {R"({"alt_nicks":[],"alt_nicks":[]})", "duplicate field `alt_nicks` at line 1 column 27"},
        {R"({"nick":"a","username":null})",
         "invalid type: null, expected a string at line 1 column 27"},
        {R"({"realname":1.5})",
         "invalid type: floating point `1.5`, expected a string at line 1 column 15"},
        {R"({"nick":["a"]})", "invalid type: sequence, expected a string at line 1 column 9"},
        {R"({"password":{}})", "invalid type: map, expected a string at line 1 column 13"},
        {R"({"password":nul})", "expected ident at line 1 column 16"},
        {R"(["mynick",1])", "invalid type: integer `1`, expected a string at line 1 column 11"},
        {R"({"retention":-1})", "invalid value: integer `-1`, expected size_t at line 1 column 15"},
        {R"({"retention":1.5})",
         "invalid type: floating point `1.5`, expected size_t at line 1 column 16"},
        {R"({"retention":1e3})",
         "invalid type: floating point `1000.0`, expected size_t at line 1 column 16"},
        {R"({"retention":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected size_t at line 1 column "
         "33"},
        {R"({"retention":null})", "invalid type: null, expected size_t at line 1 column 17"},
        {R"({"retention":"5"})", "invalid type: string \"5\", expected size_t at line 1 column 16"},
        {R"({"retention":true})",
         "invalid type: boolean `true`, expected size_t at line 1 column 17"},
        {R"({"retention":[5]})", "invalid type: sequence, expected size_t at line 1 column 14"},
        {R"({"alt_nicks":"a"})",
         "invalid type: string \"a\", expected a sequence at line 1 column 16"},
        {R"({"alt_nicks":null})", "invalid type: null, expected a sequence at line 1 column 17"},
        {R"({"alt_nicks":["a",2]})",
         "invalid type: integer `2`, expected a string at line 1 column 19"},
        {R"({"alt_nicks":["a",]})", "trailing comma at line 1 column 19"},
        {R"(["a","","",null,null,5000,[],1])", "trailing characters at line 1 column 30"},
        {R"(["a","","",null,null,5000,[],])", "trailing comma at line 1 column 30"},
        {R"(["a","","",null,null,5000,[] 1])", "expected `,` or `]` at line 1 column 30"},
        {R"(["a","","",null,null,5000,[],)", "EOF while parsing a value at line 1 column 29"},
        {R"(["a",)", "EOF while parsing a value at line 1 column 5"},
        {R"({"nick":"a"} x)", "trailing characters at line 1 column 14"},
        {R"({"nick":"a",})", "trailing comma at line 1 column 13"},
        {R"({"nick":"a")", "EOF while parsing an object at line 1 column 11"},
        {R"({"extra":[1,}],"nick":"a"})", "trailing comma at line 1 column 13"},
        // Errors inside the credentials: those of its body take the position after it.
        {R"({"nick":"a","sasl":{"mechanism":"plain"}})",
         "missing field `username` at line 1 column 40"},
        {R"({"nick":"a","sasl":["plain","u"] })",
         "invalid length 1, expected struct variant Credentials::Plain with 2 elements at line 1 "
         "column 32"},
        {R"({"sasl":{"mechanism":"x"}})",
         "unknown variant `x`, expected one of `plain`, `external`, `scram` at line 1 column 24"},
        {R"({"sasl":"x"})",
         "invalid type: string \"x\", expected internally tagged enum Credentials at line 1 "
         "column 11"},
        {"{\n\"sasl\": {\"mechanism\": \"scram\",\n \"username\": \"u\"}\n}",
         "missing field `password` at line 3 column 17"},
    };
    // Each failing case prints its input so the broken one can be identified.
    for (auto [text, expected] : cases) EXPECT_EQ(error_of(text), expected) << text;
}

// After its seventh element the array form closes as any JSON array does, with the same texts
// at the same places; only an eighth element is refused.
TEST(ConfigJson, ArrayFormClosesAsAnyArray) {
    // The seven positional fields with default values and no closing bracket; it is 28 characters
    // long, so a tail's first character sits at column 29.
    const std::string full = R"(["a","","",null,null,5000,[])";
    // Reads the same text as an untyped JSON value through read_whole, giving the error a plain
    // array would produce at that spot.
    auto any_array = [](std::string_view text) {
        auto value = read_whole(text, [](Reader& reader) { return reader.read_value(); });
        return value ? "ok" : value.error().display();
    };
    for (std::string_view tail : {"]", " ]", ",]", ",}", " ,\n }", ",", "", " x", "}", ":"}) {
        EXPECT_EQ(error_of(full + std::string(tail)), any_array(full + std::string(tail))) << tail;
    }
    // With ",}" the comma is at column 29 and the brace at 30, where the trailing comma is
    // reported, as the generic reader does.
    EXPECT_EQ(error_of(full + ",}"), "trailing comma at line 1 column 30");
    EXPECT_EQ(error_of(full + ",\n 1]"), "trailing characters at line 2 column 2");
    EXPECT_EQ(error_of(R"(["a",})"), "trailing comma at line 1 column 6");
}

TEST(ConfigJson, NestingBudget) {
    auto arrays = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The outer config object and the sasl object both count toward the nesting budget; after the
    // 36-character prefix, 125 arrays still fit.
    EXPECT_EQ(error_of(R"({"sasl":{"mechanism":"external","x":)" + arrays(125) + "}}"), "ok");
    // The 126th '[' sits at column 36 + 126 = 162, and the limit is reported there.
    EXPECT_EQ(error_of(R"({"sasl":{"mechanism":"external","x":)" + arrays(126) + "}}"),
              "recursion limit exceeded at line 1 column 162");
    // Unknown members are stepped over without any budget, however deep.
    EXPECT_EQ(error_of(R"({"extra":)" + arrays(1'000'000) + R"(,"nick":"a"})"), "ok");
    // An unterminated unknown member runs to the end of input, reported at its last '[', column 9
    // + 1,000,000 = 1000009.
    EXPECT_EQ(error_of(R"({"extra":)" + std::string(1'000'000, '[')),
              "EOF while parsing a list at line 1 column 1000009");
    // A top-level array is the positional form, so its first element must be a string; the second
    // '[' at column 2 fails before depth matters.
    EXPECT_EQ(error_of(std::string(1'000'000, '[')),
              "invalid type: sequence, expected a string at line 1 column 2");
}

}  // namespace
}  // namespace tamber::host_json
