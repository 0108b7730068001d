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
inline constexpr std::array<std::string_view, 2> kVoiceModeNames{"publish", "stream"};
inline constexpr std::array<std::string_view, 8> kPresenceStateNames{
    "joined", "left", "on", "off", "speaking", "silent", "deaf_on", "deaf_off"};
inline constexpr std::array<std::string_view, 4> kPresenceKindNames{"mic", "video", "screen",
                                                                    "hand"};
inline constexpr std::array<std::string_view, 2> kToggleNames{"on", "off"};

// The state of a set_typing command, from its buffered value. Errors carry no position.
Result<engine::TypingState> deserialize_typing_state(Value&& value);
// A `VoiceRole` from a buffered value ("publisher" or "viewer"). Errors carry no position.
Result<engine::VoiceRole> deserialize_role(Value&& value);
// The other enumerations of voice-signalling frames, likewise.
Result<engine::VoiceMode> deserialize_mode(Value&& value);
Result<engine::PresenceState> deserialize_presence_state(Value&& value);
Result<engine::PresenceKind> deserialize_presence_kind(Value&& value);
Result<engine::Toggle> deserialize_toggle(Value&& value);

}  // namespace tamber::host_json
