#include "engine/caps.hpp"

#include "engine/engine.hpp"

namespace tamber::engine {

void Engine::handle_cap(const protocol::IrcMessage& message) {
    // Must: handle LS, NEW, ACK, NAK and DEL: keep `caps` current, send the REQ lines, queue
    // capabilities_acknowledged.
    queue_raw_line(message);
}

void Engine::finish_cap_negotiation() {
    // Must: while Connected with nothing requested, start SASL when wanted, else send CAP END and
    // move to CapEnded.
}

}  // namespace tamber::engine
