#pragma once

// The events the host drains, as JSON: each event is one compact object whose "type" member
// names its kind and comes first, the payload's members following in declaration order.
// model_changed carries the `ModelChange` object, raw_line the received `IrcMessage`, voice
// the `Signal` and the nick of the frame's sender (or null), written last.

#include <string>

#include "engine/event.hpp"
#include "engine/message_log.hpp"

namespace tamber::host_json {

// Appends the object of `event` to out, and nothing else (no separator, no line end). The
// binding writes "[", the objects joined by ",", and "]". Cannot fail.
void serialize_event(const engine::Event& event, std::string& out);

// Appends the object of one `ModelChange` to out. Cannot fail.
void serialize_model_change(const engine::ModelChange& change, std::string& out);

// Appends {"time_ms":T,"seq":S} to out. Cannot fail.
void serialize_message_key(const engine::MessageKey& key, std::string& out);

}  // namespace tamber::host_json
