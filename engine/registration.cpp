#include "engine/engine.hpp"

namespace tamber::engine {

void Engine::handle_connected() {
    // Must: also queue CAP LS 302, PASS (when set), NICK and USER.
    link_state = LinkState::Connected;
    reconnect_attempts = 0;
    timers.erase(timer::Reconnect{});
    timers.erase(timer::PongDeadline{});
    timers.insert_or_assign(timer::Keepalive{}, saturating_add(monotonic_ms, keepalive_delay_ms));
}

void Engine::handle_disconnected() {
    // Must: also empty the per-connection state (caps, SASL, batches, MONITOR online, WHOIS, bots,
    // members) and schedule the reconnect with back-off.
    link_state = LinkState::Disconnected;
    timers.erase(timer::Keepalive{});
    timers.erase(timer::PongDeadline{});
}

void Engine::handle_welcome(const protocol::IrcMessage& message) {
    // Must: register (link state, nick, `registered`) and restore MONITOR, METADATA, JOINs and
    // CHATHISTORY.
    queue_raw_line(message);
}

void Engine::handle_nick_in_use(const protocol::IrcMessage& message) {
    // Must: before registration try the next alternative nick (`nick_in_use`, NICK); after it pass
    // the line on as raw_line.
    queue_raw_line(message);
}

}  // namespace tamber::engine
