#pragma once

// The records that voice-signalling frames carry in the host's JSON, their readers (from
// buffered values, inside a `Signal`), and the member writers of the records and of the
// enumerations (read in enums.hpp) that the `Signal` writer uses. The host's names of some
// values differ from the frames' IRC wire texts: the host says "publisher" and "publish"
// where the wire says "streamer" and "voice", and "deaf_on" where the wire says "deaf-on".
// Only the host's names are read and written here.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/signal.hpp"
#include "host_json/enums.hpp"
#include "host_json/reader.hpp"
#include "host_json/writer.hpp"

namespace tamber::host_json {

// The records, from a buffered value that is not null: the object form by key or the array
// form by place, every field required. Errors carry no position.
Result<std::vector<engine::TrackHint>> deserialize_track_hints(Value&& value);
Result<engine::TurnCredentials> deserialize_turn_credentials(Value&& value);
Result<engine::ChunkMeta> deserialize_chunk_meta(Value&& value);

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
