#pragma once
// MONITOR: the nicks whose presence the host follows. The list survives disconnections and
// is sent to the server again after each welcome; which of them are online is forgotten
// at each disconnection. `Engine::update_monitor` and `Engine::handle_monitor_reply` are
// the rest of it.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "protocol/isupport.hpp"

namespace tamber::engine {

struct Engine;

// The longest written MONITOR line, CR LF excluded.
inline constexpr std::size_t monitor_line_limit = 510;

// The names in consecutive groups of `size` (0 counts as 1), in order, each joined with
// ','; the last group holds the remainder. When `max_bytes` is given, a group whose
// joined text would make the line "MONITOR + text" longer than that is cut further, at
// name boundaries (a name too long on its own still gets a line of its own). No names
// give no group. Names are not inspected: duplicates and empty names are joined too.
std::vector<std::string> join_in_chunks(
    const std::vector<std::string>& names, std::uint64_t size,
    std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// The number of names per MONITOR line: the server's "MONITOR" token when it is a
// number, else 100; at least 1.
std::uint64_t monitor_chunk_size(const protocol::Isupport& isupport);

// Queues "MONITOR" "+" lines carrying every watched nick, in chunks of the server's
// MONITOR limit; queues nothing when no nick is watched. Called after the welcome.
void resend_monitor_list(Engine& engine);

}  // namespace tamber::engine
