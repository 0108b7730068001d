/*
 * Checks that a parsed IRC line is written as one JSON object with tags, source, command and
 * params in that fixed order, using null for an absent source or source part.
 */
#include "host_json/irc_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamber::host_json {
namespace {

// The parse result is dereferenced unchecked, so every line given here must parse.
std::string written(std::string_view line) {
    std::string out;
    serialize_irc_message(*protocol::IrcMessage::parse(line), out);
    return out;
}

TEST(IrcMessageJson, WritesEveryPart) {
    EXPECT_EQ(written("FOO a :b c"),
              R"({"tags":[],"source":null,"command":"FOO","params":["a","b c"]})");
    EXPECT_EQ(written(":srv 001 me :Welcome"),
              R"({"tags":[],"source":{"name":"srv","user":null,"host":null},"command":"001",)"
              R"("params":["me","Welcome"]})");
    // A tag without "=" gets a null value, the repeated key k stays twice in order, "\s" becomes a
    // space, the command keeps its case, and the quote and tab in the trailing param are escaped.
    EXPECT_EQ(written("@k;a=x\\sy;k=2 :n!u@h privmsg #c :\"hi\"\t"),
              R"({"tags":[{"key":"k","value":null},{"key":"a","value":"x y"},)"
              R"({"key":"k","value":"2"}],"source":{"name":"n","user":"u","host":"h"},)"
              R"("command":"privmsg","params":["#c","\"hi\"\t"]})");
    // A bare command still writes params as an empty array.
    EXPECT_EQ(written("PING"), R"({"tags":[],"source":null,"command":"PING","params":[]})");
}

}  // namespace
}  // namespace tamber::host_json
