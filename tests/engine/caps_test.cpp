/*
 * Tests capability negotiation: the supported_caps table, parse_cap_list splitting, the offered,
 * requested and enabled bookkeeping in CapState, and the engine's handling of CAP LS, ACK, NAK,
 * NEW and DEL through a Transcript. Requests go out one per CAP REQ line, in table order, once the
 * last LS line has arrived. While registering, CAP END is sent once no request is outstanding.
 * SASL credentials that turn out unusable are reported as sasl_failed just before that end.
 */
#include "engine/caps.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "harness.hpp"

namespace tamber::engine {
namespace {

using testing::config_for;
using testing::Lines;
using testing::Transcript;

TEST(CapTable, HoldsFortyDistinctNamesInRequestOrder) {
    // Building a set from the table proves the 40 entries are distinct. The fixed indices matter
    // because next_cap_to_request is driven with a raw cursor into this table below.
    EXPECT_EQ(std::set<std::string_view>(supported_caps.begin(), supported_caps.end()).size(), 40u);
    EXPECT_EQ(supported_caps[0], "message-tags");
    EXPECT_EQ(supported_caps[31], "sasl");
    EXPECT_EQ(supported_caps[32], "znc.in/playback");
    EXPECT_EQ(supported_caps[33], "flintline/cmdslist");
    EXPECT_EQ(supported_caps[39], "flintline/voice");
}

TEST(CapList, SplitsAtRunsOfWhiteSpaceAndAtTheFirstEquals) {
    // U+3000 counts as white space. Only the first '=' splits, so b keeps "x=y". "c=" gives an
    // empty value while a bare "a" gives nullopt. piece keeps the raw token.
    const auto entries = parse_cap_list("  a\u3000b=x=y  c= \t-d=1 ");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[0].value, std::nullopt);
    EXPECT_EQ(entries[1].name, "b");
    EXPECT_EQ(entries[1].value, "x=y");
    EXPECT_EQ(entries[2].name, "c");
    EXPECT_EQ(entries[2].value, "");
    EXPECT_EQ(entries[3].piece, "-d=1");
    EXPECT_EQ(entries[3].name, "-d");
    EXPECT_TRUE(parse_cap_list(" \t ").empty());
}

TEST(CapState, AckTakesTheOfferedValueUnlessItCarriesItsOwn) {
    CapState caps;
    caps.apply_ls("sasl=PLAIN,EXTERNAL batch draft/metadata-2=maxsub=10");
    caps.requested = {"sasl", "batch", "sasl", "draft/metadata-2"};
    EXPECT_EQ(caps.apply_ack("sasl draft/metadata-2=maxsub=5 unasked"),
              (std::vector<std::string>{"sasl", "draft/metadata-2", "unasked"}));
    // An ACK without a value keeps the LS value, while one with a value overrides it ("maxsub=5"
    // over "maxsub=10").
    EXPECT_EQ(caps.enabled.at("sasl"), "PLAIN,EXTERNAL");
    EXPECT_EQ(caps.enabled.at("draft/metadata-2"), "maxsub=5");
    EXPECT_EQ(caps.enabled.at("unasked"), std::nullopt);
    // Each ACKed name leaves requested, every copy of it (sasl was listed twice), so only batch is
    // left.
    EXPECT_EQ(caps.requested, std::vector<std::string>{"batch"});

    caps.apply_ack("-sasl -batch=x");  // the whole rest names the capability
    EXPECT_FALSE(caps.is_enabled("sasl"));
    // The name "batch=x" matches neither the enabled nor the requested batch, so requested is
    // unchanged.
    EXPECT_EQ(caps.requested, std::vector<std::string>{"batch"});
    caps.apply_nak("batch");
    EXPECT_TRUE(caps.requested.empty());
    // DEL drops a name from offered and enabled, including one enabled without ever being offered.
    caps.apply_del("draft/metadata-2 unasked");
    EXPECT_FALSE(caps.offered.contains("draft/metadata-2"));
    EXPECT_FALSE(caps.is_enabled("draft/metadata-2"));
    EXPECT_FALSE(caps.is_enabled("unasked"));
}

TEST(CapState, RequestsOfferedTableEntriesNotYetEnabledOrRequested) {
    CapState caps;
    caps.apply_ls("flintline/voice unknown sasl=PLAIN batch server-time message-tags");
    caps.enabled["server-time"] = std::nullopt;
    caps.requested = {"batch"};
    // Traced: unknown is not in the table, server-time is enabled and batch is requested. The rest
    // follow table order, not LS order.
    EXPECT_EQ(caps.caps_to_request(),
              (std::vector<std::string>{"message-tags", "sasl", "flintline/voice"}));
    std::size_t cursor = 0;
    EXPECT_EQ(next_cap_to_request(caps, cursor), "message-tags");
    // The cursor moves one past the returned entry; message-tags sits at index 0.
    EXPECT_EQ(cursor, 1u);
    cursor = 32;
    // Starting at 32 skips sasl at 31; flintline/voice at 39 is found. The next call finds nothing
    // and leaves the cursor at the table's end.
    EXPECT_EQ(next_cap_to_request(caps, cursor), "flintline/voice");
    EXPECT_EQ(next_cap_to_request(caps, cursor), std::nullopt);
    EXPECT_EQ(cursor, supported_caps.size());
}

TEST(CapNegotiation, MultilineLsRequestsAfterTheLastLineInTableOrder) {
    Transcript t;
    t.connect();
    t.server(":srv CAP * LS * :server-time batch");
    // The "*" marks more LS lines to come, so nothing is requested yet.
    EXPECT_EQ(t.sent(), Lines{});
    t.server(":srv CAP * LS :away-notify message-tags");
    EXPECT_EQ(t.sent(), (Lines{"CAP REQ message-tags", "CAP REQ server-time", "CAP REQ batch",
                               "CAP REQ away-notify"}));
    // Both LS lines merge into offered.
    EXPECT_EQ(t.engine.caps.offered.size(), 4u);

    t.server(":srv CAP * ACK :message-tags server-time");
    EXPECT_EQ(t.events(), Lines{"capabilities_acknowledged names=[message-tags,server-time]"});
    // batch and away-notify are still outstanding, so no END.
    EXPECT_EQ(t.sent(), Lines{});
    t.server(":srv CAP * NAK :batch");
    EXPECT_EQ(t.sent(), Lines{});
    t.server(":srv CAP * ACK away-notify");
    // The last outstanding request is answered, even without a trailing colon, so END goes out and
    // the link moves to CapEnded.
    EXPECT_EQ(t.sent(), Lines{"CAP END"});
    EXPECT_EQ(t.engine.link_state, LinkState::CapEnded);
    EXPECT_EQ(t.events(), Lines{"capabilities_acknowledged names=[away-notify]"});
}

TEST(CapNegotiation, EndsAtOnceWhenNothingWantedIsOffered) {
    Transcript t;
    t.connect();
    // Command and subcommand match in any case. Nothing offered is in the table, so END follows at
    // once while offered still records both names.
    t.server(":srv cap * ls :foo bar=1");
    EXPECT_EQ(t.sent(), Lines{"CAP END"});
    EXPECT_EQ(t.engine.caps.offered.size(), 2u);
}

TEST(CapNegotiation, LsWithOnlyTwoParametersReadsItsSubcommandAsTheList) {
    Transcript t;
    t.connect();
    // With only "*" and "LS" as parameters, the subcommand doubles as the list, so "LS" itself is
    // offered.
    t.server("CAP * LS");
    EXPECT_TRUE(t.engine.caps.offered.contains("LS"));
    EXPECT_EQ(t.sent(), Lines{"CAP END"});
}

TEST(CapNegotiation, OneAckForTwoRequestsEndsNegotiationOnce) {
    Transcript t;
    t.connect();
    t.server("CAP * LS :batch server-time");
    t.discard();
    t.server("CAP * ACK :batch server-time");
    t.server("CAP * ACK :batch");
    t.server("CAP * NAK :batch");
    // One ACK answered both requests, so END is sent once. The later ACK still raises an event;
    // the NAK does nothing.
    EXPECT_EQ(t.sent(), Lines{"CAP END"});
    EXPECT_EQ(t.events(), (Lines{"capabilities_acknowledged names=[batch,server-time]",
                                 "capabilities_acknowledged names=[batch]"}));
}

TEST(CapNegotiation, AnUnansweredRequestHoldsTheEndBack) {
    Transcript t;
    t.connect();
    t.server("CAP * LS :batch server-time");
    t.server("CAP * ACK :batch");
    // Requests follow table order, server-time before batch. With server-time unanswered the link
    // stays Connected.
    EXPECT_EQ(t.sent(), (Lines{"CAP REQ server-time", "CAP REQ batch"}));
    EXPECT_EQ(t.engine.link_state, LinkState::Connected);
}

TEST(CapNegotiation, NegativeAckDisablesWithoutAnEvent) {
    Transcript t;
    t.connect();
    t.engine.caps.enabled["echo-message"] = std::nullopt;
    // Nothing was requested, so the ACK leaves none outstanding and END follows.
    t.server("CAP * ACK :-echo-message");
    EXPECT_FALSE(t.engine.caps.is_enabled("echo-message"));
    EXPECT_EQ(t.events(), Lines{});
    EXPECT_EQ(t.sent(), Lines{"CAP END"});
}

TEST(CapNegotiation, NewAndDelKeepTheStateCurrentAfterRegistration) {
    Transcript t;
    t.connect();
    t.server("CAP * LS :echo-message");
    t.server("CAP * ACK :echo-message");
    // The 001 welcome marks registration done, after which CAP END is never expected again.
    t.server(":srv 001 me :Welcome");
    t.discard();

    t.server("CAP me NEW :draft/typing");
    t.server("CAP me NEW :draft/typing");  // still requested: no second REQ
    EXPECT_EQ(t.sent(), Lines{"CAP REQ draft/typing"});
    t.server("CAP me ACK :draft/typing");
    EXPECT_EQ(t.events(), Lines{"capabilities_acknowledged names=[draft/typing]"});
    EXPECT_EQ(t.sent(), Lines{});  // no second CAP END once registered

    t.server("CAP me DEL :echo-message");
    EXPECT_FALSE(t.engine.caps.is_enabled("echo-message"));
    EXPECT_FALSE(t.engine.caps.offered.contains("echo-message"));
    EXPECT_EQ(t.sent(), Lines{});
    // After DEL the name is neither offered nor enabled, so a new NEW requests it again.
    t.server("CAP me NEW :echo-message");
    EXPECT_EQ(t.sent(), Lines{"CAP REQ echo-message"});
}

TEST(CapNegotiation, IgnoresShortLinesAndOtherSubcommands) {
    Transcript t;
    t.connect();
    t.server({"CAP *", "CAP * :", "CAP * LIST :batch", "CAP * FROB :batch"});
    EXPECT_EQ(t.sent(), Lines{});
    EXPECT_EQ(t.events(), Lines{});
    // Equality with a default CapState shows none of these lines touched the bookkeeping.
    EXPECT_EQ(t.engine.caps, CapState{});
}

TEST(CapNegotiation, CredentialsWithoutSaslOfferedAreReportedBeforeTheEnd) {
    Config config = config_for("me");
    config.sasl = credentials::Plain{"user", "pw"};
    Transcript t(config);
    t.connect();
    t.server("CAP * LS :batch");
    t.server("CAP * ACK :batch");
    // No sasl was offered, so once the ACK leaves nothing outstanding the failure is raised ahead
    // of CAP END and SASL is marked Finished.
    EXPECT_EQ(t.events(), (Lines{"capabilities_acknowledged names=[batch]",
                                 "sasl_failed reason=no_shared_mechanism"}));
    EXPECT_EQ(t.sent(), (Lines{"CAP REQ batch", "CAP END"}));
    EXPECT_EQ(t.engine.sasl_state, SaslState::Finished);
}

TEST(CapNegotiation, CredentialsWithSaslRefusedOrWithdrawnAreReported) {
    Config config = config_for("me");
    config.sasl = credentials::External{};
    for (const char* answer : {"CAP * NAK :sasl", "CAP * DEL :sasl"}) {
        Transcript t(config);
        t.connect();
        t.server("CAP * LS :sasl batch");
        t.server("CAP * ACK :batch");
        t.server(answer);
        // If the answer leaves the sasl request outstanding, the link stays Connected. A NAK then
        // answers it, so both runs end with the same lines and events.
        if (t.engine.link_state == LinkState::Connected) t.server("CAP * NAK :sasl");
        EXPECT_EQ(t.sent(), (Lines{"CAP REQ batch", "CAP REQ sasl", "CAP END"})) << answer;
        EXPECT_EQ(t.events(), (Lines{"capabilities_acknowledged names=[batch]",
                                     "sasl_failed reason=no_shared_mechanism"}))
            << answer;
    }
}

}  // namespace
}  // namespace tamber::engine
