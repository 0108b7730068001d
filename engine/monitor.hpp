#pragma once
// MONITOR: the nicks whose presence the host follows. The list survives disconnections and
// is sent to the server again after each welcome.

namespace tamber::engine {

struct Engine;

// Queues "MONITOR" "+" lines carrying every watched nick, in chunks of the server's
// MONITOR limit; queues nothing when no nick is watched. Called after the welcome.
void resend_monitor_list(Engine& engine);

}  // namespace tamber::engine
