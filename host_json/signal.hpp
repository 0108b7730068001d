#pragma once

// The voice-signalling frame `Signal` in the host's JSON: a union tagged by "type", read
// straight from the text (send_voice_signal) or from the buffered value of a command's
// "signal" member, and written inside the voice event.

#include <string>
#include <string_view>

#include "engine/signal.hpp"
#include "host_json/reader.hpp"

namespace tamber::host_json {

// One `Signal` straight from the text at the reader; the tag must be a JSON string. Does not
// look at what follows.
Result<engine::Signal> deserialize_signal(Reader& reader);
// One `Signal` from a buffered value, taken over; its tag may also be the variant's index.
// Errors carry no position.
Result<engine::Signal> deserialize_signal(Value&& value);
// The whole text as one `Signal`, only whitespace after it.
Result<engine::Signal> parse_signal(std::string_view text);

// Appends the object of `signal` to out; cannot fail.
void serialize_signal(const engine::Signal& signal, std::string& out);

}  // namespace tamber::host_json
