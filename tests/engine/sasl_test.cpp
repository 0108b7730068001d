/*
 * Drives the engine's SASL support through a scripted Transcript: a test connects, feeds server
 * lines, then checks the lines the engine sent, the events it reported and its sasl_state. The
 * sequences below show that sent() and events() return only what accumulated since the previous
 * call or discard(), so each expectation covers one step. The helpers move a transcript forward
 * stage by stage, so later tests can start partway through an exchange. Other tests call
 * scram_start, scram_client_final and scram_verify_server_final directly to check parsing and
 * error reporting without the engine.
 */
#include "engine/sasl.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "harness.hpp"
#include "protocol/base64.hpp"

namespace tamber::engine {
namespace {

using protocol::base64_encode;
using testing::config_for;
using testing::Lines;
using testing::Transcript;

// The example exchange of RFC 7677 (user "user", password "pencil").
constexpr std::string_view rfc_nonce = "rOprNGfwEbeRWgbNEkqO";
// The first three characters form a header. The engine keeps everything after them as
// client_first_bare, as the exchange test checks.
constexpr std::string_view rfc_client_first = "n,,n=user,r=rOprNGfwEbeRWgbNEkqO";
// The nonce here begins with the client nonce and extends it. Rejection tests below change exactly
// that property, or the salt or the count.
constexpr std::string_view rfc_server_first =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
// The proof must match byte for byte what the engine derives from the password and from the salt
// and count of the server-first message.
constexpr std::string_view rfc_client_final =
    "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
    "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
// The engine must verify this before it treats a 903 as success.
constexpr std::string_view rfc_server_final = "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=";

// Builds a server-style line in one piece, with no 400-character splitting. Every payload used
// with it is short enough for that.
std::string authenticate(std::string_view payload) {
    return "AUTHENTICATE " + base64_encode(payload);
}

Config config_with(Credentials credentials) {
    // The target "me" matches the target that the scripted numerics address.
    Config config = config_for("me");
    config.sasl = std::move(credentials);
    return config;
}

// Connects and negotiates "sasl" (offered with `value`), leaving the mechanism request
// and the earlier lines and events taken.
void negotiate_sasl(Transcript& t, std::string_view offer = "sasl") {
    t.connect();
    // An offer of bare "sasl" names no mechanisms. The EXTERNAL and SCRAM tests that rely on it
    // show that any mechanism is then allowed.
    t.server("CAP * LS :" + std::string(offer));
    t.server("CAP * ACK :sasl");
    t.discard();
}

Transcript scram_transcript(std::string nonce = std::string(rfc_nonce)) {
    // The nonce defaults to the fixed one, so the client-first message the engine sends equals
    // rfc_client_first. The transcript ends in MechanismRequested.
    Transcript t(config_with(credentials::Scram{"user", "pencil", std::move(nonce)}));
    negotiate_sasl(t);
    return t;
}

// A SCRAM exchange that has just sent its client-final-message.
Transcript scram_after_client_final() {
    Transcript t = scram_transcript();
    t.server("AUTHENTICATE +");
    t.server(authenticate(rfc_server_first));
    // Drops the client-first and client-final lines, leaving sasl_state at ScramFinalSent and only
    // the server's final reply to come.
    t.discard();
    return t;
}

TEST(SaslPlain, AuthenticatesThenEndsNegotiation) {
    Transcript t(config_with(credentials::Plain{"user", "pass"}));
    t.connect();
    t.server("CAP * LS :sasl=PLAIN,EXTERNAL");
    EXPECT_EQ(t.sent(), Lines{"CAP REQ sasl"});
    t.server("CAP * ACK :sasl");
    EXPECT_EQ(t.sent(), Lines{"AUTHENTICATE PLAIN"});
    // The value kept for the capability is the one from LS. The ACK line carries no value.
    EXPECT_EQ(t.engine.caps.enabled.at("sasl"), "PLAIN,EXTERNAL");
    t.server("AUTHENTICATE +");
    // The payload is NUL, user, NUL, pass: 1 + 4 + 1 + 4 = 10 bytes. The length is given
    // explicitly because constructing from a bare C string would stop at the first NUL.
    EXPECT_EQ(t.sent(), Lines{authenticate(std::string("\0user\0pass", 10))});
    EXPECT_EQ(t.engine.sasl_state, SaslState::ResponseSent);
    // Only the 900 numeric produces logged_in, carrying the account name "acct". The 903 numeric
    // ends negotiation with CAP END.
    t.server(":srv 900 me me!u@h acct :You are now logged in as acct");
    t.server(":srv 903 me :SASL authentication successful");
    EXPECT_EQ(t.sent(), Lines{"CAP END"});
    EXPECT_EQ(t.events(),
              (Lines{"capabilities_acknowledged names=[sasl]", "logged_in account=acct"}));
    EXPECT_EQ(t.engine.sasl_state, SaslState::Finished);
}

TEST(SaslExternal, SendsAnEmptyResponse) {
    Transcript t(config_with(credentials::External{}));
    negotiate_sasl(t);
    EXPECT_EQ(t.engine.sasl_state, SaslState::MechanismRequested);
    t.server("AUTHENTICATE +");
    // An empty payload encodes to nothing, so the response is the lone "+", as in the zero-byte
    // case of the splitting test.
    EXPECT_EQ(t.sent(), Lines{"AUTHENTICATE +"});
}

TEST(SaslMechanism, ListIsMatchedWithoutRegardToAsciiCase) {
    Transcript t(config_with(credentials::Plain{"u", "p"}));
    t.connect();
    t.server("CAP * LS :sasl=plain,external");
    t.server("CAP * ACK :sasl");
    // The lowercase list still matches, and the mechanism is sent in uppercase.
    EXPECT_EQ(t.sent(), (Lines{"CAP REQ sasl", "AUTHENTICATE PLAIN"}));
}

TEST(SaslMechanism, MissingFromTheServersListEndsAtOnce) {
    Transcript t(config_with(credentials::Scram{"u", "p", "abc"}));
    t.connect();
    t.server("CAP * LS :sasl=PLAIN,EXTERNAL,SCRAM-SHA-1");
    t.discard();
    t.server("CAP * ACK :sasl");
    // A SCRAM-SHA-1 entry does not satisfy these SCRAM credentials. No AUTHENTICATE goes out, and
    // negotiation ends at once.
    EXPECT_EQ(t.sent(), Lines{"CAP END"});
    EXPECT_EQ(t.events(), (Lines{"capabilities_acknowledged names=[sasl]",
                                 "sasl_failed reason=no_shared_mechanism"}));
}

TEST(SaslMechanism, AnEmptyListAcceptsAnyMechanism) {
    Transcript t(config_with(credentials::External{}));
    t.connect();
    t.server("CAP * LS :sasl=");
    t.discard();
    t.server("CAP * ACK :sasl");
    // "sasl=" with an empty value behaves like bare "sasl".
    EXPECT_EQ(t.sent(), Lines{"AUTHENTICATE EXTERNAL"});
}

TEST(SaslWithoutCredentials, NeverStarts) {
    Transcript t;
    t.connect();
    t.server("CAP * LS :sasl");
    t.server("CAP * ACK :sasl");
    // The capability is requested even without credentials, but CAP END follows the ACK at once
    // and the state never leaves Idle.
    EXPECT_EQ(t.sent(), (Lines{"CAP REQ sasl", "CAP END"}));
    EXPECT_EQ(t.events(), Lines{"capabilities_acknowledged names=[sasl]"});
    EXPECT_EQ(t.engine.sasl_state, SaslState::Idle);
}

// A piece shorter than 400 characters ends the payload. An exact multiple of 400, including zero,
// needs a closing "+". Worked example: 301 bytes give 101 groups of 4, so 404 characters, sent as
// 400 then 4.
TEST(SendAuthenticate, CutsBase64IntoPiecesOf400) {
    struct Case {
        std::size_t payload_bytes;
        std::vector<std::size_t> piece_lengths;  // 1 stands for the closing "+"
    };
    // 300 bytes are 400 base64 characters, 301 bytes 404.
    for (const Case& c : {Case{0, {1}}, Case{3, {4}}, Case{300, {400, 1}}, Case{301, {400, 4}},
                          Case{600, {400, 400, 1}}}) {
        Transcript t;
        // send_authenticate works on an unconnected engine, so the splitting is tested alone.
        t.engine.send_authenticate(std::string(c.payload_bytes, 'x'));
        const Lines lines = t.sent();
        ASSERT_EQ(lines.size(), c.piece_lengths.size()) << c.payload_bytes;
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_TRUE(lines[i].starts_with("AUTHENTICATE "));
            // "AUTHENTICATE " is 13 characters, so this leaves only the piece.
            const std::string piece = lines[i].substr(13);
            if (c.piece_lengths[i] == 1) {
                EXPECT_EQ(piece, "+");
            } else {
                EXPECT_EQ(piece.size(), c.piece_lengths[i]) << c.payload_bytes;
                text += piece;
            }
        }
        // Rejoining the pieces must give the whole encoding, so splitting neither drops nor
        // repeats characters.
        EXPECT_EQ(text, base64_encode(std::string(c.payload_bytes, 'x')));
    }
}

TEST(Scram, ExampleExchangeOfRfc7677) {
    Transcript t = scram_transcript();
    EXPECT_EQ(t.engine.sasl_state, SaslState::MechanismRequested);
    t.server("AUTHENTICATE +");
    EXPECT_EQ(t.sent(), Lines{authenticate(rfc_client_first)});
    ASSERT_TRUE(t.engine.scram);
    EXPECT_EQ(t.engine.scram->client_first_bare, rfc_client_first.substr(3));
    t.server(authenticate(rfc_server_first));
    EXPECT_EQ(t.sent(), Lines{authenticate(rfc_client_final)});
    EXPECT_EQ(t.engine.sasl_state, SaslState::ScramFinalSent);
    t.server(authenticate(rfc_server_final));
    // Once the server is verified, the engine answers with an empty response, moves to
    // ResponseSent and discards its SCRAM state.
    EXPECT_EQ(t.sent(), Lines{"AUTHENTICATE +"});
    EXPECT_EQ(t.engine.sasl_state, SaslState::ResponseSent);
    EXPECT_FALSE(t.engine.scram);
    t.server(":srv 903 me :SASL authentication successful");
    EXPECT_EQ(t.sent(), Lines{"CAP END"});
    // A successful SCRAM exchange without a 900 numeric reports no event at all.
    EXPECT_EQ(t.events(), Lines{});
}

TEST(Scram, AServerFinalThatDoesNotVerifyIsAborted) {
    // Each line stands in for the server-final reply: a wrong signature of the right length, an
    // error attribute, bad base64, a short signature, an empty payload, a decoded non-SCRAM
    // payload and the empty-response marker.
    const std::string lines[] = {
        authenticate("v=" + base64_encode(std::string(32, '\x5a'))),  // wrong, right length
        authenticate("e=invalid-proof"),
        authenticate("v=not*base64"),
        authenticate("v=AAAA"),
        "AUTHENTICATE :",
        "AUTHENTICATE :AAAA",
        "AUTHENTICATE +",
    };
    for (const std::string& line : lines) {
        Transcript t = scram_after_client_final();
        t.server(line);
        // The abort marker "*" comes first, then negotiation is ended.
        EXPECT_EQ(t.sent(), (Lines{"AUTHENTICATE *", "CAP END"})) << line;
        EXPECT_EQ(t.events(), Lines{"sasl_failed reason=server_not_verified"}) << line;
        EXPECT_FALSE(t.engine.scram) << line;
        // The server's answer to our abort, and a late success, change nothing.
        t.server({":srv 906 me :SASL authentication aborted", ":srv 903 me :success"});
        EXPECT_EQ(t.sent(), Lines{}) << line;
        EXPECT_EQ(t.events(), Lines{}) << line;
    }
}

TEST(Scram, SuccessBeforeTheServerIsProvedIsAFailure) {
    // The number of steps sets how far the exchange got: mechanism requested, client-first sent,
    // or client-final sent. None of these has verified the server.
    for (const int steps : {0, 1, 2}) {
        Transcript t = scram_transcript();
        if (steps >= 1) t.server("AUTHENTICATE +");
        if (steps >= 2) t.server(authenticate(rfc_server_first));
        t.discard();
        t.server(":srv 903 me :SASL authentication successful");
        EXPECT_EQ(t.events(), Lines{"sasl_failed reason=server_not_verified"}) << steps;
        EXPECT_EQ(t.sent(), Lines{"CAP END"}) << steps;
        EXPECT_EQ(t.engine.sasl_state, SaslState::Finished);
        // Once the exchange is Finished, even the correct server-final is ignored.
        t.server(authenticate(rfc_server_final));  // too late: nothing more is sent
        EXPECT_EQ(t.sent(), Lines{});
    }
}

TEST(Scram, UnusableServerFirstMessagesAreRejected) {
    // In the salt case, 22 characters plus one "=" make 23, which is not a multiple of 4.
    const std::string_view cases[] = {
        "r=rOprNGfwEbeRWgbNEkqO,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",        // nonce not extended
        "r=XOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",     // not our nonce
        "r=rOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=0",        // too few rounds
        "r=rOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=1000001",  // too many rounds
        "r=rOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ=,i=4096",      // salt not base64
        "r=rOprNGfwEbeRWgbNEkqOabc,i=4096",                                // no salt
        "r=rOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4x",       // count not a number
    };
    for (const std::string_view server_first : cases) {
        Transcript t = scram_transcript();
        t.server("AUTHENTICATE +");
        t.discard();
        t.server(authenticate(server_first));
        EXPECT_EQ(t.sent(), (Lines{"AUTHENTICATE *", "CAP END"})) << server_first;
        // The engine reports every one of these distinct errors under the single reason
        // "rejected". The direct test below separates them.
        EXPECT_EQ(t.events(), Lines{"sasl_failed reason=rejected"}) << server_first;
    }
}

TEST(Scram, ClientFinalReportsWhyAServerFirstIsUnusable) {
    const auto error_for = [](std::string_view server_first) {
        // Each call starts from a fresh state, so one case cannot affect the next.
        ScramState state = scram_start("user", "pencil", rfc_nonce)->state;
        const auto result = scram_client_final(state, server_first);
        EXPECT_FALSE(result.has_value());
        // A failed server-first must leave no derived key behind.
        EXPECT_EQ(state.server_key, std::nullopt);
        return result.error();
    };
    // Everything else in this message is valid, so only the 0xff byte can cause the error.
    EXPECT_EQ(error_for("r=rOprNGfwEbeRWgbNEkqOx,s=AAAA,i=1\xff"), ScramError::not_utf8);
    EXPECT_EQ(error_for("s=AAAA,i=1"), ScramError::missing_attribute);
    // 4294967296 is one more than the largest 32-bit unsigned value. It counts as unparsable,
    // unlike 1000001, which parses but is out of range.
    EXPECT_EQ(error_for("r=rOprNGfwEbeRWgbNEkqOx,s=AAAA,i=4294967296"),
              ScramError::bad_iteration_count);
    EXPECT_EQ(error_for("r=rOprNGfwEbeRWgbNEkqOx,s=AAAA,i=+"), ScramError::bad_iteration_count);
    // A nonce equal to ours, with nothing appended, is a mismatch.
    EXPECT_EQ(error_for("r=rOprNGfwEbeRWgbNEkqO,s=AAAA,i=1"), ScramError::nonce_mismatch);
    EXPECT_EQ(error_for("r=rOprNGfwEbeRWgbNEkqOx,s=AAAA,i=0"), ScramError::iterations_out_of_range);
    EXPECT_EQ(error_for("r=rOprNGfwEbeRWgbNEkqOx,s=AAAA,i=1000001"),
              ScramError::iterations_out_of_range);
    EXPECT_EQ(error_for("r=rOprNGfwEbeRWgbNEkqOx,s=AAA,i=1"), ScramError::bad_salt);

    // The first attribute of each name counts, in any order, and others are ignored.
    ScramState state = scram_start("user", "pencil", rfc_nonce)->state;
    // The first "i" is "+1", read as 1. The later "i=0", which alone would be out of range, is
    // ignored, as are "m" and the bare "x".
    EXPECT_TRUE(scram_client_final(state, "m=ext,i=+1,r=rOprNGfwEbeRWgbNEkqOx,s=AAAA,i=0,x"));
    ASSERT_TRUE(state.auth_message);
    // The auth message joins client_first_bare, the server-first message exactly as received, and
    // the client-final message without its proof.
    EXPECT_EQ(*state.auth_message,
              "n=user,r=rOprNGfwEbeRWgbNEkqO,m=ext,i=+1,r=rOprNGfwEbeRWgbNEkqOx,s=AAAA,i=0,x,"
              "c=biws,r=rOprNGfwEbeRWgbNEkqOx");
}

TEST(Scram, VerifierNeedsDerivedKeys) {
    const ScramState fresh = scram_start("user", "pencil", rfc_nonce)->state;
    // Without derived keys, the verifier answers malformed rather than mismatch.
    EXPECT_EQ(scram_verify_server_final(fresh, rfc_server_final), ScramVerdict::malformed);
    ScramState state = fresh;
    ASSERT_TRUE(scram_client_final(state, rfc_server_first));
    EXPECT_EQ(scram_verify_server_final(state, rfc_server_final), ScramVerdict::verified);
    // "AAAA" is valid base64 but the wrong signature, so the result is mismatch, not malformed.
    EXPECT_EQ(scram_verify_server_final(state, "v=AAAA"), ScramVerdict::mismatch);
    EXPECT_EQ(scram_verify_server_final(state, "v=\xff"), ScramVerdict::malformed);
}

TEST(ScramStart, FiltersTheNonceAndEscapesTheUser) {
    // Only ASCII letters and digits survive the filter. Of the 33 that do here, the first 24 are
    // kept: ten digits and a to n. The user name's "=" becomes "=3D" and its "," becomes "=2C".
    auto start = scram_start("a=b,c", "pw", "0123456789-abcdefghij klmnopqrst\xc3\xa9uvw");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->state.nonce, "0123456789abcdefghijklmn");
    EXPECT_EQ(start->client_first_bare, "n=a=3Db=2Cc,r=0123456789abcdefghijklmn");
    EXPECT_EQ(start->state.client_first_bare, start->client_first_bare);
    EXPECT_EQ(start->state.password, "pw");
    // A nonce with no letters or digits, or an empty one, makes scram_start fail.
    EXPECT_FALSE(scram_start("u", "p", "--- \xc3\xa9 !"));
    EXPECT_FALSE(scram_start("u", "p", ""));
}

TEST(ScramStart, ANonceWithoutLettersOrDigitsNeverRuns) {
    Transcript t(config_with(credentials::Scram{"user", "pencil", "-- !"}));
    t.connect();
    t.server("CAP * LS :sasl");
    t.discard();
    t.server("CAP * ACK :sasl");
    // The nonce fails before any mechanism is requested, so there is nothing to abort: only CAP
    // END is sent.
    EXPECT_EQ(t.sent(), Lines{"CAP END"});
    EXPECT_EQ(t.events(),
              (Lines{"capabilities_acknowledged names=[sasl]", "sasl_failed reason=aborted"}));
    EXPECT_FALSE(t.engine.scram);
}

TEST(ScramStart, AnExchangeAlreadyBegunIsAbortedWithoutANonce) {
    Transcript t(config_with(credentials::Scram{"user", "pencil", "***"}));
    t.connect();
    // Setting the state directly skips the mechanism request that scram_start would otherwise have
    // blocked.
    t.engine.sasl_state = SaslState::MechanismRequested;  // as if the mechanism had been sent
    t.server("AUTHENTICATE +");
    // The exchange counts as begun, so the engine sends the abort marker before ending
    // negotiation.
    EXPECT_EQ(t.sent(), (Lines{"AUTHENTICATE *", "CAP END"}));
    EXPECT_EQ(t.events(), Lines{"sasl_failed reason=aborted"});
}

TEST(SaslFailure, NumericsMapToReasons) {
    EXPECT_EQ(sasl_failure_from_numeric("904"), SaslFailure::rejected);
    EXPECT_EQ(sasl_failure_from_numeric("905"), SaslFailure::too_long);
    EXPECT_EQ(sasl_failure_from_numeric("906"), SaslFailure::aborted);
    EXPECT_EQ(sasl_failure_from_numeric("907"), SaslFailure::already_authenticated);
    // Codes outside 904 to 907, including the success numeric 903, map to no failure.
    EXPECT_EQ(sasl_failure_from_numeric("908"), std::nullopt);
    EXPECT_EQ(sasl_failure_from_numeric("903"), std::nullopt);
}

TEST(SaslFailure, IsReportedOnceAndEndsNegotiation) {
    Transcript t(config_with(credentials::Plain{"u", "p"}));
    negotiate_sasl(t);
    t.server("AUTHENTICATE +");
    t.discard();
    t.server({":srv 904 me :SASL authentication failed", ":srv 905 me :too long",
              ":srv 903 me :success"});
    EXPECT_EQ(t.sent(), Lines{"CAP END"});
    // Only the first failure is reported. The later 905 and 903 numerics change nothing.
    EXPECT_EQ(t.events(), Lines{"sasl_failed reason=rejected"});
}

TEST(SaslFailure, NumericsAfterSuccessAreIgnored) {
    Transcript t(config_with(credentials::Plain{"u", "p"}));
    negotiate_sasl(t);
    // After the first 903, repeated success, a 907 and a stray AUTHENTICATE all arrive once the
    // exchange is Finished.
    t.server({"AUTHENTICATE +", ":srv 903 me :ok", ":srv 903 me :ok", ":srv 907 me :already",
              "AUTHENTICATE !!"});
    EXPECT_EQ(t.events(), Lines{});
    // Drains the CAP END without checking it. The link state below is what matters.
    t.sent();
    EXPECT_EQ(t.engine.link_state, LinkState::CapEnded);
}

TEST(SaslFailure, BadBase64AbortsInEveryStateButFinished) {
    // Mechanism requested, PLAIN response sent, SCRAM client-first sent, client-final sent.
    const auto plain = [](int steps) {
        Transcript t(config_with(credentials::Plain{"u", "p"}));
        negotiate_sasl(t);
        if (steps == 1) t.server("AUTHENTICATE +");
        return t;
    };
    // With zero steps, the client-first message has been sent. With one step, the client-final
    // message has been sent.
    const auto scram = [](int steps) {
        if (steps == 1) return scram_after_client_final();
        Transcript t = scram_transcript();
        t.server("AUTHENTICATE +");
        return t;
    };
    for (const int steps : {0, 1}) {
        for (const bool with_scram : {false, true}) {
            Transcript t = with_scram ? scram(steps) : plain(steps);
            const SaslState state = t.engine.sasl_state;
            t.discard();
            // Three characters can never be valid base64, so the exchange is aborted in each of
            // the four states.
            t.server("AUTHENTICATE abc");
            EXPECT_EQ(t.events(), Lines{"sasl_failed reason=aborted"}) << int(state);
            EXPECT_EQ(t.sent(), (Lines{"AUTHENTICATE *", "CAP END"})) << int(state);
            // The server's 906 reply to our abort is swallowed without a second event.
            t.server(":srv 906 me :SASL authentication aborted");
            EXPECT_EQ(t.events(), Lines{}) << int(state);
            EXPECT_EQ(t.sent(), Lines{}) << int(state);
        }
    }
    // Before any AUTHENTICATE went out there is no exchange to abort.
    Transcript idle;
    // "@" is no base64 character. Even from Idle the engine reports a failure and moves to
    // Finished.
    idle.server("AUTHENTICATE @@@@");
    EXPECT_EQ(idle.events(), Lines{"sasl_failed reason=aborted"});
    EXPECT_EQ(idle.engine.sasl_state, SaslState::Finished);
    EXPECT_EQ(idle.sent(), Lines{});  // not connected: nothing to end
    Transcript connected(config_with(credentials::Plain{"u", "p"}));
    connected.connect();
    connected.discard();
    connected.server("AUTHENTICATE @@@@");
    // This engine is connected but has seen no capabilities yet, so the failure still ends
    // negotiation.
    EXPECT_EQ(connected.sent(), Lines{"CAP END"});
}

TEST(Sasl, AuthenticateOutsideAnExchangeIsIgnored) {
    Transcript t;
    t.connect();
    // Unlike malformed base64, which fails even from Idle, these well-formed lines are dropped
    // without effect: an empty response, a line with no parameter, and valid base64.
    t.server({"AUTHENTICATE +", "AUTHENTICATE", "AUTHENTICATE " + base64_encode("x")});
    EXPECT_EQ(t.sent(), Lines{});
    EXPECT_EQ(t.events(), Lines{});
    EXPECT_EQ(t.engine.sasl_state, SaslState::Idle);
}

TEST(Sasl, RunsAgainOnTheNextConnection) {
    Transcript t = scram_after_client_final();
    // Disconnecting resets the state to Idle but keeps the SCRAM object.
    t.engine.handle_disconnected();
    EXPECT_EQ(t.engine.sasl_state, SaslState::Idle);
    EXPECT_TRUE(t.engine.scram);
    negotiate_sasl(t);
    t.server("AUTHENTICATE +");
    // The fixed nonce in the config makes the next connection send the same client-first message.
    EXPECT_EQ(t.sent(), Lines{authenticate(rfc_client_first)});
    // Key material derived on the earlier connection is cleared when the exchange restarts.
    EXPECT_EQ(t.engine.scram->server_key, std::nullopt);
}

TEST(XorBytes, IsAsLongAsTheShorterInput) {
    // 0x0f ^ 0xff = 0xf0 and 0xf0 ^ 0xff = 0x0f. The third byte, 0x55, has no partner and is
    // dropped.
    EXPECT_EQ(xor_bytes("\x0f\xf0\x55", "\xff\xff"), std::string("\xf0\x0f"));
    EXPECT_EQ(xor_bytes("", "abc"), "");
}

}  // namespace
}  // namespace tamber::engine
