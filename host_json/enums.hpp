#pragma once

// The choices among named values that travel in the host's JSON: each is read by the one rule
// for choices (a JSON string naming the value, or an object with that name as its single key
// and null or {} as its value) and written as its name.

#include <array>
#include <string_view>

#include "engine/command.hpp"
#include "engine/signal.hpp"
#include "host_json/reader.hpp"

namespace tamber::host_json {

// Names by index, as the host's JSON spells them.
inline constexpr std::array<std::string_view, 3> kTypingStateNames{"active", "paused", "done"};
inline constexpr std::array<std::string_view, 2> kVoiceRoleNames{"publisher", "viewer"};

// The state of a set_typing command, from its buffered value. Errors carry no position.
Result<engine::TypingState> deserialize_typing_state(Value&& value);
// A `VoiceRole` from a buffered value ("publisher" or "viewer"). Errors carry no position.
Result<engine::VoiceRole> deserialize_role(Value&& value);

}  // namespace tamber::host_json
