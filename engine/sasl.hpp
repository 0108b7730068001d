#pragma once
// SASL over AUTHENTICATE while capability negotiation is open: PLAIN, EXTERNAL and
// SCRAM-SHA-256, the mechanism fixed by the kind of credentials.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamber::engine {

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

// 904, 905, 906, 907 give rejected, too_long, aborted, already_authenticated; else absent.
std::optional<SaslFailure> sasl_failure_from_numeric(std::string_view command);

}  // namespace tamber::engine
