// MODE, PROP and 961 applied to the model: letter modes, member status symbols, own user
// modes and named modes.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apply_fixture.hpp"
#include "engine/apply_handlers.hpp"

namespace tamber::engine {
namespace {

using Modes = ApplyTest;
using NamedModes = std::map<std::string, std::optional<std::string>>;

// Giving bob "o" puts "@" ahead of his "+" by rank. Every status line reports the modes change
// first, then the members change.
TEST_F(Modes, PrefixLetterChangesAMembersSymbols) {
    join_with("#chan", "+bob");
    EXPECT_EQ(apply(":op MODE #chan +o Bob"), (Changes{change::channel_modes_changed{"#chan"},
                                                       change::channel_members_changed{"#chan"}}));
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "@+");
    EXPECT_EQ(apply(":op MODE #chan -v bob"), (Changes{change::channel_modes_changed{"#chan"},
                                                       change::channel_members_changed{"#chan"}}));
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "@");
    // Removing a symbol the member does not have still counts as a member change.
    EXPECT_EQ(apply(":op MODE #chan -v bob").size(), 2u);
    EXPECT_TRUE(channel("#chan").modes.empty());
}

// A status letter for a nick not listed, a status letter with no argument and a bare MODE each
// report only channel_modes_changed.
TEST_F(Modes, PrefixLetterWithoutMemberReportsTheModesOnly) {
    join_with("#chan", "bob");
    const Changes modes_only{change::channel_modes_changed{"#chan"}};
    EXPECT_EQ(apply(":op MODE #chan +o carol"), modes_only);
    EXPECT_EQ(apply(":op MODE #chan +o"), modes_only);
    EXPECT_EQ(apply(":op MODE #chan"), modes_only);
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "");
}

// PREFIX letters and symbols are read in pairs: a token with a letter past its symbols is
// refused whole, so that letter gives no member a symbol and the earlier PREFIX holds; the
// append that brings its symbol makes it a status letter.
TEST_F(Modes, PrefixLetterBeyondTheSymbolsIsSkipped) {
    isupport.apply_token("PREFIX=(qo)~@");
    isupport.apply_token("PREFIX=(qoh)~@");
    join_with("#chan", "bob");
    EXPECT_EQ(apply(":op MODE #chan +h bob"), (Changes{change::channel_modes_changed{"#chan"}}));
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "");
    // Both letters come from the held PREFIX (qo)~@, and "~" ranks before "@" whatever order the
    // letters came in.
    apply(":op MODE #chan +oq bob bob");
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "~@");

    isupport.apply_token("PREFIX+=%");
    EXPECT_EQ(apply(":op MODE #chan +h bob"), (Changes{change::channel_modes_changed{"#chan"},
                                                       change::channel_members_changed{"#chan"}}));
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "~@%");
}

// With the rank ~&@%+, adding q and h to a "+" member places "~" first and "%" between them:
// "~%+".
TEST_F(Modes, CustomPrefixOrdersSymbolsByRank) {
    isupport.apply_token("PREFIX=(qaohv)~&@%+");
    join_with("#chan", "+bob");
    apply(":op MODE #chan +qh bob bob");
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "~%+");
}

// One MODE line of many status changes ends where the same changes, one line each, end:
// an addition sorts by rank (an unsorted NAMES order too), a removal keeps the order.
TEST_F(Modes, ManyStatusChangesInOneLineEndAsOneLineEach) {
    isupport.apply_token("PREFIX=(qaohv)~&@%+");
    // names is the member's NAMES entry with symbols, modes the letters and signs, and after the
    // expected symbols.
    struct Case {
        const char* names;  // the member's NAMES entry
        const char* modes;  // every letter for the member "bob"
        const char* after;
    };
    const Case cases[] = {
        {"+@bob", "-h", "+@"},          {"+@bob", "-v", "@"},     {"+@bob", "+v", "+@"},
        {"+@bob", "+h-h", "@+"},        {"@@+bob", "-o+o", "@+"}, {"@@+bob", "+h", "@@%+"},
        {"bob", "+vo-v+qv-q+a", "&@+"}, {"~bob", "-q+q-q", ""},   {"%bob", "+vvv-h+h", "%+"},
    };
    // Each letter takes its own " bob" argument. For "+h-h" the whole line is ":op MODE #whole
    // +h-h bob bob", and each gives "+h bob" then "-h bob". From "+@" this ends "@+": the addition
    // sorts to "@%+", and the removal keeps that order.
    for (const Case& c : cases) {
        const std::string letters = c.modes;
        std::string whole = ":op MODE #whole " + letters;
        std::vector<std::string> each;
        char sign = '+';
        for (const char letter : letters) {
            if (letter == '+' || letter == '-') {
                sign = letter;
                continue;
            }
            whole += " bob";
            each.push_back(":op MODE #each " + std::string{sign, letter} + " bob");
        }
        join_with("#whole", c.names);
        join_with("#each", c.names);
        apply(whole);
        for (const std::string& line : each) apply(line);
        EXPECT_EQ(channel("#whole").members.at("bob").prefixes, c.after) << c.names << c.modes;
        EXPECT_EQ(channel("#each").members.at("bob").prefixes, c.after) << c.names << c.modes;
        // Parting both channels makes the next case's join_with start them anew.
        apply(":me PART #whole");
        apply(":me PART #each");
    }
}

// Arguments are taken one per letter in order: +o bob, -v carol, +v dave, -o bob, +o carol. That
// leaves bob "", carol "@" and dave "+", with still only two changes for the whole line.
TEST_F(Modes, StatusChangesReachEachMemberOfTheLine) {
    join_with("#chan", "bob +carol dave");
    EXPECT_EQ(apply(":op MODE #chan +o-v+v-o+o bob carol dave bob carol").size(), 2u);
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "");
    EXPECT_EQ(channel("#chan").members.at("carol").prefixes, "@");
    EXPECT_EQ(channel("#chan").members.at("dave").prefixes, "+");
}

// 22 letters a..v pair with the symbols A..U and "@". The 25 bob arguments give bob all 22
// symbols, then "-c+c-c" ends without "C". Each n<i> gets "+v-v+v" and ends with "@".
TEST_F(Modes, ManyMembersAndManyStatusesInOneLine) {
    isupport.apply_token("PREFIX=(abcdefghijklmnopqrstuv)ABCDEFGHIJKLMNOPQRSTU@");
    std::string names = "bob";
    std::string line = ":op MODE #chan +vutsrqponmlkjihgfedcba-c+c-c";
    std::string nicks;
    for (int i = 0; i < 22; ++i) nicks += " bob";
    nicks += " bob bob bob";
    for (int i = 0; i < 20; ++i) {
        names += " n" + std::to_string(i);
        line += "+v-v+v";
        nicks += " n" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i);
    }
    join_with("#chan", names);
    apply(line + nicks);
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "ABDEFGHIJKLMNOPQRSTU@");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(channel("#chan").members.at("n" + std::to_string(i)).prefixes, "@") << i;
}

// Symbols that a later PREFIX no longer names rank last and keep their order.
TEST_F(Modes, SymbolsOutsideANewPrefixStayLastInTheirOrder) {
    // Once the new PREFIX is (ov)@+, "%" and "~" are no longer ranked. Removing an "@" bob lacks
    // keeps "%~". Adding "@" puts it first with the unranked symbols after it in their old order.
    isupport.apply_token("PREFIX=(qaohv)~&@%+");
    join_with("#chan", "%~bob");
    isupport.apply_token("PREFIX=(ov)@+");
    apply(":op MODE #chan -o bob");
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "%~");
    apply(":op MODE #chan +v+o-v bob bob bob");
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "@%~");
}

// One entry per letter: "+b mask2" replaces "mask1". "-b mask1" removes the letter even though the
// stored value is "mask2". Only 'm' is left.
TEST_F(Modes, LetterModesKeepOneEntryPerLetter) {
    join("#chan");
    apply(":op MODE #chan +l 10");
    EXPECT_EQ(channel("#chan").modes.at('l'), "10");
    apply(":op MODE #chan -l");
    EXPECT_FALSE(channel("#chan").modes.contains('l'));
    apply(":op MODE #chan +m");
    EXPECT_EQ(channel("#chan").modes.at('m'), std::nullopt);
    apply(":op MODE #chan +b mask1");
    apply(":op MODE #chan +b mask2");
    EXPECT_EQ(channel("#chan").modes.at('b'), "mask2");
    apply(":op MODE #chan -b mask1");
    EXPECT_FALSE(channel("#chan").modes.contains('b'));
    EXPECT_EQ(channel("#chan").modes.size(), 1u);
}

// Only the ASCII letter is recorded; the other character adds no entry.
TEST_F(Modes, NonAsciiLetterIsNotTakenForAnother) {
    join("#chan");
    apply(":op MODE #chan +\u0162m");  // U+0162 ends in the byte of 'b'
    EXPECT_EQ(channel("#chan").modes.size(), 1u);
    EXPECT_TRUE(channel("#chan").modes.contains('m'));
}

// A MODE on an unheld channel is still reported but makes no channel. A MODE with no target yields
// nothing.
TEST_F(Modes, ChannelNotHeldStillReportsModes) {
    EXPECT_EQ(apply(":op MODE #other +m"), (Changes{change::channel_modes_changed{"#other"}}));
    EXPECT_TRUE(model.channels.empty());
    EXPECT_TRUE(apply("MODE").empty());
}

// A target with no channel form changes the own modes whatever nick it names, and reports nothing.
// Letters already held are not doubled, and new ones are appended at the end.
TEST_F(Modes, UserModesChangeTheOwnUserSilently) {
    EXPECT_TRUE(apply(":me MODE me +iw").empty());
    EXPECT_EQ(model.me.modes, "iw");
    apply(":me MODE me +i");
    EXPECT_EQ(model.me.modes, "iw");
    apply(":me MODE me -i");
    EXPECT_EQ(model.me.modes, "w");
    apply(":srv MODE someone +xi");  // any nick target changes the own modes
    EXPECT_EQ(model.me.modes, "wxi");
    apply(":srv MODE me");
    EXPECT_EQ(model.me.modes, "wxi");
}

TEST_F(Modes, UserModesEndAsIfSetOneLetterAtATime) {
    struct Case {
        const char* before;
        const char* modes;
        const char* after;
    };
    // Letters end as if set one at a time: "x" with "+abc-b+b-a" goes xabc, xac, xacb, xcb.
    // Removing an absent letter, or one from "", changes nothing. The two-byte letter is removed
    // and appended as one unit.
    for (const Case& c : {Case{"x", "+abc-b+b-a", "xcb"}, Case{"xcb", "-x+x", "cbx"},
                          Case{"iw", "+i-i+i", "wi"}, Case{"iw", "-z+w", "iw"},
                          Case{"i\u00e9w", "-\u00e9+a\u00e9", "iwa\u00e9"}, Case{"", "-i", ""}}) {
        model.me.modes = c.before;
        apply(std::string(":me MODE me ") + c.modes);
        EXPECT_EQ(model.me.modes, c.after) << c.before << " " << c.modes;
    }
}

// Signed words apply in order: "+a=1" sets "1", "-b" removes, "+c" stores nullopt, "+d=" stores ""
// and "+=v" uses the empty name. Removing the absent "e" is harmless, and "ignored" has no sign.
// The trailing "+f=g h" keeps its space in the value. A bare PROP is still reported.
TEST_F(Modes, PropSetsAndRemovesNamedModes) {
    join("#chan").named_modes["b"] = "x";
    EXPECT_EQ(apply("PROP #chan +a=1 -b +c +d= +=v -e=z ignored :+f=g h"),
              (Changes{change::channel_modes_changed{"#chan"}}));
    EXPECT_EQ(channel("#chan").named_modes,
              (NamedModes{{"", "v"}, {"a", "1"}, {"c", std::nullopt}, {"d", ""}, {"f", "g h"}}));
    EXPECT_EQ(apply("PROP #chan"), (Changes{change::channel_modes_changed{"#chan"}}));
    EXPECT_TRUE(apply("PROP #other +a").empty());
    EXPECT_TRUE(apply("PROP").empty());
}

// The words are split on spaces, so the double space adds nothing. A bare word stores nullopt,
// "c=" stores "", and "-x" is a plain name. A second reply adds d, e and f to the four already
// set, making 7. format_plus_word adds "+" even before "-".
TEST_F(Modes, ChannelPropsReplySetsEveryWord) {
    join("#chan");
    EXPECT_EQ(apply(":srv 961 me #chan :a=1 b  c= -x"),
              (Changes{change::channel_modes_changed{"#chan"}}));
    EXPECT_EQ(channel("#chan").named_modes,
              (NamedModes{{"-x", std::nullopt}, {"a", "1"}, {"b", std::nullopt}, {"c", ""}}));
    apply(":srv 961 me #chan d e :f");
    EXPECT_EQ(channel("#chan").named_modes.size(), 7u);
    EXPECT_TRUE(apply(":srv 961 me #other :a").empty());
    EXPECT_TRUE(apply(":srv 961 me").empty());
    EXPECT_EQ(format_plus_word("-x"), "+-x");
}

}  // namespace
}  // namespace tamber::engine
