/*
 * Tests for the engine's freshly created state and for send_line. They check the defaults
 * Engine::create fills in, the wire form of queued lines, and that send_line drops a line whose
 * parameters carry a line break. They also check that queued output and events are kept across
 * handle_disconnected.
 */
#include <gtest/gtest.h>

#include "harness.hpp"

namespace tamber::engine {
namespace {

using protocol::IrcMessage;
using protocol::Tag;
using testing::Lines;
using testing::Transcript;

TEST(EngineCreate, FillsUsernameAndRealnameFromTheNick) {
    // The second Engine is built from this same config with username and realname set, and those
    // explicit values are kept.
    Config config = testing::config_for("mynick");
    Engine a = Engine::create(config);
    EXPECT_EQ(a.config.username, "mynick");
    EXPECT_EQ(a.config.realname, "mynick");
    config.username = "user";
    config.realname = "Real Name";
    Engine b = Engine::create(config);
    EXPECT_EQ(b.config.username, "user");
    EXPECT_EQ(b.config.realname, "Real Name");
    EXPECT_EQ(b.current_nick, "mynick");
    EXPECT_EQ(b.model.me.nick, "mynick");
}

TEST(EngineCreate, RaisesARetentionOfZeroToOne) {
    Config config = testing::config_for("n");
    // A retention of 0 is raised to 1, while 5000 is kept as given.
    config.retention = 0;
    EXPECT_EQ(Engine::create(config).model.retention, 1u);
    config.retention = 5000;
    EXPECT_EQ(Engine::create(config).model.retention, 5000u);
}

TEST(EngineCreate, StartsQuiet) {
    // Even with an empty nick, a new engine has no queued output, events or timers, no poll
    // timeout, and no link.
    Engine engine = Engine::create(testing::config_for(""));
    EXPECT_TRUE(engine.transmit.empty());
    EXPECT_TRUE(engine.events.empty());
    EXPECT_TRUE(engine.timers.empty());
    EXPECT_EQ(engine.poll_timeout(), std::nullopt);
    EXPECT_EQ(engine.link_state, LinkState::Disconnected);
    EXPECT_EQ(engine.sasl_state, SaslState::Idle);
    EXPECT_EQ(engine.label_counter, 0u);
    EXPECT_EQ(engine.model.next_seq, 0u);
    EXPECT_EQ(engine.batches.max_messages, 1024u);
    EXPECT_EQ(engine.batches.max_open, 64u);
    EXPECT_EQ(engine.reconnect_base_ms, 2000u);
    EXPECT_EQ(engine.reconnect_max_ms, 300000u);
    EXPECT_EQ(engine.reconnect_max_attempts, 100u);
    EXPECT_EQ(engine.isupport, protocol::Isupport{});
}

TEST(SendLine, QueuesOneLineWithItsCrLfInOrder) {
    Engine engine = Engine::create(testing::config_for("n"));
    engine.send_line(IrcMessage::new_1("PING", "x"));
    // new_2 writes its last parameter with a leading colon only when it needs one, here because
    // "hello world" holds a space.
    engine.send_line(IrcMessage::new_2("PRIVMSG", "#c", "hello world"));
    engine.send_line(IrcMessage::new_bare("AWAY"));
    ASSERT_EQ(engine.transmit.size(), 3u);
    EXPECT_EQ(engine.transmit[0], "PING x\r\n");
    EXPECT_EQ(engine.transmit[1], "PRIVMSG #c :hello world\r\n");
    EXPECT_EQ(engine.transmit[2], "AWAY\r\n");
}

TEST(SendLine, DropsALineBreakInAParameterButEscapesOneInATag) {
    Engine engine = Engine::create(testing::config_for("n"));
    // A CR or LF in a parameter or in the command drops the whole line, so none of these three
    // reach transmit.
    engine.send_line(IrcMessage::new_2("PRIVMSG", "#c", "a\nQUIT"));
    engine.send_line(IrcMessage::new_2("PRIVMSG", "#c", "a\rb"));
    engine.send_line(IrcMessage::new_1("PING\r\nQUIT", "x"));
    EXPECT_TRUE(engine.transmit.empty());
    IrcMessage tagged = IrcMessage::new_1("TAGMSG", "#c");
    // In a tag value, CR and LF are escaped as \r and \n instead of dropping the line.
    tagged.set_tag(Tag::new_("k", "a\r\nb"));
    engine.send_line(tagged);
    ASSERT_EQ(engine.transmit.size(), 1u);
    EXPECT_EQ(engine.transmit[0], "@k=a\\r\\nb TAGMSG #c\r\n");
}

TEST(Queues, SurviveDisconnection) {
    Transcript t;
    t.engine.send_line(IrcMessage::new_1("PING", "x"));
    t.server("FROB");
    // handle_disconnected clears neither the output queue nor the event queue, so both still hold
    // what was queued before it.
    t.engine.handle_disconnected();
    EXPECT_EQ(t.sent().front(), "PING x");
    EXPECT_EQ(t.events().front(), "raw_line FROB");
}

}  // namespace
}  // namespace tamber::engine
