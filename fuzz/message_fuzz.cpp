// Received lines: whatever the parser reads, its wire form must read back as the same
// message, and that wire form must be the writer's fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/message.hpp"

using tamber::protocol::IrcMessage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto message = IrcMessage::parse(line);
    if (!message) return 0;
    std::string wire;
    message->fmt(wire);
    const auto again = IrcMessage::parse(wire);
    if (!again || *again != *message) std::abort();
    std::string rewritten;
    again->fmt(rewritten);
    if (rewritten != wire) std::abort();
    // The reusing parser reads exactly what the fresh one reads, whatever it held before.
    IrcMessage reused = *again;
    if (!IrcMessage::parse_into(line, reused) || reused != *message) std::abort();
    return 0;
}
