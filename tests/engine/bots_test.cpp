/*
 * Tests the engine's bot handling: the CMDSLIST allow-list, the sensitive-command name check, and
 * bot records built from base64 JSON in the tamberhall/bot-info and +draft/bot-cmds tags of TAGMSG
 * lines. Each test feeds server lines through a Transcript, then checks the engine's
 * allowed_commands set, its bots map keyed by lower-cased nick, and the events recorded along the
 * way. Two helpers build the tagged lines so payloads can be written as JSON. handle_disconnected
 * clears the bots but leaves the allow-list.
 */
#include "engine/bots.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"
#include "protocol/base64.hpp"

namespace tamber::engine {
namespace {

using testing::Lines;
using testing::Transcript;

// Puts the JSON as the base64 value of bot-info on a TAGMSG from srv. The source does not pick the
// bot for this tag; the nick inside the JSON does.
std::string info_line(std::string_view json) {
    return "@tamberhall/bot-info=" + protocol::base64_encode(json) + " :srv TAGMSG #c";
}
// Unlike bot-info, the source matters here: its nick, matched case-insensitively, picks the
// registered bot whose command list is replaced.
std::string cmds_line(std::string_view source, std::string_view json) {
    return "@+draft/bot-cmds=" + protocol::base64_encode(json) + " :" + std::string(source) +
           " TAGMSG #c";
}

TEST(Cmdslist, AddsAndRemovesUpperCasedNames) {
    Transcript t;
    t.server("CMDSLIST :+help -gone +MiXed plain");
    t.server("cmdslist +gone\t-gone +x -y");
    t.server("CMDSLIST -x +x");
    t.server("CMDSLIST");
    t.server("CMDSLIST :+ +a\xc2\xa0+b");
    // Traced: the first line adds HELP and MIXED, removing the absent GONE changes nothing and the
    // unsigned "plain" is skipped. The second adds and then removes GONE, adds X and removes the
    // absent Y. The third removes and re-adds X. The last adds an empty name for the lone "+", and
    // the no-break space splits "+a" from "+b".
    EXPECT_EQ(t.engine.allowed_commands,
              (std::set<std::string>{"", "A", "B", "HELP", "MIXED", "X"}));
    // One event per CMDSLIST line, even for the bare one and for the third, whose net effect is
    // nothing.
    EXPECT_EQ(t.events(), Lines(5, "allowed_commands_changed"));
    t.engine.handle_disconnected();
    // Unlike the bots (cleared at disconnect further down), the allow-list survives it with all
    // six names.
    EXPECT_EQ(t.engine.allowed_commands.size(), 6u);
}

TEST(Sensitive, NamesCompareWithAsciiCaseOnly) {
    // Matching folds ASCII case but neither trims nor matches prefixes: " ns", "ns " and
    // "nickservx" are not sensitive.
    for (const std::string_view name : {"NickServ", "ns", "IDENTIFY", "cs", "Register", "pass"})
        EXPECT_TRUE(is_sensitive_command(name)) << name;
    for (const std::string_view name : {"nickservx", "help", "n", " ns", "ns "})
        EXPECT_FALSE(is_sensitive_command(name)) << name;
}

TEST(BotInfo, RegistersFiltersAndRemoves) {
    Transcript t;
    // Traced: NickServ, ns and identify are dropped as sensitive, and entries without a string
    // name are dropped. A description that is not a string becomes nullopt, so three commands
    // remain.
    t.server(
        info_line(R"({"nick":"Helper","bot_id":"7","commands":[{"name":"NickServ"},{"name":"ns"},)"
                  R"({"name":"identify"},{"name":"nickservx"},{"name":"help","description":5},)"
                  R"({"name":5},{"description":"x"},{"name":"h","description":"d"}]})"));
    ASSERT_EQ(t.engine.bots.count("helper"), 1u);
    EXPECT_EQ(t.engine.bots.at("helper"),
              (Bot{"Helper",
                   {{"nickservx", std::nullopt}, {"help", std::nullopt}, {"h", "d"}},
                   "7",
                   false}));
    // from_config true keeps the sensitive ns.
    t.server(info_line(R"({"nick":"cfg","from_config":true,"commands":[{"name":"ns"}]})"));
    EXPECT_EQ(t.engine.bots.at("cfg").commands.size(), 1u);
    // The string "true" is not a boolean, so the bot counts as not from config and ns is filtered.
    t.server(info_line(R"({"nick":"str","from_config":"true","commands":[{"name":"ns"}]})"));
    EXPECT_TRUE(t.engine.bots.at("str").commands.empty());
    EXPECT_FALSE(t.engine.bots.at("str").from_config);

    t.server(info_line(R"({"nick":"HELPER","event":"Remove"})"));  // an update
    // The update replaces the record rather than merging it: commands and bot_id from the first
    // registration are gone.
    EXPECT_EQ(t.engine.bots.at("helper"), (Bot{"HELPER", {}, std::nullopt, false}));
    t.server(info_line(R"({"nick":"helper","event":"remove"})"));
    // Removing an unknown nick still raises bots_changed, as the last expected event shows.
    t.server(info_line(R"({"nick":"nobody","event":"remove"})"));
    EXPECT_EQ(t.engine.bots.count("helper"), 0u);
    EXPECT_EQ(t.events(), (Lines{"bots_changed nick=Helper", "bots_changed nick=cfg",
                                 "bots_changed nick=str", "bots_changed nick=HELPER",
                                 "bots_changed nick=helper", "bots_changed nick=nobody"}));
}

TEST(BotInfo, UnreadablePayloadsChangeNothing) {
    Transcript t;
    // Traced: a JSON array, an object without a nick, and a nick whose first value is not a string
    // are each rejected. So is text that is not JSON.
    for (const std::string_view json : {"[1]", "{}", R"({"nick":5,"nick":"a"})", "nope"})
        t.server(info_line(json));
    t.server("@tamberhall/bot-info=***notbase64 :srv TAGMSG #c");
    t.server("@tamberhall/bot-info=" + protocol::base64_encode("\xff\"x\"") + " :srv TAGMSG #c");
    EXPECT_TRUE(t.engine.bots.empty());
    EXPECT_EQ(t.events(), Lines{});
}

TEST(BotCommands, OnlyARegisteredBotSetsItsList) {
    Transcript t;
    // A source with no registered bot changes nothing and raises no event.
    t.server(cmds_line("ghost!u@h", R"({"commands":[{"name":"help"}]})"));
    EXPECT_EQ(t.events(), Lines{});
    t.server(info_line(R"({"nick":"Bot","commands":[{"name":"a"}]})"));
    t.server(cmds_line("BOT!u@h", R"({"commands":[{"name":"help"},{"name":"login"}]})"));
    // login is dropped from the list as sensitive, leaving only help.
    EXPECT_EQ(t.engine.bots.at("bot").commands, (std::vector<BotCommand>{{"help", std::nullopt}}));
    t.server(cmds_line("bot", R"({"other":1})"));
    // A payload without a commands array empties the list rather than being ignored.
    EXPECT_TRUE(t.engine.bots.at("bot").commands.empty());
    t.server("@+draft/bot-cmds=" + protocol::base64_encode("{}") + " TAGMSG #c");  // no source
    EXPECT_EQ(t.events(),
              (Lines{"bots_changed nick=Bot", "bots_changed nick=BOT", "bots_changed nick=bot"}));
    t.engine.handle_disconnected();
    EXPECT_TRUE(t.engine.bots.empty());
}

TEST(BotInfo, TakesPrecedenceOverBotCommandsWhenValued) {
    Transcript t;
    t.server(info_line(R"({"nick":"b"})"));
    t.events();
    // When bot-info carries a value it wins: only nick x is registered and the bot-cmds list for b
    // is ignored.
    t.server("@tamberhall/bot-info=" + protocol::base64_encode(R"({"nick":"x"})") +
             ";+draft/bot-cmds=" + protocol::base64_encode(R"({"commands":[{"name":"c"}]})") +
             " :b TAGMSG #c");
    // With a valueless bot-info, bot-cmds applies to b, giving it one command.
    t.server("@tamberhall/bot-info;+draft/bot-cmds=" +
             protocol::base64_encode(R"({"commands":[{"name":"c"}]})") + " :b TAGMSG #c");
    EXPECT_EQ(t.events(), (Lines{"bots_changed nick=x", "bots_changed nick=b"}));
    EXPECT_EQ(t.engine.bots.at("b").commands.size(), 1u);
}

}  // namespace
}  // namespace tamber::engine
