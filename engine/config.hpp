#pragma once
// The configuration of one connection and the SASL credentials it may carry. The engine
// keeps its own copy of the `Config` it is built from and never changes it afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tamber::engine {

namespace credentials {
// SASL PLAIN: authentication identity and password.
struct Plain {
    std::string username;
    std::string password;
    bool operator==(const Plain&) const = default;
};
// SASL EXTERNAL: the identity comes from the host's transport.
struct External {
    bool operator==(const External&) const = default;
};
// SCRAM-SHA-256; the client nonce is supplied by the host (the engine makes no randomness).
struct Scram {
    std::string username;
    std::string password;
    std::string nonce;
    bool operator==(const Scram&) const = default;
};
}  // namespace credentials

// SASL credentials; the variant fixes the mechanism (PLAIN, EXTERNAL, SCRAM-SHA-256).
using Credentials = std::variant<credentials::Plain, credentials::External, credentials::Scram>;

// The message limit of each log when the host configures none.
inline constexpr std::uint64_t default_retention = 5000;

struct Config {
    std::string nick;
    std::string username;
    std::string realname;
    std::optional<std::string> password;
    std::optional<Credentials> sasl;
    std::uint64_t retention = default_retention;
    std::vector<std::string> alt_nicks;
    bool operator==(const Config&) const = default;
};

}  // namespace tamber::engine
