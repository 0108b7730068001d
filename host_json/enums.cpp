/*
 * Turns a buffered Value into one of the engine's enumerations. read_choice matches the value
 * against a names table and returns the index found, which read_enum casts to the enum. Each names
 * table must list its names in the same order as the enumerators, counted from zero.
 */
#include "host_json/enums.hpp"

#include <utility>

#include "host_json/fields.hpp"

namespace tamber::host_json {
namespace {

// The value is only inspected, never moved from, although the public readers take it by rvalue
// reference.
template <typename E, std::size_t N>
Result<E> read_enum(const Value& value, const std::array<std::string_view, N>& names) {
    auto index = read_choice(value, names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
}

}  // namespace

Result<engine::TypingState> deserialize_typing_state(Value&& value) {
    return read_enum<engine::TypingState>(value, kTypingStateNames);
}

Result<engine::VoiceRole> deserialize_role(Value&& value) {
    return read_enum<engine::VoiceRole>(value, kVoiceRoleNames);
}

Result<engine::VoiceMode> deserialize_mode(Value&& value) {
    return read_enum<engine::VoiceMode>(value, kVoiceModeNames);
}

Result<engine::PresenceState> deserialize_presence_state(Value&& value) {
    return read_enum<engine::PresenceState>(value, kPresenceStateNames);
}

Result<engine::PresenceKind> deserialize_presence_kind(Value&& value) {
    return read_enum<engine::PresenceKind>(value, kPresenceKindNames);
}

Result<engine::Toggle> deserialize_toggle(Value&& value) {
    return read_enum<engine::Toggle>(value, kToggleNames);
}

}  // namespace tamber::host_json
