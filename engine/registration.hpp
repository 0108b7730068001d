#pragma once
// The life of one connection: the registration burst when the transport comes up, the
// welcome (001) with the restore of the previous connection's MONITOR list, metadata
// subscriptions, channels and missed history, the fallback to alternative nicks before
// registration, and on transport-down the drop of per-connection state and a reconnect
// scheduled with exponential back-off (`Engine::handle_connected`,
// `Engine::handle_disconnected`, `Engine::handle_welcome`, `Engine::handle_nick_in_use`).

#include <cstdint>

namespace tamber::engine {

// The back-off before reconnect attempt `attempts` + 1: min(max_ms, base_ms × 2^attempts),
// saturating instead of wrapping.
std::uint64_t reconnect_delay(std::uint64_t base_ms, std::uint64_t max_ms, std::uint32_t attempts);

}  // namespace tamber::engine
