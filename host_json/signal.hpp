#pragma once

// The voice-signalling frame `Signal` in the host's JSON: a union tagged by "type" with 19
// variants, from {"type":"join","channel":C} to {"type":"error","error":E}, or the array form
// with the tag first and every field in declaration order (["join",C]). It is read straight
// from the text (send_voice_signal) or from the buffered value of a command's "signal"
// member, and written inside the voice event. Both paths read the variant's fields alike; on
// the buffered path the tag may also be the variant's index (0 to 18).

#include <array>
#include <string>
#include <string_view>

#include "engine/signal.hpp"
#include "host_json/reader.hpp"

namespace tamber::host_json {

// The JSON names of the variants, by index.
inline constexpr std::array<std::string_view, 19> kSignalNames{
    "join",  "leave",   "joined", "offer", "answer", "ice",      "presence",
    "mic",   "video",   "screen", "hand",  "deaf",   "speaking", "silent",
    "react", "promote", "demote", "role",  "error"};

// One `Signal` straight from the text at the reader (whitespace skipped); the tag must be a
// JSON string. Errors of the envelope and of the syntax carry their position; errors of the
// fields carry none. Does not look at what follows.
Result<engine::Signal> deserialize_signal(Reader& reader);
// One `Signal` from a buffered value, taken over; its tag may also be the variant's index.
// Errors carry no position.
Result<engine::Signal> deserialize_signal(Value&& value);
// The whole text as one `Signal`, only whitespace after it ("trailing characters" else, once
// the Signal itself has been read).
Result<engine::Signal> deserialize_signal_json(std::string_view text);

// Appends the object of `signal` to out: "type" first, then every field in declaration
// order, an absent optional field as null. Cannot fail.
void serialize_signal(const engine::Signal& signal, std::string& out);

}  // namespace tamber::host_json
