#pragma once

// The enumerations and records that voice-signalling frames carry in the host's JSON, their
// readers (from buffered values, inside a `Signal`) and the member writers that the `Signal`
// writer uses. The host's names of some values differ from the frames' IRC wire texts: the
// host says "publisher" and "publish" where the wire says "streamer" and "voice", and
// "deaf_on" where the wire says "deaf-on". Only the host's names are read and written here.

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/signal.hpp"
#include "host_json/enums.hpp"
#include "host_json/reader.hpp"
#include "host_json/writer.hpp"

namespace tamber::host_json {

// Names by index, as the host's JSON spells them (`VoiceRole` and `TypingState` are in
// enums.hpp).
inline constexpr std::array<std::string_view, 2> kVoiceModeNames{"publish", "stream"};
inline constexpr std::array<std::string_view, 8> kPresenceStateNames{
    "joined", "left", "on", "off", "speaking", "silent", "deaf_on", "deaf_off"};
inline constexpr std::array<std::string_view, 4> kPresenceKindNames{"mic", "video", "screen",
                                                                    "hand"};
inline constexpr std::array<std::string_view, 2> kToggleNames{"on", "off"};

// Each reads one value from a buffered value by the rule for named choices (a string, or an
// object with the name as its single key and null or {} as its value). Errors carry no
// position.
Result<engine::VoiceMode> deserialize_mode(Value&& value);
Result<engine::PresenceState> deserialize_presence_state(Value&& value);
Result<engine::PresenceKind> deserialize_presence_kind(Value&& value);
Result<engine::Toggle> deserialize_toggle(Value&& value);

// The records, from a buffered value that is not null: the object form by key or the array
// form by place, every field required. Errors carry no position.
Result<std::vector<engine::TrackHint>> deserialize_track_hints(Value&& value);
Result<engine::TurnCredentials> deserialize_turn_credentials(Value&& value);
Result<engine::ChunkMeta> deserialize_chunk_meta(Value&& value);

// The value rule `Read` of an optional field: null is none, anything else is read by `Read`.
template <auto Read>
auto read_optional(Value&& value)
    -> Result<std::optional<typename decltype(Read(std::declval<Value&&>()))::value_type>> {
    using T = typename decltype(Read(std::declval<Value&&>()))::value_type;
    if (value.is_null()) return std::optional<T>();
    auto read = Read(std::move(value));
    if (!read) return std::unexpected(std::move(read.error()));
    return std::optional<T>(std::move(*read));
}

// Member writers: each appends one member to the object being written, its value or null.
void serialize_role(ObjectWriter& object, std::optional<engine::VoiceRole> role);
void serialize_mode(ObjectWriter& object, std::optional<engine::VoiceMode> mode);
void serialize_toggle(ObjectWriter& object, engine::Toggle state);
// "state" and "kind" of a presence frame.
void serialize_presence_state(ObjectWriter& object, engine::PresenceState state);
void serialize_presence_kind(ObjectWriter& object, std::optional<engine::PresenceKind> kind);
void serialize_streamers(ObjectWriter& object,
                         const std::optional<std::vector<std::string>>& streamers);
void serialize_tracks(ObjectWriter& object,
                      const std::optional<std::vector<engine::TrackHint>>& tracks);
void serialize_turn(ObjectWriter& object, const std::optional<engine::TurnCredentials>& turn);
void serialize_chunk(ObjectWriter& object, const std::optional<engine::ChunkMeta>& chunk);

}  // namespace tamber::host_json
