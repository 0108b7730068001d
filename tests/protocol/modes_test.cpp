/*
 * Checks that mode strings turn into ModeChange lists. parse_user_modes reads letters under the
 * current sign. parse_channel_modes takes its first parameter as the mode string and hands the
 * following parameters out to letters according to the mode groups in an Isupport. A letter that
 * needs an argument but finds none gets a change without one, and leftover arguments are ignored.
 */
#include "protocol/modes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tamber::protocol {
namespace {

// ModeChange fields in order are parameter, mode, adding and prefix; tests set prefix afterwards
// where they need it.
ModeChange plain(char32_t mode, bool adding) {
    return {std::nullopt, mode, adding, false};
}
ModeChange with(char32_t mode, bool adding, std::string param) {
    return {std::move(param), mode, adding, false};
}

std::vector<ModeChange> channel(const std::vector<std::string>& params,
                                const Isupport& isupport = {}) {
    return parse_channel_modes(isupport, params);
}

// The sign starts as '+', and a later sign overrides an earlier one with no letters between. A
// multi-byte UTF-8 letter yields one code point, and signs alone yield nothing.
TEST(ParseUserModes, GivesOneChangePerLetter) {
    EXPECT_EQ(parse_user_modes("+iw-x"),
              (std::vector{plain(U'i', true), plain(U'w', true), plain(U'x', false)}));
    EXPECT_EQ(parse_user_modes("-+o"), (std::vector{plain(U'o', true)}));
    EXPECT_EQ(parse_user_modes("iZ"), (std::vector{plain(U'i', true), plain(U'Z', true)}));
    EXPECT_EQ(parse_user_modes("-o\xc3\xa9"),
              (std::vector{plain(U'o', false), plain(U'\u00e9', false)}));
    EXPECT_TRUE(parse_user_modes("").empty());
    EXPECT_TRUE(parse_user_modes("+-+").empty());
}

// With the default Isupport, o and v take an argument and are marked prefix, and b and k take one
// both when adding and when removing. l takes one only when adding, while m and unknown letters
// never do. An empty string still counts as an argument.
TEST(ParseChannelModes, ConsumesArgumentsByGroup) {
    ModeChange op = with(U'o', true, "alice");
    op.prefix = true;
    EXPECT_EQ(
        channel({"+ob-l+l", "alice", "*!*@x", "10"}),
        (std::vector{op, with(U'b', true, "*!*@x"), plain(U'l', false), with(U'l', true, "10")}));

    ModeChange voice = with(U'v', true, "bob");
    voice.prefix = true;
    EXPECT_EQ(channel({"+vl", "bob"}), (std::vector{voice, plain(U'l', true)}));

    ModeChange devoice = plain(U'v', false);
    devoice.prefix = true;
    EXPECT_EQ(channel({"-v"}), (std::vector{devoice}));

    EXPECT_EQ(channel({"+m", "x"}), (std::vector{plain(U'm', true)}));
    EXPECT_EQ(channel({"-k", "secret"}), (std::vector{with(U'k', false, "secret")}));
    EXPECT_EQ(channel({"-b+k", "*!*@x", ""}),
              (std::vector{with(U'b', false, "*!*@x"), with(U'k', true, "")}));
    EXPECT_EQ(channel({"+Xz", "a"}), (std::vector{plain(U'X', true), plain(U'z', true)}));
}

TEST(ParseChannelModes, EmptyModeStringGivesNothing) {
    EXPECT_TRUE(channel({}).empty());
    EXPECT_TRUE(channel({"", "+o", "x"}).empty());
    EXPECT_TRUE(channel({"+-"}).empty());
}

// This PREFIX leaves v out of the prefix modes, so v becomes unknown and takes nothing; j, in the
// third group, takes an argument only when set.
TEST(ParseChannelModes, FollowsTheIsupportGroups) {
    Isupport isupport;
    isupport.apply_token("PREFIX=(qo)~@");
    isupport.apply_token("CHANMODES=beI,kf,lj,imnpst");
    ModeChange owner = with(U'q', true, "a");
    owner.prefix = true;
    EXPECT_EQ(channel({"+qvIfj-j", "a", "b", "c", "d", "e"}, isupport),
              (std::vector{owner, plain(U'v', true), with(U'I', true, "b"), with(U'f', true, "c"),
                           with(U'j', true, "d"), plain(U'j', false)}));
}

}  // namespace
}  // namespace tamber::protocol
