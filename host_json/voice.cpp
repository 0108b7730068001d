/*
 * Reads the records that voice frames carry from buffered values through read_record, with each
 * field given by the shared rule of its type. It also writes members of a `Signal` object. Each
 * serialize_* function opens one key through the ObjectWriter and writes its value there, null
 * when the optional is empty. Enumerations are written by name, from tables indexed by the
 * enumerator's value.
 */
#include "host_json/voice.hpp"

#include "host_json/fields.hpp"
#include "host_json/tagged_union.hpp"

namespace tamber::host_json {
namespace {

template <typename E, std::size_t N>
void write_named(std::string& out, E value, const std::array<std::string_view, N>& names) {
    // The enumerator's underlying value is the index into `names`, so a table's order must follow
    // its enumeration's values.
    write_string(out, names[static_cast<std::size_t>(value)]);
}

template <typename E, std::size_t N>
void write_optional_named(std::string& out, std::optional<E> value,
                          const std::array<std::string_view, N>& names) {
    if (value)
        write_named(out, *value, names);
    else
        write_null(out);
}

// Reached only through deserialize_track_hints below, one element at a time.
Result<engine::TrackHint> deserialize_track_hint(Value&& value) {
    using engine::TrackHint;
    // The field order is also the array form's order: ["m1","alice"] gives mid "m1" and member
    // "alice". "TrackHint" is the name that error texts use.
    return read_record<TrackHint>(std::move(value), "TrackHint", field("mid", &TrackHint::mid),
                                  field("member", &TrackHint::member));
}

}  // namespace

Result<std::vector<engine::TrackHint>> deserialize_track_hints(Value&& value) {
    // The list rule is given deserialize_track_hint as its element reader.
    return read_list<&deserialize_track_hint>(std::move(value));
}

Result<engine::TurnCredentials> deserialize_turn_credentials(Value&& value) {
    using engine::TurnCredentials;
    // In the array form the places are urls, username and password, in that order.
    return read_record<TurnCredentials>(std::move(value), "TurnCredentials",
                                        field("urls", &TurnCredentials::urls),
                                        field("username", &TurnCredentials::username),
                                        field("password", &TurnCredentials::password));
}

Result<engine::ChunkMeta> deserialize_chunk_meta(Value&& value) {
    using engine::ChunkMeta;
    // seq and total are read by the shared rule of their member types.
    return read_record<ChunkMeta>(std::move(value), "ChunkMeta", field("id", &ChunkMeta::id),
                                  field("seq", &ChunkMeta::seq), field("total", &ChunkMeta::total));
}

void serialize_role(ObjectWriter& object, std::optional<engine::VoiceRole> role) {
    write_optional_named(object.key("role"), role, kVoiceRoleNames);
}

void serialize_mode(ObjectWriter& object, std::optional<engine::VoiceMode> mode) {
    write_optional_named(object.key("mode"), mode, kVoiceModeNames);
}

// Not optional: a toggle frame always carries a named state, never null.
void serialize_toggle(ObjectWriter& object, engine::Toggle state) {
    write_named(object.key("state"), state, kToggleNames);
}

void serialize_presence_state(ObjectWriter& object, engine::PresenceState state) {
    write_named(object.key("state"), state, kPresenceStateNames);
}

void serialize_presence_kind(ObjectWriter& object, std::optional<engine::PresenceKind> kind) {
    write_optional_named(object.key("kind"), kind, kPresenceKindNames);
}

void serialize_streamers(ObjectWriter& object,
                         const std::optional<std::vector<std::string>>& streamers) {
    // `key` writes the member's key and gives the buffer its value goes to; that buffer is taken
    // once so that either the list or null is written there.
    std::string& out = object.key("streamers");
    if (streamers)
        write_string_list(out, *streamers);
    else
        write_null(out);
}

void serialize_tracks(ObjectWriter& object,
                      const std::optional<std::vector<engine::TrackHint>>& tracks) {
    std::string& out = object.key("tracks");
    // write_null returns nothing, so this returns early with null as the whole value.
    if (!tracks) return write_null(out);
    out.push_back('[');
    for (std::size_t i = 0; i < tracks->size(); ++i) {
        // The array is written by hand, so the commas between hints are too; each hint is closed
        // before the next comma so its brace comes first.
        if (i != 0) out.push_back(',');
        ObjectWriter hint(out);
        // The same keys, in the same order, that deserialize_track_hint reads.
        write_string(hint.key("mid"), (*tracks)[i].mid);
        write_string(hint.key("member"), (*tracks)[i].member);
        hint.close();
    }
    out.push_back(']');
}

void serialize_turn(ObjectWriter& object, const std::optional<engine::TurnCredentials>& turn) {
    std::string& out = object.key("turn");
    if (!turn) return write_null(out);
    // The nested writer appends into the same buffer, right after the "turn" key.
    ObjectWriter record(out);
    write_string_list(record.key("urls"), turn->urls);
    write_string(record.key("username"), turn->username);
    write_string(record.key("password"), turn->password);
    record.close();
}

void serialize_chunk(ObjectWriter& object, const std::optional<engine::ChunkMeta>& chunk) {
    std::string& out = object.key("chunk");
    if (!chunk) return write_null(out);
    ObjectWriter record(out);
    write_string(record.key("id"), chunk->id);
    // seq and total are written as unsigned integers, the class that the u64 rule reads back.
    write_u64(record.key("seq"), chunk->seq);
    write_u64(record.key("total"), chunk->total);
    record.close();
}

}  // namespace tamber::host_json
