#include <gtest/gtest.h>

#include <string>

#include "harness.hpp"

namespace tamber::engine {
namespace {

using testing::Lines;
using testing::Transcript;

TEST(Framing, ALineInPiecesIsHandledOnceItsLineFeedArrives) {
    Transcript t;
    t.bytes("PING :a");
    t.bytes(" b\r");
    EXPECT_EQ(t.sent(), Lines{});
    t.bytes("\n");
    EXPECT_EQ(t.sent(), Lines{"PONG :a b"});
}

// Feeds the input whole, byte by byte, and whole followed by the start of another line,
// which must change nothing until its line feed arrives.
void replay(std::string_view input, const Lines& expected) {
    Transcript whole;
    whole.bytes(input);
    EXPECT_EQ(whole.sent(), expected) << "whole: " << input;

    Transcript bytewise;
    for (const char c : input) bytewise.bytes(std::string(1, c));
    EXPECT_EQ(bytewise.sent(), expected) << "byte by byte: " << input;

    Transcript trailing;
    trailing.bytes(std::string(input) + "PING :tr");
    EXPECT_EQ(trailing.sent(), expected) << "with trailing data: " << input;
    trailing.bytes("ailing\n");
    EXPECT_EQ(trailing.sent(), Lines{"PONG trailing"}) << "after trailing data: " << input;
}

TEST(Framing, LinesEndAtLineFeedsHoweverTheyArrive) {
    replay("PING one\r\nPING two\n", {"PONG one", "PONG two"});
    replay("PING :a b\r\n", {"PONG :a b"});
    replay("\r\n\nPING x\r\r\n", {"PONG x"});
    replay("", {});
}

TEST(Framing, ACarriageReturnAloneEndsNoLine) {
    Transcript t;
    t.bytes("PING a\rPING b\r");
    EXPECT_EQ(t.sent(), Lines{});
    t.bytes("\n");
    EXPECT_EQ(t.sent(), Lines{"PONG b"});  // "a\rPING" is one middle parameter
}

TEST(Framing, EmptyAndMalformedLinesAreDroppedWithoutRearmingTheKeepalive) {
    Transcript t;
    t.bytes("\r\n\n :nosource\r\n@tags\r\n");
    EXPECT_EQ(t.sent(), Lines{});
    EXPECT_EQ(t.events(), Lines{});
    EXPECT_EQ(t.engine.poll_timeout(), std::nullopt);
}

TEST(Framing, AnIncompleteLineOf8704BytesIsDroppedToItsLineFeed) {
    Transcript t;
    t.bytes(std::string(8703, 'x'));
    EXPECT_EQ(t.engine.read_buffer.size(), 8703u);
    EXPECT_FALSE(t.engine.discard_until_newline);
    t.bytes("x");
    EXPECT_TRUE(t.engine.read_buffer.empty());
    EXPECT_TRUE(t.engine.discard_until_newline);
    t.bytes("PING :still the long line\r\nPING after\r\n");
    EXPECT_EQ(t.sent(), Lines{"PONG after"});
    EXPECT_FALSE(t.engine.discard_until_newline);
}

TEST(Framing, TheLimitCountsAtTheEndOfACallOnly) {
    Transcript t;
    std::string line = "PING " + std::string(20000, 'y') + "\r\n";
    t.bytes(line);
    const Lines sent = t.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "PONG " + std::string(20000, 'y'));

    // 8704 bytes gathered in one call with the line feed of an earlier line first.
    t.bytes("PING a\n" + std::string(8704, 'z'));
    EXPECT_EQ(t.sent(), Lines{"PONG a"});
    EXPECT_TRUE(t.engine.discard_until_newline);
}

TEST(Framing, ALargeChunkAfterAPartialLineIsNotKept) {
    Transcript t;
    t.bytes("PING :begun");
    t.bytes(std::string(1 << 20, 'w'));
    EXPECT_TRUE(t.engine.discard_until_newline);
    EXPECT_LT(t.engine.read_buffer.capacity(), 8704u);
    t.bytes("still it\r\nPING after\r\n");
    EXPECT_EQ(t.sent(), Lines{"PONG after"});
}

// The received message keeps its storage from line to line, but never the size of a huge
// line once it has been handled.
TEST(Framing, AHugeLineIsNotHeldOnceHandled) {
    Transcript t;
    const std::string text(1 << 20, 'h');
    t.bytes("@k=" + text + " PING :" + text + "\r\n");
    ASSERT_EQ(t.sent(), Lines{"PONG " + text});
    std::size_t held = t.engine.received.command.capacity();
    for (const std::string& param : t.engine.received.params) held += param.capacity();
    for (const auto& tag : t.engine.received.tags)
        held += tag.key.capacity() + (tag.value ? tag.value->capacity() : 0);
    EXPECT_LT(held, std::size_t{64 * 1024});
}

TEST(Framing, InvalidUtf8IsReplacedPerMaximalSubpart) {
    Transcript t;
    // E2 82 is the truncated start of a three-byte form (one U+FFFD); FF is invalid alone.
    t.bytes(
        "PING :a\xE2\x82"
        "b\xFF"
        "c\xC3\xA9\r\n");
    EXPECT_EQ(t.sent(), Lines{"PONG a\xEF\xBF\xBD"
                              "b\xEF\xBF\xBD"
                              "c\xC3\xA9"});
}

TEST(Framing, AnIncompleteLineDoesNotOutliveItsTransport) {
    Transcript t;
    t.bytes("PIN");
    t.engine.handle_disconnected();
    t.bytes("G x\r\nPING y\r\n");
    EXPECT_EQ(t.sent(), Lines{"PONG y"});
}

}  // namespace
}  // namespace tamber::engine
