// Received lines: whatever the parser reads, its wire form must read back as the same
// message, and that wire form must be the writer's fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/message.hpp"

using tamber::protocol::IrcMessage;

namespace {

// Two tag forms do not survive the wire: a present but empty value is written as "key=",
// which reads back as no value (unescaping can leave one empty: "k=\\"), and a tag with
// the empty key and no value (read from the piece "=") is written as nothing at all.
IrcMessage as_written(IrcMessage message) {
    for (auto& tag : message.tags) {
        if (tag.value && tag.value->empty()) tag.value.reset();
    }
    std::erase_if(message.tags, [](const auto& tag) { return tag.key.empty() && !tag.value; });
    return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto message = IrcMessage::parse(line);
    if (!message) return 0;
    // A command that begins like a tag section or a source is read back as one.
    if (message->command.starts_with('@') || message->command.starts_with(':')) return 0;
    const IrcMessage canonical = as_written(*message);
    std::string wire;
    message->fmt(wire);
    // A line ending kept inside the last text would be stripped as the line's own.
    if (wire.ends_with('\r') || wire.ends_with('\n')) return 0;
    const auto again = IrcMessage::parse(wire);
    if (!again || as_written(*again) != canonical) std::abort();
    // Once without the two lossy forms, the message is the writer's fixed point.
    std::string canonical_wire;
    canonical.fmt(canonical_wire);
    const auto third = IrcMessage::parse(canonical_wire);
    if (!third || *third != canonical) std::abort();
    std::string rewritten;
    third->fmt(rewritten);
    if (rewritten != canonical_wire) std::abort();
    // The reusing parser reads exactly what the fresh one reads, whatever it held before.
    IrcMessage reused = *again;
    if (!IrcMessage::parse_into(line, reused) || reused != *message) std::abort();
    return 0;
}
