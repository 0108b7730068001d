/*
 * Runs the SASL exchange of one connection. `start_sasl` checks the server's offered mechanisms
 * and the host's nonce, then names the mechanism. `Engine::handle_authenticate` decodes each
 * server AUTHENTICATE and dispatches on `sasl_state`. PLAIN and EXTERNAL answer once and move to
 * `ResponseSent`; SCRAM-SHA-256 moves from `ScramFirstSent` to `ScramFinalSent` to `ResponseSent`,
 * keeping its per-exchange `ScramState` in `engine.scram` between steps. `Finished` is the end
 * state, after which late replies are ignored; `end_sasl_with` and `handle_sasl_success` also
 * resume capability negotiation.
 */
#include "engine/sasl.hpp"

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <utility>

#include "engine/engine.hpp"
#include "protocol/base64.hpp"
#include "protocol/casemap.hpp"
#include "protocol/sha256.hpp"
#include "protocol/unicode.hpp"

namespace tamber::engine {
namespace {

using protocol::IrcMessage;

// Unlike std::isalnum, this does not depend on the locale.
bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Replaces every occurrence of `from` (one character) in `text` by `to`.
std::string replace_all(std::string_view text, char from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == from) {
            out.append(to);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The value of the first ','-separated attribute of `message` that begins with `prefix`.
std::optional<std::string_view> scram_attribute(std::string_view message, std::string_view prefix) {
    // A prefix only matches at the start of a piece, so "r=" is not found inside "xr=1". For
    // example, "r=ab,s=QSXC,i=4096" with prefix "s=" gives "QSXC". When no comma is left, substr
    // with npos takes the rest, and an empty message is one empty piece.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = message.find(',', start);
        const std::string_view piece =
            message.substr(start, end == std::string_view::npos ? end : end - start);
        if (piece.starts_with(prefix)) return piece.substr(prefix.size());
        if (end == std::string_view::npos) return std::nullopt;
        start = end + 1;
    }
}

// A decimal unsigned 32-bit number with an optional leading '+'.
std::optional<std::uint32_t> parse_iteration_count(std::string_view text) {
    // The digit check makes "++5" or "+-5" fail even after one '+' is stripped. from_chars reports
    // overflow, so "4294967296" gives none.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Null when no SASL credentials are configured or they are not SCRAM.
const credentials::Scram* scram_credentials(const Engine& engine) {
    return engine.config.sasl ? std::get_if<credentials::Scram>(&*engine.config.sasl) : nullptr;
}

// SASL ends in failure, the host hears why, negotiation goes on. Alone, for an exchange the
// server has already ended (a failure numeric, 903) or that never reached it.
void end_sasl_with(Engine& engine, SaslFailure reason) {
    engine.sasl_state = SaslState::Finished;
    engine.events.push_back(event::sasl_failed{reason});
    engine.finish_cap_negotiation();
}

// We refuse a step of an exchange that the server is still running: it hears the abort
// before negotiation ends, rather than waiting on a reply that never comes. In `Idle` no
// AUTHENTICATE went out, so there is nothing to abort.
void abort_sasl_with(Engine& engine, SaslFailure reason) {
    if (engine.sasl_state != SaslState::Idle) {
        engine.send_line(IrcMessage::new_1("AUTHENTICATE", "*"));
    }
    end_sasl_with(engine, reason);
}

// The server invited our first response to the mechanism.
void answer_mechanism(Engine& engine) {
    // No credentials means the invitation is ignored. For EXTERNAL, `sasl_plain_payload` returns
    // an empty string, which `send_authenticate` sends as a lone "+".
    if (!engine.config.sasl) return;
    const Credentials& credentials = *engine.config.sasl;
    const auto* scram = std::get_if<credentials::Scram>(&credentials);
    if (scram == nullptr) {
        engine.sasl_state = SaslState::ResponseSent;
        engine.send_authenticate(sasl_plain_payload(credentials));
        return;
    }
    // `scram_start` fails only when the nonce has no ASCII letter or digit. The state is already
    // `MechanismRequested` here, so the abort sends "*". "n,," is the SCRAM header for no channel
    // binding and no authorization identity.
    auto start = scram_start(scram->username, scram->password, scram->nonce);
    if (!start) return abort_sasl_with(engine, SaslFailure::aborted);
    engine.scram = std::move(start->state);
    engine.sasl_state = SaslState::ScramFirstSent;
    engine.send_authenticate("n,," + start->client_first_bare);
}

// The server-first-message arrived.
void answer_server_first(Engine& engine, std::string_view payload) {
    // A missing state is reported as aborted; a server-first message that `scram_client_final`
    // refuses is reported as rejected.
    if (!engine.scram) return abort_sasl_with(engine, SaslFailure::aborted);
    const auto client_final = scram_client_final(*engine.scram, payload);
    if (!client_final) return abort_sasl_with(engine, SaslFailure::rejected);
    engine.sasl_state = SaslState::ScramFinalSent;
    engine.send_authenticate(*client_final);
}

// The server-final-message arrived: the server must prove it knows the password.
void check_server_final(Engine& engine, std::string_view payload) {
    // The state is dropped before the verdict is checked, so the derived key and the password go
    // whichever way it turns out. On success, "+" is the empty reply to the server-final message,
    // and 903 is then awaited in `ResponseSent`.
    if (!engine.scram) return abort_sasl_with(engine, SaslFailure::aborted);
    const ScramVerdict verdict = scram_verify_server_final(*engine.scram, payload);
    engine.scram.reset();
    if (verdict != ScramVerdict::verified) {
        return abort_sasl_with(engine, SaslFailure::server_not_verified);
    }
    engine.sasl_state = SaslState::ResponseSent;
    engine.send_line(IrcMessage::new_1("AUTHENTICATE", "+"));
}

}  // namespace

// The names are indexed by the variant index. The static_assert checks only their count, so the
// order here must follow the declaration order of `Credentials`.
std::string_view sasl_mechanism(const Credentials& credentials) {
    static constexpr std::string_view names[] = {"PLAIN", "EXTERNAL", "SCRAM-SHA-256"};
    static_assert(std::size(names) == std::variant_size_v<Credentials>);
    return names[credentials.index()];
}

// An empty authorization identity, then NUL, username, NUL, password. For example, user "a" and
// password "b" give "\0a\0b". Any other credential gives the empty payload.
std::string sasl_plain_payload(const Credentials& credentials) {
    const auto* plain = std::get_if<credentials::Plain>(&credentials);
    if (plain == nullptr) return {};
    std::string payload;
    payload.push_back('\0');
    payload += plain->username;
    payload.push_back('\0');
    payload += plain->password;
    return payload;
}

std::optional<ScramStart> scram_start(std::string_view username, std::string_view password,
                                      std::string_view nonce) {
    // Keeps only ASCII letters and digits, at most `max_scram_nonce` of them; skipped characters
    // do not count. For example, "ab-c" gives "abc". No ',' can therefore enter the r= attribute.
    std::string client_nonce;
    for (const char c : nonce) {
        if (client_nonce.size() == max_scram_nonce) break;
        if (is_ascii_alnum(c)) client_nonce.push_back(c);
    }
    if (client_nonce.empty()) return std::nullopt;
    // '=' is escaped first so that the "=2C" made from commas is not escaped again. For example,
    // "a=b,c" gives "a=3Db=2Cc".
    std::string bare = "n=" + replace_all(replace_all(username, '=', "=3D"), ',', "=2C");
    bare += ",r=";
    bare += client_nonce;
    // The server key and the auth message stay empty until `scram_client_final` fills them.
    ScramState state{bare, std::move(client_nonce), std::string(password), std::nullopt,
                     std::nullopt};
    return ScramStart{std::move(state), std::move(bare)};
}

std::expected<std::string, ScramError> scram_client_final(ScramState& state,
                                                          std::string_view server_first) {
    if (!protocol::is_valid_utf8(server_first)) return std::unexpected(ScramError::not_utf8);
    const auto nonce = scram_attribute(server_first, "r=");
    const auto salt = scram_attribute(server_first, "s=");
    const auto count_text = scram_attribute(server_first, "i=");
    if (!nonce || !salt || !count_text) return std::unexpected(ScramError::missing_attribute);
    const auto count = parse_iteration_count(*count_text);
    if (!count) return std::unexpected(ScramError::bad_iteration_count);
    // The server's nonce must strictly extend ours. With ours "abc", "abcXY" passes, while "abc"
    // or "abXYZ" fail.
    if (nonce->size() <= state.nonce.size() || !nonce->starts_with(state.nonce)) {
        return std::unexpected(ScramError::nonce_mismatch);
    }
    // The bounds cap the PBKDF2 work that a server can demand.
    if (*count < min_scram_iterations || *count > max_scram_iterations) {
        return std::unexpected(ScramError::iterations_out_of_range);
    }
    const auto salt_bytes = protocol::base64_decode(*salt);
    if (!salt_bytes) return std::unexpected(ScramError::bad_salt);

    // SaltedPassword, ClientKey and StoredKey, in the SCRAM derivation order.
    const std::string salted = protocol::pbkdf2_hmac_sha256(state.password, *salt_bytes, *count);
    const std::string client_key = protocol::hmac_sha256(salted, "Client Key");
    const std::string stored_key = protocol::sha256_digest(client_key);

    // "biws" is the base64 of the "n,," header sent first. The auth message joins
    // client-first-bare, server-first and this message without its proof, with commas between
    // them.
    std::string final_message = "c=biws,r=";
    final_message += *nonce;
    std::string auth_message = state.client_first_bare;
    auth_message += ',';
    auth_message += server_first;
    auth_message += ',';
    auth_message += final_message;
    // ClientKey XOR HMAC(StoredKey, AuthMessage); both are SHA-256 outputs of equal length, so
    // `xor_bytes` keeps every byte.
    const std::string proof =
        xor_bytes(client_key, protocol::hmac_sha256(stored_key, auth_message));

    // Kept for `scram_verify_server_final`, which returns malformed without them.
    state.server_key = protocol::hmac_sha256(salted, "Server Key");
    state.auth_message = std::move(auth_message);
    final_message += ",p=";
    final_message += protocol::base64_encode(proof);
    return final_message;
}

ScramVerdict scram_verify_server_final(const ScramState& state, std::string_view server_final) {
    if (!protocol::is_valid_utf8(server_final)) return ScramVerdict::malformed;
    const auto signature_text = scram_attribute(server_final, "v=");
    if (!signature_text || !state.server_key || !state.auth_message) {
        return ScramVerdict::malformed;
    }
    const std::string expected = protocol::hmac_sha256(*state.server_key, *state.auth_message);
    const auto signature = protocol::base64_decode(*signature_text);
    if (!signature) return ScramVerdict::malformed;
    // A decodable signature of the wrong length counts as a mismatch, not as malformed.
    if (signature->size() != expected.size()) return ScramVerdict::mismatch;
    // Every byte difference is accumulated rather than returning at the first one, so the loop
    // takes the same steps wherever the bytes differ.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        difference |= static_cast<unsigned char>((*signature)[i] ^ expected[i]);
    }
    return difference == 0 ? ScramVerdict::verified : ScramVerdict::mismatch;
}

// The result is as long as the shorter input; extra bytes of the longer one are dropped.
std::string xor_bytes(std::string_view a, std::string_view b) {
    std::string out(std::min(a.size(), b.size()), '\0');
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(a[i] ^ b[i]);
    return out;
}

// Maps the failure numerics; any other command, 903 included, gives none.
std::optional<SaslFailure> sasl_failure_from_numeric(std::string_view command) {
    if (command == "904") return SaslFailure::rejected;
    if (command == "905") return SaslFailure::too_long;
    if (command == "906") return SaslFailure::aborted;
    if (command == "907") return SaslFailure::already_authenticated;
    return std::nullopt;
}

void start_sasl(Engine& engine) {
    // Without credentials or without the sasl capability enabled, nothing is sent and the state
    // stays as it was.
    const auto sasl = engine.caps.enabled.find("sasl");
    if (!engine.config.sasl || sasl == engine.caps.enabled.end()) return;
    const std::string_view mechanism = sasl_mechanism(*engine.config.sasl);
    // The value of "sasl", when the server gave one, lists the mechanisms it accepts.
    if (const auto& offered = sasl->second; offered && !offered->empty()) {
        // Walks the comma list, comparing case-insensitively in ASCII. For example,
        // "PLAIN,SCRAM-SHA-256" with SCRAM fails on "PLAIN", then the last piece has no comma,
        // substr takes all of it, and it matches. An empty value skips the check.
        constexpr protocol::CaseMapping ascii(protocol::CaseMapping::Ascii);
        bool listed = false;
        std::string_view rest = *offered;
        while (!listed) {
            const std::size_t comma = rest.find(',');
            listed = ascii.equals(rest.substr(0, comma), mechanism);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        if (!listed) {
            // Sets `Finished` and reports, without calling `finish_cap_negotiation` as
            // `end_sasl_with` does.
            engine.sasl_state = SaslState::Finished;
            engine.events.push_back(event::sasl_failed{SaslFailure::no_shared_mechanism});
            return;
        }
    }
    // Repeats the check of `scram_start` before anything is sent, so a useless nonce never gets as
    // far as requesting the mechanism.
    if (const auto* scram = scram_credentials(engine);
        scram && !std::ranges::any_of(scram->nonce, is_ascii_alnum)) {
        // Nothing of the host's nonce is usable; a fixed one would make replies replayable.
        engine.sasl_state = SaslState::Finished;
        engine.events.push_back(event::sasl_failed{SaslFailure::aborted});
        return;
    }
    engine.sasl_state = SaslState::MechanismRequested;
    engine.send_line(IrcMessage::new_1("AUTHENTICATE", std::string(mechanism)));
}

void Engine::handle_authenticate(const std::vector<std::string>& params) {
    // A missing parameter or "+" means an empty payload. Invalid base64 aborts the exchange unless
    // it is already finished.
    std::string payload;
    if (!params.empty() && params[0] != "+") {
        auto decoded = protocol::base64_decode(params[0]);
        if (!decoded) {
            if (sasl_state != SaslState::Finished) abort_sasl_with(*this, SaslFailure::aborted);
            return;
        }
        payload = std::move(*decoded);
    }
    switch (sasl_state) {
        case SaslState::MechanismRequested:
            return answer_mechanism(*this);
        case SaslState::ScramFirstSent:
            return answer_server_first(*this, payload);
        case SaslState::ScramFinalSent:
            return check_server_final(*this, payload);
        case SaslState::Idle:
        case SaslState::ResponseSent:
        case SaslState::Finished:
            return;
    }
}

// Chunks all have length `authenticate_chunk`, but the last may be shorter. Text of exactly twice
// the chunk gives two full lines, then "+". Text of chunk + 1 gives one full line and a
// one-character line, with no "+". An empty payload gives "+" alone.
void Engine::send_authenticate(std::string_view payload) {
    if (payload.empty()) {
        send_line(IrcMessage::new_1("AUTHENTICATE", "+"));
        return;
    }
    const std::string text = protocol::base64_encode(payload);
    for (std::size_t pos = 0; pos < text.size(); pos += authenticate_chunk) {
        send_line(IrcMessage::new_1("AUTHENTICATE", text.substr(pos, authenticate_chunk)));
    }
    // A last piece of full length would read as "more follows".
    if (text.size() % authenticate_chunk == 0) send_line(IrcMessage::new_1("AUTHENTICATE", "+"));
}

// Once `Finished`, a late failure numeric neither reports again nor resumes negotiation twice.
void Engine::fail_sasl(SaslFailure reason) {
    if (sasl_state == SaslState::Finished) return;
    end_sasl_with(*this, reason);
}

// `ResponseSent` with SCRAM is reached only after the server-final check, so it counts. For other
// mechanisms, any state that is not finished counts as success.
void Engine::handle_sasl_success() {
    if (sasl_state == SaslState::Finished) return;
    // With SCRAM, success counts only once the server has proved itself.
    const bool unproven = sasl_state == SaslState::MechanismRequested ||
                          sasl_state == SaslState::ScramFirstSent ||
                          sasl_state == SaslState::ScramFinalSent;
    if (unproven && scram_credentials(*this) != nullptr) {
        scram.reset();
        end_sasl_with(*this, SaslFailure::server_not_verified);
        return;
    }
    sasl_state = SaslState::Finished;
    finish_cap_negotiation();
}

}  // namespace tamber::engine
