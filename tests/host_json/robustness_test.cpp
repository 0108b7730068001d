// Every reader on truncated and damaged texts: each must return a value or an error whose
// position lies inside the text, and never read past its end (checked under the sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host_json/command.hpp"
#include "host_json/config.hpp"
#include "host_json/credentials.hpp"

namespace tamber::host_json {
namespace {

template <typename T>
void expect_sound(const Result<T>& read, std::string_view text) {
    if (read || !read.error().has_position()) return;
    const JsonError& error = read.error();
    std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_LE(error.line, lines) << text;
    EXPECT_LE(error.column, text.size()) << text;
}

// Each prefix, from empty to whole, goes to all three parsers. Then each byte is replaced in turn
// by each listed character: quotes, escapes, structure, a control byte and number characters.
void check_all_damage(std::string_view text) {
    for (std::size_t n = 0; n <= text.size(); ++n) {
        std::string prefix(text.substr(0, n));
        expect_sound(parse_command(prefix), prefix);
        expect_sound(parse_config(prefix), prefix);
        expect_sound(parse_credentials(prefix), prefix);
        // A strict prefix loses at least the final closing bracket, so parse_command must refuse
        // it.
        if (n < text.size()) {
            EXPECT_FALSE(parse_command(prefix)) << prefix;
        }
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (char replacement : {'"', '\\', '{', ']', ',', ':', '\n', '\x01', 'u', '-', '0'}) {
            std::string damaged(text);
            damaged[i] = replacement;
            expect_sound(parse_command(damaged), damaged);
            expect_sound(parse_config(damaged), damaged);
            expect_sound(parse_credentials(damaged), damaged);
        }
    }
}

// The texts mix escapes, a surrogate pair, null, numbers and nested unknown members, in object and
// array form.
TEST(Robustness, TruncatedAndDamagedTexts) {
    check_all_damage(
        R"({"type":"fetch_history","target":"#a\u00e9\ud83d\ude00","before_msgid":null,)"
        R"("limit":50,"x":[1.5e-3,-0,true,false,{"y":[]}]})");
    check_all_damage(R"(["set_typing","#a",{"paused":{}}])");
    check_all_damage(
        R"({"nick":"n","sasl":{"mechanism":"scram","username":"u","password":"p","nonce":"c"},)"
        R"("retention":12,"alt_nicks":["a","b"],"zz":{"q":[[[]]]}})");
}

}  // namespace
}  // namespace tamber::host_json
