#pragma once
// The life of one connection: the registration burst when the transport comes up, the
// welcome (001) with the restore of the previous connection's MONITOR list, metadata
// subscriptions, channels and missed history, the fallback to alternative nicks before
// registration, and on transport-down the drop of per-connection state and a reconnect
// scheduled with exponential back-off (`Engine::handle_connected`,
// `Engine::handle_disconnected`, `Engine::handle_welcome`, `Engine::handle_nick_in_use`),
// and the test of a `Config` whose registration lines could never all be sent.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/config.hpp"

namespace tamber::engine {

// The back-off before reconnect attempt `attempts` + 1: min(max_ms, base_ms × 2^attempts),
// saturating instead of wrapping.
std::uint64_t reconnect_delay(std::uint64_t base_ms, std::uint64_t max_ms, std::uint32_t attempts);

// The username and the realname that the USER line carries: the configured text, or the nick
// when it is empty. The returned reference points into `config`.
const std::string& registered_username(const Config& config);
const std::string& registered_realname(const Config& config);

// The fields of a `Config` that the registration lines carry, in declaration order.
enum class RegistrationField : std::uint8_t { nick, username, realname, password, alt_nicks };

// The field of `config` that would make `Engine::send_line` drop one of the registration lines
// (the NICK line of an alternative nick included), so that registration could never complete;
// none when every line would be sent. A line break or a NUL is looked for first, field by
// field in the order above; then the place of the username in the USER line. An empty username
// or realname is judged as the nick that stands for it, and a fault it brings in is the
// nick's. An empty username (from an empty nick) is not refused: the server answers it, as it
// answers an empty nick.
std::optional<RegistrationField> unregistrable_field(const Config& config);

}  // namespace tamber::engine
