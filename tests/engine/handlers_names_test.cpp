// NAMES (353), WHO (352), WHOX (354) and WHOIS replies applied to the model.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply_fixture.hpp"

namespace tamber::engine {
namespace {

using NamesReply = ApplyTest;

// The list splits on spaces and skips the empty tokens left by the double and trailing spaces.
// "bob!u@h" is keyed by its nick "bob". Each listed nick gets a person entry, three in all.
TEST_F(NamesReply, FillsMembersWithTheirSymbols) {
    join("#c");
    EXPECT_EQ(apply(":srv 353 me = #c :@+alice bob!u@h  +carol "),
              (Changes{change::channel_members_changed{"#c"}}));
    const auto& members = channel("#c").members;
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members.at("alice").prefixes, "@+");
    EXPECT_EQ(members.at("bob").prefixes, "");
    EXPECT_EQ(members.at("carol").prefixes, "+");
    EXPECT_EQ(model.people.at("bob").nick, "bob");
    EXPECT_EQ(model.people.size(), 3u);
}

// A later 353 replaces alice's symbols ("@+" becomes "+") and her person spelling, but never
// removes the unlisted bob.
TEST_F(NamesReply, ReplacesSymbolsAndNeverRemoves) {
    join_with("#c", "@+alice bob");
    apply(":srv 353 me = #c :+Alice");
    EXPECT_EQ(channel("#c").members.at("alice").prefixes, "+");
    EXPECT_EQ(model.people.at("alice").nick, "Alice");
    EXPECT_TRUE(channel("#c").members.contains("bob"));
}

TEST_F(NamesReply, ChannelNotHeldOrTooFewParameters) {
    EXPECT_TRUE(apply(":srv 353 me = #c :alice").empty());
    EXPECT_TRUE(model.people.empty());
    EXPECT_TRUE(apply(":srv 353 me =").empty());
    join("#c");
    // A token made only of symbols leaves an empty nick, which is skipped. The line is still
    // reported as a members change.
    EXPECT_EQ(apply(":srv 353 me = #c :@ +").size(), 1u);  // empty nicks are skipped
    EXPECT_TRUE(channel("#c").members.empty());
}

using WhoReply = ApplyTest;

// The parameters are me, channel, user, host, server, nick and flags, then "hopcount realname". In
// "H*@", "*" sets operator_ and "@" becomes the member's status. The realname is taken after the
// first space of "0 Ann Lee", and the account set earlier survives because 352 carries none.
TEST_F(WhoReply, FillsPersonAndMember) {
    join("#c");
    model.person_entry("nick", "nick").account = "acc";
    EXPECT_EQ(apply(":srv 352 me #c u h srv Nick H*@ :0 Ann Lee"),
              (Changes{change::channel_members_changed{"#c"}}));
    const Person& person = model.people.at("nick");
    EXPECT_EQ(person.nick, "Nick");
    EXPECT_EQ(person.username, "u");
    EXPECT_EQ(person.host, "h");
    EXPECT_EQ(person.realname, "Ann Lee");
    EXPECT_TRUE(person.operator_);
    EXPECT_FALSE(person.bot);
    EXPECT_EQ(person.away, std::nullopt);
    EXPECT_EQ(person.account, "acc");
    EXPECT_EQ(channel("#c").members.at("nick").prefixes, "@");
}

// "G" marks away but keeps an existing message ("lunch"), or stores "" when there was none. "B"
// sets bot, and "H" clears away to nullopt.
TEST_F(WhoReply, AwayFlagKeepsOrSetsAnEmptyMessage) {
    join("#c");
    model.person_entry("bob", "bob").away = "lunch";
    apply(":srv 352 me #c u h srv bob GB+ :0 Bob");
    EXPECT_EQ(model.people.at("bob").away, "lunch");
    EXPECT_TRUE(model.people.at("bob").bot);
    EXPECT_EQ(channel("#c").members.at("bob").prefixes, "+");
    apply(":srv 352 me #c u h srv carol G :0 Carol");
    EXPECT_EQ(model.people.at("carol").away, "");
    apply(":srv 352 me #c u h srv bob H :0 Bob");
    EXPECT_EQ(model.people.at("bob").away, std::nullopt);
}

TEST_F(WhoReply, RealnameNeedsASpaceInTheLastParameter) {
    join("#c");
    model.person_entry("bob", "bob").realname = "Old";
    apply(":srv 352 me #c u h srv bob H :0");
    EXPECT_EQ(model.people.at("bob").realname, "Old");
    // With fewer than seven parameters the line is ignored and nothing is reported.
    apply(":srv 352 me #c u h srv bob H");  // seven parameters: the last is the flags
    EXPECT_EQ(model.people.at("bob").realname, "Old");
    EXPECT_TRUE(apply(":srv 352 me #c u h srv bob").empty());
}

// A row for "*" or for an unheld channel still updates or creates the person, but reports no
// change.
TEST_F(WhoReply, NonChannelRowUpdatesThePersonOnly) {
    EXPECT_TRUE(apply(":srv 352 me * u h srv bob H :0 Bob").empty());
    EXPECT_EQ(model.people.at("bob").realname, "Bob");
    EXPECT_TRUE(apply(":srv 352 me #gone u h srv carol H :0 C").empty());
    EXPECT_TRUE(model.people.contains("carol"));
}

// With token 332 the fields are channel, user, host, nick, flags, account and realname. An account
// of "0" or "*" clears it to nullopt, and a missing realname keeps the old one. Any other token
// (999) is ignored, and a row without the account field reports nothing.
TEST_F(WhoReply, WhoxReadsTheAccountAndItsToken) {
    join("#c");
    EXPECT_EQ(apply(":srv 354 me 332 #c u h bob H@ acc :Bob B"),
              (Changes{change::channel_members_changed{"#c"}}));
    EXPECT_EQ(model.people.at("bob").account, "acc");
    EXPECT_EQ(model.people.at("bob").realname, "Bob B");
    EXPECT_EQ(channel("#c").members.at("bob").prefixes, "@");
    apply(":srv 354 me 332 #c u h bob H 0");
    EXPECT_EQ(model.people.at("bob").account, std::nullopt);
    EXPECT_EQ(model.people.at("bob").realname, "Bob B");  // no realname field
    apply(":srv 354 me 332 #c u h bob H acc2 :x");
    apply(":srv 354 me 332 #c u h bob H * :x");
    EXPECT_EQ(model.people.at("bob").account, std::nullopt);
    EXPECT_TRUE(apply(":srv 354 me 999 #c u h bob H acc3 :x").empty());
    EXPECT_TRUE(apply(":srv 354 me 332 #c u h bob H").empty());
    EXPECT_EQ(model.people.at("bob").account, std::nullopt);
}

using WhoisReply = ApplyTest;

// Each numeric fills the record keyed "nick" and reports nothing. Only 318 marks it complete and
// reports whois_received with the 318 line's spelling "NICK". The record's nick comes from the 311
// line: "Nick".
TEST_F(WhoisReply, GathersOneRecordUntilTheEnd) {
    EXPECT_TRUE(apply(":srv 311 me Nick user host * :Real Name").empty());
    EXPECT_TRUE(apply(":srv 312 me nick irc.example :The server").empty());
    EXPECT_TRUE(apply(":srv 319 me nick :@#a +#b").empty());
    EXPECT_TRUE(apply(":srv 319 me nick :#c").empty());
    EXPECT_TRUE(apply(":srv 330 me nick acc :is logged in as").empty());
    EXPECT_TRUE(apply(":srv 671 me nick :is using a secure connection").empty());
    EXPECT_EQ(apply(":srv 318 me NICK :End of WHOIS"), (Changes{change::whois_received{"NICK"}}));
    const WhoisRecord& record = model.whois.at("nick");
    EXPECT_EQ(record.nick, "Nick");
    EXPECT_EQ(record.username, "user");
    EXPECT_EQ(record.host, "host");
    EXPECT_EQ(record.realname, "Real Name");
    EXPECT_EQ(record.server, "irc.example");
    EXPECT_EQ(record.server_info, "The server");
    // A long channel list comes in several 319 lines.
    EXPECT_EQ(record.channels, (std::vector<std::string>{"@#a", "+#b", "#c"}));
    EXPECT_EQ(record.account, "acc");
    EXPECT_TRUE(record.secure);
    EXPECT_TRUE(record.complete);

    // A new 311 for a held key replaces the record, so fields gathered before are gone.
    apply(":srv 311 me nick u2 h2 * :Other");  // the next reply starts afresh
    const WhoisRecord& again = model.whois.at("nick");
    EXPECT_FALSE(again.complete);
    EXPECT_TRUE(again.channels.empty());
    EXPECT_EQ(again.server, std::nullopt);
    EXPECT_EQ(again.username, "u2");
}

// A 318 with no record gathered reports nothing. A 311 too short to name a nick makes no record.
TEST_F(WhoisReply, EndWithoutRecordAndTooFewParameters) {
    EXPECT_TRUE(apply(":srv 318 me nick :End").empty());
    EXPECT_TRUE(model.whois.empty());
    EXPECT_TRUE(apply(":srv 311 me").empty());
    EXPECT_TRUE(model.whois.empty());
}

TEST_F(WhoisReply, ShortNumericsLeaveFieldsAbsent) {
    // A 311 with only the nick takes its last parameter, the nick itself, as realname and leaves
    // username absent.
    apply(":srv 311 me nick");
    EXPECT_EQ(model.whois.at("nick").username, std::nullopt);
    EXPECT_EQ(model.whois.at("nick").realname, "nick");  // the last parameter
    apply(":srv 311 me nick u");
    EXPECT_EQ(model.whois.at("nick").username, "u");
    EXPECT_EQ(model.whois.at("nick").host, std::nullopt);
    EXPECT_EQ(model.whois.at("nick").realname, "u");
    apply(":srv 313 me nick :is an IRC operator");
    EXPECT_EQ(model.whois.at("nick").operator_, "is an IRC operator");
    apply(":srv 338 me nick :1.2.3.4");
    EXPECT_EQ(model.whois.at("nick").actual_host, "1.2.3.4");
    // 338 and 378 both write actual_host, and the later line wins.
    apply(":srv 378 me nick host.example :is connecting from");
    EXPECT_EQ(model.whois.at("nick").actual_host, "host.example");
    apply(":srv 330 me nick");
    EXPECT_EQ(model.whois.at("nick").account, std::nullopt);
}

TEST_F(WhoisReply, IdleAndSignonNumbers) {
    struct Case {
        const char* line;
        std::optional<std::uint64_t> idle;
        std::optional<std::uint64_t> signon;
    };
    // Both numbers take an optional "+" and must fit in 64 bits, and each is read on its own.
    // Signon seconds become milliseconds: 1700 gives 1700000. A signon of UINT64_MAX cannot be
    // multiplied and stays UINT64_MAX. Each line resets a field it cannot read to nullopt.
    const Case cases[] = {
        {":srv 317 me n 30 1700 :seconds idle", 30, 1700000},
        {":srv 317 me n +30 +1 :x", 30, 1000},
        {":srv 317 me n x 1 :x", std::nullopt, 1000},
        {":srv 317 me n 1 -1 :x", 1, std::nullopt},
        {":srv 317 me n 1 18446744073709551615 :x", 1, UINT64_MAX},
        {":srv 317 me n 18446744073709551616 1 :x", std::nullopt, 1000},
        {":srv 317 me n + 1 :x", std::nullopt, 1000},
        {":srv 317 me n :5", 5, std::nullopt},
        {":srv 317 me n", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        apply(c.line);
        EXPECT_EQ(model.whois.at("n").idle_secs, c.idle) << c.line;
        EXPECT_EQ(model.whois.at("n").signon_ms, c.signon) << c.line;
    }
}

// The cache holds 64 records. Once full, a new key first evicts a complete record (n150). When
// none is complete, it evicts the smallest key, "n100". A line for a key already held adds
// nothing, so nothing is evicted and its earlier fields remain.
TEST_F(WhoisReply, CacheEvictsACompleteRecordFirst) {
    for (int i = 0; i < 64; ++i) apply(":srv 311 me n" + std::to_string(100 + i) + " u h * :r");
    apply(":srv 318 me n150 :End");
    apply(":srv 311 me new u h * :r");
    EXPECT_EQ(model.whois.size(), 64u);
    EXPECT_FALSE(model.whois.contains("n150"));
    EXPECT_TRUE(model.whois.contains("new"));
    apply(":srv 311 me newer u h * :r");  // none complete: the first in key order goes
    EXPECT_EQ(model.whois.size(), 64u);
    EXPECT_FALSE(model.whois.contains("n100"));
    apply(":srv 312 me n101 s :i");  // a held key evicts nothing
    EXPECT_EQ(model.whois.size(), 64u);
    EXPECT_EQ(model.whois.at("n101").username, "u");
}

}  // namespace
}  // namespace tamber::engine
