/*
 * Drives Isupport through apply_token one token at a time. Each test checks the raw map `tokens`
 * together with the typed fields kept from it: the prefix lists, chanmodes, chantypes, statusmsg
 * and casemapping. "K=v" sets a value and "K+=v" appends up to max_appended_isupport_value. A bare
 * "K" keeps a null entry and "-K" removes it; both return the typed fields to their initial
 * values. The query methods (prefix_symbol, symbol_rank, mode_takes_argument, is_channel,
 * split_member_prefix, number) are checked against the typed state each token sequence leaves.
 */
#include "protocol/isupport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamber::protocol {
namespace {

using Chars = std::vector<char32_t>;

// Applies the tokens in order to a fresh Isupport, so each later token acts on the state the
// earlier ones left.
Isupport after(std::initializer_list<std::string_view> tokens) {
    Isupport isupport;
    for (const auto token : tokens) isupport.apply_token(token);
    return isupport;
}

TEST(Isupport, StartsWithTheInitialValues) {
    const Isupport isupport;
    EXPECT_EQ(isupport.prefix_modes, (Chars{U'o', U'v'}));
    EXPECT_EQ(isupport.prefix_symbols, (Chars{U'@', U'+'}));
    // The initial groups are b, k, l and imnpst, the same value ChanModes::default_() gives.
    EXPECT_EQ(isupport.chanmodes, (ChanModes{"b", "k", "l", "imnpst"}));
    EXPECT_EQ(isupport.chanmodes, ChanModes::default_());
    EXPECT_EQ(isupport.casemapping, CaseMapping::Rfc1459);
    EXPECT_TRUE(isupport.tokens.empty());
    EXPECT_TRUE(isupport.chantypes.empty());
    EXPECT_TRUE(isupport.statusmsg.empty());
}

TEST(Isupport, PrefixReplacesBothListsOnlyWhenItReads) {
    Isupport isupport;
    isupport.apply_token("PREFIX=(qaohv)~&@%+");
    const Chars modes{U'q', U'a', U'o', U'h', U'v'};
    const Chars symbols{U'~', U'&', U'@', U'%', U'+'};
    EXPECT_EQ(isupport.prefix_modes, modes);
    EXPECT_EQ(isupport.prefix_symbols, symbols);
    // Each malformed form leaves the parsed lists unchanged: unequal counts, an empty value, empty
    // parentheses, or a missing parenthesis.
    for (const auto malformed :
         {"PREFIX=(ov)@", "PREFIX=", "PREFIX=()", "PREFIX=ov)@+", "PREFIX=(ov@+", "PREFIX=(o)@+"}) {
        isupport.apply_token(malformed);
        EXPECT_EQ(isupport.prefix_modes, modes) << malformed;
        EXPECT_EQ(isupport.prefix_symbols, symbols) << malformed;
    }
    // The raw map still holds the last value, so after a malformed PREFIX the map and the typed
    // lists disagree.
    EXPECT_EQ(isupport.tokens.at("PREFIX"), "(o)@+");  // the raw token is stored all the same

    // The bare form and the minus form both restore o/v and @/+.
    for (const auto reset : {"PREFIX", "-PREFIX"}) {
        isupport.apply_token("PREFIX=(qaohv)~&@%+");
        isupport.apply_token(reset);
        EXPECT_EQ(isupport.prefix_modes, (Chars{U'o', U'v'})) << reset;
        EXPECT_EQ(isupport.prefix_symbols, (Chars{U'@', U'+'})) << reset;
    }
}

TEST(Isupport, PrefixCountsCharactersNotBytes) {
    // Counts are compared in decoded characters, so two modes match '§' and '+' although '§' takes
    // two bytes.
    const auto parsed = parse_prefix("(ov)\xc2\xa7+");  // '§' takes two bytes
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, (Chars{U'o', U'v'}));
    EXPECT_EQ(parsed->second, (Chars{U'\u00a7', U'+'}));
    // One mode against two characters is refused.
    EXPECT_EQ(parse_prefix("(o)\xc2\xa7+"), std::nullopt);
    EXPECT_EQ(parse_prefix(""), std::nullopt);
    EXPECT_EQ(parse_prefix("(o)@)"), std::nullopt);
}

TEST(Isupport, ChanmodesFillsFourGroups) {
    // Groups after the fourth are dropped.
    EXPECT_EQ(after({"CHANMODES=beI,k,l,imnpst,XYZ"}).chanmodes,
              (ChanModes{"beI", "k", "l", "imnpst"}));
    // Missing groups become empty, and an empty value gives four empty groups rather than the
    // defaults; only a reset restores those.
    EXPECT_EQ(after({"CHANMODES=b"}).chanmodes, (ChanModes{"b", "", "", ""}));
    EXPECT_EQ(after({"CHANMODES="}).chanmodes, (ChanModes{"", "", "", ""}));
    EXPECT_EQ(after({"CHANMODES=,,,"}).chanmodes, (ChanModes{"", "", "", ""}));
    EXPECT_EQ(after({"CHANMODES=a,,c"}).chanmodes, (ChanModes{"a", "", "c", ""}));
    EXPECT_EQ(after({"CHANMODES=b", "-CHANMODES"}).chanmodes, ChanModes::default_());
    EXPECT_EQ(after({"CHANMODES=b", "CHANMODES"}).chanmodes, ChanModes::default_());
}

TEST(Isupport, ChantypesClassifiesChannels) {
    const Isupport initial;
    // With no CHANTYPES, both '#' and '&' mark a channel.
    EXPECT_TRUE(initial.is_channel("#x"));
    EXPECT_TRUE(initial.is_channel("&x"));
    EXPECT_FALSE(initial.is_channel("nick"));
    EXPECT_FALSE(initial.is_channel(""));

    const Isupport hash_only = after({"CHANTYPES=#"});
    EXPECT_TRUE(hash_only.is_channel("#x"));
    EXPECT_FALSE(hash_only.is_channel("&x"));
    EXPECT_FALSE(hash_only.is_channel(""));
    // An empty value leaves chantypes empty, as it is initially, so '#' and '&' count as channel
    // types again.
    EXPECT_TRUE(after({"CHANTYPES=#", "CHANTYPES="}).is_channel("&x"));
    EXPECT_TRUE(after({"CHANTYPES=#", "-CHANTYPES"}).is_channel("&x"));
    // The first character is decoded as UTF-8: the two-byte '§' matches, but a name whose second
    // byte differs does not.
    EXPECT_TRUE(after({"CHANTYPES=\xc2\xa7"}).is_channel("\xc2\xa7x"));
    EXPECT_FALSE(after({"CHANTYPES=\xc2\xa7"}).is_channel("\xc2\xa8x"));
}

TEST(Isupport, StatusmsgNamesItsCharacters) {
    const Isupport isupport = after({"STATUSMSG=@+"});
    EXPECT_TRUE(isupport.is_statusmsg(U'@'));
    EXPECT_TRUE(isupport.is_statusmsg(U'+'));
    EXPECT_FALSE(isupport.is_statusmsg(U'%'));
    EXPECT_FALSE(Isupport().is_statusmsg(U'@'));
    // A bare STATUSMSG clears the characters again.
    EXPECT_FALSE(after({"STATUSMSG=@", "STATUSMSG"}).is_statusmsg(U'@'));
}

TEST(Isupport, PrefixLookupsFollowEveryPrefixToken) {
    Isupport isupport;
    // Checks the lookups for the initial o/v and @/+ lists; the argument only labels a failure.
    const auto expect_default = [&](std::string_view after_token) {
        EXPECT_EQ(isupport.prefix_symbol(U'o'), U'@') << after_token;
        EXPECT_EQ(isupport.prefix_symbol(U'v'), U'+') << after_token;
        EXPECT_EQ(isupport.prefix_symbol(U'h'), std::nullopt) << after_token;
        EXPECT_EQ(isupport.symbol_rank(U'@'), 0u) << after_token;
        // An unknown symbol ranks after every known one; with two symbols it gets 2.
        EXPECT_EQ(isupport.symbol_rank(U'%'), 2u) << after_token;  // unknown: after the last
        EXPECT_FALSE(isupport.is_prefix_symbol(U'%')) << after_token;
    };
    expect_default("nothing");
    for (const auto reset : {"PREFIX", "-PREFIX"}) {
        isupport.apply_token("PREFIX=(qaohv)~&@%+");
        EXPECT_EQ(isupport.prefix_symbol(U'h'), U'%');
        // A rank is the position in the symbol list: '%' is fourth of ~&@%+, so 3.
        EXPECT_EQ(isupport.symbol_rank(U'%'), 3u);
        EXPECT_TRUE(isupport.is_prefix_symbol(U'~'));
        isupport.apply_token("PREFIX=(ov)@");  // malformed: the lookups stay
        EXPECT_EQ(isupport.prefix_symbol(U'q'), U'~');
        isupport.apply_token(reset);
        expect_default(reset);
    }

    // A repeated letter or symbol keeps its first place; wide characters and appended
    // values are indexed like the others.
    EXPECT_EQ(after({"PREFIX=(oo)@+"}).prefix_symbol(U'o'), U'@');
    EXPECT_EQ(after({"PREFIX=(ov)@@"}).symbol_rank(U'@'), 0u);
    const Isupport wide = after({"PREFIX=(\u00e9v)\u2605+"});
    EXPECT_EQ(wide.prefix_symbol(U'\u00e9'), U'\u2605');
    EXPECT_EQ(wide.symbol_rank(U'+'), 1u);
    // The append joins the values into "(qo)~@", and the lookups are rebuilt from that joined
    // value, so 'o' maps to '@'.
    EXPECT_EQ(after({"PREFIX=(q", "PREFIX+=o)~@"}).prefix_symbol(U'o'), U'@');
}

TEST(Isupport, ModeArgumentsFollowPrefixAndChanmodes) {
    // when_adding and when_removing are the expected results of mode_takes_argument with true and
    // with false.
    struct Case {
        std::vector<std::string_view> tokens;
        char32_t mode;
        bool when_adding;
        bool when_removing;
    };
    // Groups A and B and the PREFIX modes take an argument both ways, group C only when adding,
    // group D and unknown letters never. For a letter listed twice, C beats D, A beats C, and a
    // PREFIX mode beats D. The appended ",i" lands in group C after "b,k" but in a fifth group
    // after "b,,,".
    const std::vector<Case> cases = {
        {{}, U'b', true, true},
        {{}, U'k', true, true},
        {{}, U'l', true, false},
        {{}, U'i', false, false},
        {{}, U'o', true, true},
        {{}, U'X', false, false},
        {{"PREFIX=(qo)~@"}, U'v', false, false},
        {{"PREFIX=(qo)~@"}, U'q', true, true},
        {{"CHANMODES=beI,kf,lj,imnpst"}, U'j', true, false},
        {{"CHANMODES=b"}, U'k', false, false},
        {{"CHANMODES=b", "-CHANMODES"}, U'k', true, true},
        {{"CHANMODES=,,x,x"}, U'x', true, false},                   // C beats D
        {{"CHANMODES=y,,y"}, U'y', true, true},                     // A beats C
        {{"CHANMODES=,,,o"}, U'o', true, true},                     // a PREFIX mode beats D
        {{"CHANMODES=b,,,", "CHANMODES+=,i"}, U'i', false, false},  // a fifth group is ignored
        {{"CHANMODES=b,k", "CHANMODES+=,i"}, U'i', true, false},
        {{"CHANMODES=\u00e9,,\u2605"}, U'\u00e9', true, true},
        {{"CHANMODES=\u00e9,,\u2605"}, U'\u2605', true, false},
    };
    for (const Case& c : cases) {
        Isupport isupport;
        for (const auto token : c.tokens) isupport.apply_token(token);
        // The last token labels a failing case; cases with no token show "initial".
        const std::string shown(c.tokens.empty() ? "initial" : c.tokens.back());
        EXPECT_EQ(isupport.mode_takes_argument(c.mode, true), c.when_adding) << shown;
        EXPECT_EQ(isupport.mode_takes_argument(c.mode, false), c.when_removing) << shown;
    }
}

TEST(Isupport, CasemappingSelectsTheMapping) {
    // Only the exact lowercase names select a mapping; other spellings, an empty value, a bare key
    // and a reset all give Rfc1459, even right after ascii.
    EXPECT_EQ(after({"CASEMAPPING=ascii"}).casemapping, CaseMapping::Ascii);
    EXPECT_EQ(after({"CASEMAPPING=rfc1459-strict"}).casemapping, CaseMapping::Rfc1459Strict);
    for (const auto other : {"CASEMAPPING=ASCII", "CASEMAPPING=rfc7613", "CASEMAPPING=rfc1459",
                             "CASEMAPPING=", "CASEMAPPING", "-CASEMAPPING"}) {
        EXPECT_EQ(after({"CASEMAPPING=ascii", other}).casemapping, CaseMapping::Rfc1459) << other;
    }
}

TEST(Isupport, ApplyTokenStoresUnescapedValues) {
    // \x with two hex digits in either case is unescaped, and a value above 0x7f is stored in
    // UTF-8 form (\xe9 gives C3 A9). Too few digits, non-hex digits or an uppercase \X are kept
    // literally, and only the first '=' splits the token.
    const std::vector<std::pair<std::string_view, std::string>> cases = {
        {"K=a\\x20b", "a b"},
        {"K=\\xe9", "\xc3\xa9"},
        {"K=\\x4", "\\x4"},
        {"K=\\xZZ", "\\xZZ"},
        {"K=\\x\\x41", "\\xA"},
        {"K=\\x+9", "\t"},
        {"K=\\x+", "\\x+"},
        {"K=\\x+G", "\\x+G"},
        {"K=\\X41\\y", "\\X41\\y"},
        {"K=\\x3D\\x3d", "=="},
        {"K=", ""},
        {"K=a=b", "a=b"},
        {"K=\\x00", std::string(1, '\0')},
    };
    for (const auto& [token, stored] : cases) {
        Isupport isupport;
        const auto change = isupport.apply_token(token);
        EXPECT_EQ(change, (IsupportChange{"K", stored})) << token;
        EXPECT_EQ(isupport.tokens.at("K"), stored) << token;
    }
}

TEST(Isupport, ApplyTokenAppendsAndRemoves) {
    Isupport isupport;
    // Each call reports the key and the value now stored; for an append that is the joined value.
    EXPECT_EQ(isupport.apply_token("K=ab"), (IsupportChange{"K", "ab"}));
    EXPECT_EQ(isupport.apply_token("K+=cd"), (IsupportChange{"K", "abcd"}));
    EXPECT_EQ(isupport.tokens.at("K"), "abcd");

    EXPECT_EQ(isupport.apply_token("-K"), (IsupportChange{"K", std::nullopt}));
    EXPECT_FALSE(isupport.tokens.contains("K"));
    // An append to a removed key starts from the empty value.
    EXPECT_EQ(isupport.apply_token("K+=x"), (IsupportChange{"K", "x"}));

    // Unlike "-K", a bare "K" keeps the key with a null value, and an append to that null also
    // starts from empty.
    EXPECT_EQ(isupport.apply_token("K"), (IsupportChange{"K", std::nullopt}));
    EXPECT_TRUE(isupport.tokens.contains("K"));
    EXPECT_EQ(isupport.tokens.at("K"), std::nullopt);
    EXPECT_EQ(isupport.apply_token("K+=x"), (IsupportChange{"K", "x"}));

    // After a leading '-', anything from '=' on is ignored.
    EXPECT_EQ(isupport.apply_token("-K=whatever"), (IsupportChange{"K", std::nullopt}));
    EXPECT_FALSE(isupport.tokens.contains("K"));
    // Removing a key that was never set still reports a change.
    EXPECT_EQ(isupport.apply_token("-NEVER"), (IsupportChange{"NEVER", std::nullopt}));

    // The empty key is allowed: "=v" stores "v" under "".
    isupport.apply_token("=v");
    EXPECT_EQ(isupport.tokens.at(""), "v");
    EXPECT_EQ(isupport.apply_token("-"), (IsupportChange{"", std::nullopt}));
    EXPECT_FALSE(isupport.tokens.contains(""));

    // "+=" appends to the empty key.
    isupport.apply_token("=a");
    EXPECT_EQ(isupport.apply_token("+=v"), (IsupportChange{"", "av"}));
    // The appended value reaches the typed update too.
    isupport.apply_token("CHANTYPES=#");
    isupport.apply_token("CHANTYPES+=&");
    // The typed field is rebuilt from the joined value "#&".
    EXPECT_EQ(isupport.chantypes, "#&");
}

TEST(Isupport, AppendStopsAtTheLongestValue) {
    Isupport isupport;
    // start is two bytes short of the bound, so "bc" reaches it exactly and "d" would pass it.
    const std::string start(max_appended_isupport_value - 2, 'a');
    isupport.apply_token("K=" + start);
    // Reaching the bound exactly is allowed; one byte more is refused and changes nothing.
    EXPECT_EQ(isupport.apply_token("K+=bc"), (IsupportChange{"K", start + "bc"}));
    EXPECT_EQ(isupport.apply_token("K+=d"), std::nullopt);
    // An empty append is accepted and reports the unchanged value.
    EXPECT_EQ(isupport.apply_token("K+="), (IsupportChange{"K", start + "bc"}));
    EXPECT_EQ(isupport.tokens.at("K")->size(), max_appended_isupport_value);
    // The bound counts the unescaped bytes: "\x41" adds one.
    const std::string almost = "K=" + std::string(max_appended_isupport_value - 1, 'a');
    Isupport escaped = after({almost});
    // almost is one byte short, so the first "\x41" adds one 'A' and reaches the bound, and the
    // second goes past it.
    EXPECT_EQ(escaped.apply_token("K+=\\x41")->value->back(), 'A');
    EXPECT_EQ(escaped.apply_token("K+=\\x41"), std::nullopt);
    // A refused append to a typed key leaves its typed value too.
    Isupport typed = after({"CHANTYPES=#"});
    EXPECT_EQ(typed.apply_token("CHANTYPES+=" + std::string(max_appended_isupport_value, '&')),
              std::nullopt);
    EXPECT_EQ(typed.chantypes, "#");
    EXPECT_FALSE(typed.is_channel("&x"));
    // An append to a missing key starts from the empty value under the same bound.
    EXPECT_EQ(Isupport().apply_token("N+=" + std::string(max_appended_isupport_value + 1, 'n')),
              std::nullopt);
    // A whole value is taken as it comes.
    const std::string whole(max_appended_isupport_value + 1, 'w');
    EXPECT_EQ(Isupport().apply_token("W=" + whole), (IsupportChange{"W", whole}));
}

// An optional '+', leading zeros and values up to 4294967295 are accepted. A missing or empty
// value, a sign '-', trailing text, a space and any overflow are refused, even far past 64 bits.
TEST(Isupport, NumberReadsUnsigned32BitDecimals) {
    const std::vector<std::pair<std::string_view, std::optional<std::uint32_t>>> cases = {
        {"MONITOR=100", 100},
        {"MONITOR=+5", 5},
        {"MONITOR=0", 0},
        {"MONITOR=4294967295", 4294967295u},
        {"MONITOR=007", 7},
        {"MONITOR", std::nullopt},
        {"MONITOR=", std::nullopt},
        {"MONITOR=-1", std::nullopt},
        {"MONITOR=1x", std::nullopt},
        {"MONITOR=+", std::nullopt},
        {"MONITOR= 1", std::nullopt},
        {"MONITOR=4294967296", std::nullopt},
        {"MONITOR=99999999999999999999999", std::nullopt},
    };
    for (const auto& [token, number] : cases) {
        EXPECT_EQ(after({token}).number("MONITOR"), number) << token;
    }
    EXPECT_EQ(Isupport().number("MONITOR"), std::nullopt);
    // Keys are case-sensitive: "monitor" does not answer for MONITOR.
    EXPECT_EQ(after({"monitor=5"}).number("MONITOR"), std::nullopt);
}

TEST(Isupport, SplitMemberPrefixTakesTheLeadingSymbols) {
    using Split = std::pair<std::string_view, std::string_view>;
    const Isupport isupport;
    // Symbols come off while each one is a known prefix symbol; the first other character ends
    // them, so "+a@b" keeps its later '@' in the name.
    EXPECT_EQ(isupport.split_member_prefix("@+alice"), Split("@+", "alice"));
    EXPECT_EQ(isupport.split_member_prefix("alice"), Split("", "alice"));
    // A name made only of symbols comes back empty.
    EXPECT_EQ(isupport.split_member_prefix("@@"), Split("@@", ""));
    EXPECT_EQ(isupport.split_member_prefix("+a@b"), Split("+", "a@b"));
    EXPECT_EQ(isupport.split_member_prefix(""), Split("", ""));
    // '%' is not a symbol in the initial lists, so nothing is split off.
    EXPECT_EQ(isupport.split_member_prefix("%bob"), Split("", "%bob"));

    const Isupport wide = after({"PREFIX=(ov)\xc2\xa7+"});
    // Symbols are matched as decoded characters, and the two-byte '§' comes off whole.
    EXPECT_EQ(wide.split_member_prefix("\xc2\xa7+x"), Split("\xc2\xa7+", "x"));
    EXPECT_EQ(wide.split_member_prefix("\xc2\xa8x"), Split("", "\xc2\xa8x"));
}

}  // namespace
}  // namespace tamber::protocol
