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

Isupport after(std::initializer_list<std::string_view> tokens) {
    Isupport isupport;
    for (const auto token : tokens) isupport.apply_token(token);
    return isupport;
}

TEST(Isupport, StartsWithTheInitialValues) {
    const Isupport isupport;
    EXPECT_EQ(isupport.prefix_modes, (Chars{U'o', U'v'}));
    EXPECT_EQ(isupport.prefix_symbols, (Chars{U'@', U'+'}));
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
    for (const auto malformed :
         {"PREFIX=(ov)@", "PREFIX=", "PREFIX=()", "PREFIX=ov)@+", "PREFIX=(ov@+", "PREFIX=(o)@+"}) {
        isupport.apply_token(malformed);
        EXPECT_EQ(isupport.prefix_modes, modes) << malformed;
        EXPECT_EQ(isupport.prefix_symbols, symbols) << malformed;
    }
    EXPECT_EQ(isupport.tokens.at("PREFIX"), "(o)@+");  // the raw token is stored all the same

    for (const auto reset : {"PREFIX", "-PREFIX"}) {
        isupport.apply_token("PREFIX=(qaohv)~&@%+");
        isupport.apply_token(reset);
        EXPECT_EQ(isupport.prefix_modes, (Chars{U'o', U'v'})) << reset;
        EXPECT_EQ(isupport.prefix_symbols, (Chars{U'@', U'+'})) << reset;
    }
}

TEST(Isupport, PrefixCountsCharactersNotBytes) {
    const auto parsed = parse_prefix("(ov)\xc2\xa7+");  // '§' takes two bytes
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, (Chars{U'o', U'v'}));
    EXPECT_EQ(parsed->second, (Chars{U'\u00a7', U'+'}));
    EXPECT_EQ(parse_prefix("(o)\xc2\xa7+"), std::nullopt);
    EXPECT_EQ(parse_prefix(""), std::nullopt);
    EXPECT_EQ(parse_prefix("(o)@)"), std::nullopt);
}

TEST(Isupport, ChanmodesFillsFourGroups) {
    EXPECT_EQ(after({"CHANMODES=beI,k,l,imnpst,XYZ"}).chanmodes,
              (ChanModes{"beI", "k", "l", "imnpst"}));
    EXPECT_EQ(after({"CHANMODES=b"}).chanmodes, (ChanModes{"b", "", "", ""}));
    EXPECT_EQ(after({"CHANMODES="}).chanmodes, (ChanModes{"", "", "", ""}));
    EXPECT_EQ(after({"CHANMODES=,,,"}).chanmodes, (ChanModes{"", "", "", ""}));
    EXPECT_EQ(after({"CHANMODES=a,,c"}).chanmodes, (ChanModes{"a", "", "c", ""}));
    EXPECT_EQ(after({"CHANMODES=b", "-CHANMODES"}).chanmodes, ChanModes::default_());
    EXPECT_EQ(after({"CHANMODES=b", "CHANMODES"}).chanmodes, ChanModes::default_());
}

TEST(Isupport, ChantypesClassifiesChannels) {
    const Isupport initial;
    EXPECT_TRUE(initial.is_channel("#x"));
    EXPECT_TRUE(initial.is_channel("&x"));
    EXPECT_FALSE(initial.is_channel("nick"));
    EXPECT_FALSE(initial.is_channel(""));

    const Isupport hash_only = after({"CHANTYPES=#"});
    EXPECT_TRUE(hash_only.is_channel("#x"));
    EXPECT_FALSE(hash_only.is_channel("&x"));
    EXPECT_FALSE(hash_only.is_channel(""));
    EXPECT_TRUE(after({"CHANTYPES=#", "CHANTYPES="}).is_channel("&x"));
    EXPECT_TRUE(after({"CHANTYPES=#", "-CHANTYPES"}).is_channel("&x"));
    EXPECT_TRUE(after({"CHANTYPES=\xc2\xa7"}).is_channel("\xc2\xa7x"));
    EXPECT_FALSE(after({"CHANTYPES=\xc2\xa7"}).is_channel("\xc2\xa8x"));
}

TEST(Isupport, StatusmsgNamesItsCharacters) {
    const Isupport isupport = after({"STATUSMSG=@+"});
    EXPECT_TRUE(isupport.is_statusmsg(U'@'));
    EXPECT_TRUE(isupport.is_statusmsg(U'+'));
    EXPECT_FALSE(isupport.is_statusmsg(U'%'));
    EXPECT_FALSE(Isupport().is_statusmsg(U'@'));
    EXPECT_FALSE(after({"STATUSMSG=@", "STATUSMSG"}).is_statusmsg(U'@'));
}

TEST(Isupport, CasemappingSelectsTheMapping) {
    EXPECT_EQ(after({"CASEMAPPING=ascii"}).casemapping, CaseMapping::Ascii);
    EXPECT_EQ(after({"CASEMAPPING=rfc1459-strict"}).casemapping, CaseMapping::Rfc1459Strict);
    for (const auto other : {"CASEMAPPING=ASCII", "CASEMAPPING=rfc7613", "CASEMAPPING=rfc1459",
                             "CASEMAPPING=", "CASEMAPPING", "-CASEMAPPING"}) {
        EXPECT_EQ(after({"CASEMAPPING=ascii", other}).casemapping, CaseMapping::Rfc1459) << other;
    }
}

TEST(Isupport, ApplyTokenStoresUnescapedValues) {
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
        const IsupportChange change = isupport.apply_token(token);
        EXPECT_EQ(change, (IsupportChange{"K", stored})) << token;
        EXPECT_EQ(isupport.tokens.at("K"), stored) << token;
    }
}

TEST(Isupport, ApplyTokenAppendsAndRemoves) {
    Isupport isupport;
    EXPECT_EQ(isupport.apply_token("K=ab"), (IsupportChange{"K", "ab"}));
    EXPECT_EQ(isupport.apply_token("K+=cd"), (IsupportChange{"K", "abcd"}));
    EXPECT_EQ(isupport.tokens.at("K"), "abcd");

    EXPECT_EQ(isupport.apply_token("-K"), (IsupportChange{"K", std::nullopt}));
    EXPECT_FALSE(isupport.tokens.contains("K"));
    EXPECT_EQ(isupport.apply_token("K+=x"), (IsupportChange{"K", "x"}));

    EXPECT_EQ(isupport.apply_token("K"), (IsupportChange{"K", std::nullopt}));
    EXPECT_TRUE(isupport.tokens.contains("K"));
    EXPECT_EQ(isupport.tokens.at("K"), std::nullopt);
    EXPECT_EQ(isupport.apply_token("K+=x"), (IsupportChange{"K", "x"}));

    EXPECT_EQ(isupport.apply_token("-K=whatever"), (IsupportChange{"K", std::nullopt}));
    EXPECT_FALSE(isupport.tokens.contains("K"));
    EXPECT_EQ(isupport.apply_token("-NEVER"), (IsupportChange{"NEVER", std::nullopt}));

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
    EXPECT_EQ(isupport.chantypes, "#&");
}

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
    EXPECT_EQ(after({"monitor=5"}).number("MONITOR"), std::nullopt);
}

TEST(Isupport, SplitMemberPrefixTakesTheLeadingSymbols) {
    using Split = std::pair<std::string_view, std::string_view>;
    const Isupport isupport;
    EXPECT_EQ(isupport.split_member_prefix("@+alice"), Split("@+", "alice"));
    EXPECT_EQ(isupport.split_member_prefix("alice"), Split("", "alice"));
    EXPECT_EQ(isupport.split_member_prefix("@@"), Split("@@", ""));
    EXPECT_EQ(isupport.split_member_prefix("+a@b"), Split("+", "a@b"));
    EXPECT_EQ(isupport.split_member_prefix(""), Split("", ""));
    EXPECT_EQ(isupport.split_member_prefix("%bob"), Split("", "%bob"));

    const Isupport wide = after({"PREFIX=(ov)\xc2\xa7+"});
    EXPECT_EQ(wide.split_member_prefix("\xc2\xa7+x"), Split("\xc2\xa7+", "x"));
    EXPECT_EQ(wide.split_member_prefix("\xc2\xa8x"), Split("", "\xc2\xa8x"));
}

}  // namespace
}  // namespace tamber::protocol
