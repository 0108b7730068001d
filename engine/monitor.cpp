#include "engine/monitor.hpp"

#include "engine/engine.hpp"

namespace tamber::engine {

void Engine::update_monitor(const std::vector<std::string>&, bool) {
    // Must: update watched_nicks (and monitor_online on removal) and send MONITOR +/- lines in
    // chunks.
}

void Engine::handle_monitor_reply(const protocol::IrcMessage& message) {
    // Must: update the online set from a 730/731 list and queue presence_changed per entry.
    queue_raw_line(message);
}

void resend_monitor_list(Engine&) {
    // Must: send MONITOR + with every watched nick in chunks, after the welcome.
}

}  // namespace tamber::engine
