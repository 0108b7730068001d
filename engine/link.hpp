#pragma once
// Where one connection stands in its life.

#include <cstdint>

namespace tamber::engine {

enum class LinkState : std::uint8_t {
    Disconnected,  // no transport
    Connected,     // transport up, capability negotiation in progress
    CapEnded,      // CAP END sent, waiting for the welcome
    Registered,    // the welcome arrived
};

}  // namespace tamber::engine
