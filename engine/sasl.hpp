#pragma once
// SASL over AUTHENTICATE while capability negotiation is open: PLAIN, EXTERNAL and
// SCRAM-SHA-256, the mechanism fixed by the kind of credentials (there is no fallback).
// The engine makes no randomness: the SCRAM client nonce comes with the host's credentials.
// The SCRAM functions below are pure; the engine's steps (`Engine::handle_authenticate`,
// `Engine::send_authenticate`, `Engine::fail_sasl`, `Engine::handle_sasl_success`) drive
// them and queue the lines and events. SASL runs at most once per connection. When the
// engine itself refuses a step of an exchange the server is still running (a SCRAM message
// that does not verify, a payload that does not decode), it sends "AUTHENTICATE *" before
// negotiation ends; a 906 answering that abort is dropped like any late failure numeric.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/config.hpp"

namespace tamber::engine {

struct Engine;

enum class SaslState : std::uint8_t {
    Idle,                // not started on this connection
    MechanismRequested,  // AUTHENTICATE with the mechanism name sent
    ResponseSent,        // final response sent; waiting for 903 or a failure numeric
    ScramFirstSent,
    ScramFinalSent,
    Finished,  // success, failure, or no shared mechanism
};

// The reason of a `sasl_failed` event.
enum class SaslFailure : std::uint8_t {
    rejected,
    too_long,
    aborted,
    already_authenticated,
    no_shared_mechanism,
    server_not_verified,
};

// The SCRAM exchange, from the client-first-message until the server-final-message.
struct ScramState {
    std::string client_first_bare;
    std::string nonce;
    std::string password;  // the password's UTF-8 bytes
    std::optional<std::string> server_key;
    std::optional<std::string> auth_message;
    bool operator==(const ScramState&) const = default;
};

// The longest client nonce sent, in characters.
inline constexpr std::size_t max_scram_nonce = 24;
// The bounds of the iteration count a server may ask for.
inline constexpr std::uint32_t min_scram_iterations = 1;
inline constexpr std::uint32_t max_scram_iterations = 1000000;
// The longest piece of base64 text in one outbound AUTHENTICATE line.
inline constexpr std::size_t authenticate_chunk = 400;

// "PLAIN", "EXTERNAL" or "SCRAM-SHA-256".
std::string_view sasl_mechanism(const Credentials& credentials);

// The first response: NUL username NUL password for PLAIN; empty for EXTERNAL and SCRAM.
std::string sasl_plain_payload(const Credentials& credentials);

struct ScramStart {
    ScramState state;
    std::string client_first_bare;
};

// Begins a SCRAM exchange. The client nonce is made of the ASCII letters and digits of
// `nonce`, in order, at most the first 24; the user name has '=' written "=3D" and ','
// written "=2C". Empty when `nonce` holds no ASCII letter or digit: an exchange must never
// run with a nonce that does not vary.
std::optional<ScramStart> scram_start(std::string_view username, std::string_view password,
                                      std::string_view nonce);

// Why a server-first-message cannot be used.
enum class ScramError : std::uint8_t {
    not_utf8,
    missing_attribute,    // no "r=", "s=" or "i="
    bad_iteration_count,  // not a decimal unsigned 32-bit number
    nonce_mismatch,       // does not extend the client nonce
    iterations_out_of_range,
    bad_salt,  // not base64
};

// Reads the server-first-message, derives the keys (storing ServerKey and AuthMessage in
// `state`) and returns the client-final-message "c=biws,r=...,p=...". On an error `state`
// is left unchanged.
std::expected<std::string, ScramError> scram_client_final(ScramState& state,
                                                          std::string_view server_first);

enum class ScramVerdict : std::uint8_t { verified, mismatch, malformed };

// Checks the server's signature "v=" of a server-final-message against `state`, comparing
// in constant time. Malformed when the message is not UTF-8, has no "v=", carries one that
// is not base64, or `state` holds no derived keys.
ScramVerdict scram_verify_server_final(const ScramState& state, std::string_view server_final);

// The byte-wise exclusive or of the two inputs, as long as the shorter one.
std::string xor_bytes(std::string_view a, std::string_view b);

// 904, 905, 906, 907 give rejected, too_long, aborted, already_authenticated; else absent.
std::optional<SaslFailure> sasl_failure_from_numeric(std::string_view command);

// Begins SASL when capability negotiation is over with "sasl" enabled and credentials set:
// sends AUTHENTICATE with the mechanism, or finishes SASL at once (`sasl_failed`
// no_shared_mechanism when the server's list lacks the mechanism, aborted when SCRAM has no
// usable nonce). Called by `Engine::finish_cap_negotiation` while `sasl_state` is Idle.
void start_sasl(Engine& engine);

}  // namespace tamber::engine
