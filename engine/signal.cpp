/*
 * Turns a `Signal` frame into its JSON wire text and back. Writing starts an object with "type"
 * taken from `signal::type_names` at the variant's index, then `std::visit` picks the `put_fields`
 * overload for the variant, which appends its entries and leaves absent optionals out. Reading
 * parses the text whole, looks the "type" text up in `type_names` and hands the object to the
 * reader at the same index of `readers`. Each text table is indexed by its enumeration's
 * underlying value, so its order must follow the enumerators.
 */
#include "engine/signal.hpp"

#include <concepts>
#include <limits>
#include <utility>

#include "protocol/json_value.hpp"

namespace tamber::engine {
namespace {

using protocol::JsonValue;
using Object = JsonValue::Object;

// Wire texts of the enumerations, by value.
constexpr std::array<std::string_view, 2> role_texts = {"streamer", "viewer"};
constexpr std::array<std::string_view, 2> mode_texts = {"voice", "stream"};
// The order follows `PresenceState`, so deaf_on, whose value is 6, reads and writes "deaf-on".
constexpr std::array<std::string_view, 8> presence_state_texts = {
    "joined", "left", "on", "off", "speaking", "silent", "deaf-on", "deaf-off"};
constexpr std::array<std::string_view, 4> presence_kind_texts = {"mic", "video", "screen", "hand"};
constexpr std::array<std::string_view, 2> toggle_texts = {"on", "off"};

// ---- Writing ----

template <typename E, std::size_t N>
JsonValue wire_enum(E value, const std::array<std::string_view, N>& texts) {
    // The enumerator's underlying value picks the text: `Toggle::off` is 1 and writes "off".
    return JsonValue::String{std::string(texts[static_cast<std::size_t>(value)])};
}

JsonValue wire_text(std::string text) {
    return JsonValue::String{std::move(text)};
}

// Widened to the signed 64-bit number a JSON value holds; every uint32 value, up to 4294967295,
// fits.
JsonValue wire_number(std::uint32_t value) {
    return JsonValue::Number{static_cast<std::int64_t>(value)};
}

JsonValue wire_string_array(const std::vector<std::string>& texts) {
    JsonValue::Array array;
    array.items.reserve(texts.size());
    for (const std::string& text : texts) array.items.push_back(wire_text(text));
    return array;
}

// An absent value adds nothing, which is how an unset optional field stays off the wire; entries
// keep the order of the calls, so each `put_fields` decides the key order.
void wire_push_field(Object& object, std::string_view key, std::optional<JsonValue> value) {
    if (value) object.entries.push_back({std::string(key), std::move(*value)});
}

// Copies each value, in the order listed, so `tracks_to_wire` gets objects with "mid" then
// "member".
JsonValue wire_object_from_pairs(
    std::initializer_list<std::pair<std::string_view, JsonValue>> pairs) {
    Object object;
    for (const auto& [key, value] : pairs) object.entries.push_back({std::string(key), value});
    return object;
}

// An empty list still gives an array, "[]", since a present optional is written even when empty.
JsonValue tracks_to_wire(const std::vector<TrackHint>& tracks) {
    JsonValue::Array array;
    for (const TrackHint& track : tracks) {
        array.items.push_back(wire_object_from_pairs(
            {{"mid", wire_text(track.mid)}, {"member", wire_text(track.member)}}));
    }
    return array;
}

// The urls are always written as an array, even one of one; `turn_from_wire` also accepts a single
// string.
JsonValue turn_to_wire(const TurnCredentials& turn) {
    return wire_object_from_pairs({{"urls", wire_string_array(turn.urls)},
                                   {"username", wire_text(turn.username)},
                                   {"password", wire_text(turn.password)}});
}

// The three keys go into the offer or answer object itself; an absent chunk writes none of them
// and a present one writes all three, matching `chunk_meta_from_wire`, which needs all three.
void chunk_to_wire(Object& object, const std::optional<ChunkMeta>& chunk) {
    if (!chunk) return;
    wire_push_field(object, "id", wire_text(chunk->id));
    wire_push_field(object, "seq", wire_number(chunk->seq));
    wire_push_field(object, "total", wire_number(chunk->total));
}

// Applies `build` to the value when there is one.
template <typename T, typename F>
std::optional<JsonValue> map_optional(const std::optional<T>& value, F build) {
    if (!value) return std::nullopt;
    return build(*value);
}

std::optional<JsonValue> optional_role(const std::optional<VoiceRole>& role) {
    return map_optional(role, [](VoiceRole r) { return wire_enum(r, role_texts); });
}

std::optional<JsonValue> optional_text(const std::optional<std::string>& text) {
    return map_optional(text, [](const std::string& t) { return wire_text(t); });
}

std::optional<JsonValue> optional_tracks(const std::optional<std::vector<TrackHint>>& tracks) {
    return map_optional(tracks, tracks_to_wire);
}

// Speaking and Silent carry a fixed "state" naming the variant, as in
// {"type":"speaking","state":"speaking"}; `read_bare` does not look at it.
void wire_state_object(Object& object, std::string_view state) {
    wire_push_field(object, "state", wire_text(std::string(state)));
}

void wire_toggle_object(Object& object, Toggle state) {
    wire_push_field(object, "state", wire_enum(state, toggle_texts));
}

void wire_channel_object(Object& object, const std::string& channel) {
    wire_push_field(object, "channel", wire_text(channel));
}

void wire_target_object(Object& object, const std::string& target) {
    wire_push_field(object, "target", wire_text(target));
}

// The entries after "type", one overload per variant or family of variants.
template <typename S>
requires std::same_as<decltype(S::channel), std::string>
void put_fields(Object& o, const S& s) {
    // Chosen for Join and Leave; the next two take Promote and Demote by "target", and Mic, Video,
    // Screen, Hand and Deaf by a `Toggle` state. Presence's state is a `PresenceState`, so no
    // template matches it and its own overload writes it.
    wire_channel_object(o, s.channel);
}
template <typename S>
requires std::same_as<decltype(S::target), std::string>
void put_fields(Object& o, const S& s) {
    wire_target_object(o, s.target);
}
template <typename S>
requires std::same_as<decltype(S::state), Toggle>
void put_fields(Object& o, const S& s) {
    wire_toggle_object(o, s.state);
}
void put_fields(Object& o, const signal::Joined& s) {
    // Only "members" is required, written even when empty; each optional that follows is written
    // only when set.
    wire_push_field(o, "members", wire_string_array(s.members));
    wire_push_field(o, "mode",
                    map_optional(s.mode, [](VoiceMode m) { return wire_enum(m, mode_texts); }));
    wire_push_field(o, "role", optional_role(s.role));
    wire_push_field(o, "streamers", map_optional(s.streamers, wire_string_array));
    wire_push_field(o, "turn", map_optional(s.turn, turn_to_wire));
    wire_push_field(o, "tracks", optional_tracks(s.tracks));
}
void put_fields(Object& o, const signal::Offer& s) {
    wire_push_field(o, "sdp", wire_text(s.sdp));
    wire_push_field(o, "tracks", optional_tracks(s.tracks));
    // Entries come out as "sdp", "tracks", then the chunk's "id", "seq" and "total".
    chunk_to_wire(o, s.chunk);
}
void put_fields(Object& o, const signal::Answer& s) {
    wire_push_field(o, "sdp", wire_text(s.sdp));
    chunk_to_wire(o, s.chunk);
}
void put_fields(Object& o, const signal::Ice& s) {
    wire_push_field(o, "cand", wire_text(s.cand));
    wire_push_field(o, "mid", optional_text(s.mid));
    // A present index of 0 is still written, as 0; only an absent one is left out.
    wire_push_field(o, "mlineidx", map_optional(s.mlineidx, wire_number));
}
void put_fields(Object& o, const signal::Presence& s) {
    wire_push_field(o, "member", wire_text(s.member));
    // The state is always written; kind and role only when set.
    wire_push_field(o, "state", wire_enum(s.state, presence_state_texts));
    wire_push_field(o, "kind", map_optional(s.kind, [](PresenceKind k) {
                        return wire_enum(k, presence_kind_texts);
                    }));
    wire_push_field(o, "role", optional_role(s.role));
}
void put_fields(Object& o, const signal::Speaking&) {
    wire_state_object(o, "speaking");
}
void put_fields(Object& o, const signal::Silent&) {
    wire_state_object(o, "silent");
}
void put_fields(Object& o, const signal::React& s) {
    // The member is left out when unset; the emoji is always written.
    wire_push_field(o, "member", optional_text(s.member));
    wire_push_field(o, "emoji", wire_text(s.emoji));
}
void put_fields(Object& o, const signal::Role& s) {
    wire_push_field(o, "member", wire_text(s.member));
    wire_push_field(o, "role", wire_enum(s.role, role_texts));
}
void put_fields(Object& o, const signal::Error& s) {
    // With no error text the object holds "type" alone.
    wire_push_field(o, "error", optional_text(s.error));
}

// ---- Reading ----
// Every lookup takes the first entry with the key (`JsonValue::get`).

const std::string* as_string(const JsonValue* value) {
    // A missing key and a value that is not a string both give null, so every reader treats a
    // wrong JSON type like an absent entry.
    if (value == nullptr) return nullptr;
    const auto* text = std::get_if<JsonValue::String>(&value->value);
    return text ? &text->value : nullptr;
}

std::optional<std::string> wire_string(const JsonValue& object, std::string_view key) {
    const std::string* text = as_string(object.get(key));
    if (text == nullptr) return std::nullopt;
    return *text;
}

std::optional<std::uint32_t> wire_u32(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.get(key);
    if (value == nullptr) return std::nullopt;
    const auto* number = std::get_if<JsonValue::Number>(&value->value);
    // Only a Number whose value lies in 0..4294967295 passes; -1 or 4294967296 gives absent, which
    // callers treat as a missing field.
    if (number == nullptr || number->value < 0 ||
        number->value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number->value);
}

template <typename E, std::size_t N>
std::optional<E> wire_enum_value(const JsonValue& object, std::string_view key,
                                 const std::array<std::string_view, N>& texts) {
    const std::string* text = as_string(object.get(key));
    if (text == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
        // The match is exact and case-sensitive, so "ON" matches nothing; the index found is cast
        // back to the enumerator with that value.
        if (*text == texts[i]) return static_cast<E>(i);
    }
    return std::nullopt;
}

// An array whose every element is a string.
std::optional<std::vector<std::string>> wire_string_list(const JsonValue* value) {
    if (value == nullptr) return std::nullopt;
    const auto* array = std::get_if<JsonValue::Array>(&value->value);
    if (array == nullptr) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(array->items.size());
    for (const JsonValue& item : array->items) {
        const std::string* text = as_string(&item);
        // One non-string element voids the whole list; an empty array still gives an empty,
        // present list.
        if (text == nullptr) return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

bool is_nonempty_object(const JsonValue& value) {
    const auto* object = std::get_if<Object>(&value.value);
    // An empty object "{}" fails too, so a frame, a track or a "turn" written as {} counts as
    // unreadable.
    return object != nullptr && !object->entries.empty();
}

std::optional<TrackHint> track_hint_from_wire(const JsonValue& value) {
    if (!is_nonempty_object(value)) return std::nullopt;
    auto mid = wire_string(value, "mid");
    auto member = wire_string(value, "member");
    // Both keys must be strings; any other keys are ignored.
    if (!mid || !member) return std::nullopt;
    return TrackHint{std::move(*mid), std::move(*member)};
}

// One bad element voids the whole list.
std::optional<std::vector<TrackHint>> tracks_from_wire(const JsonValue& object) {
    const JsonValue* value = object.get("tracks");
    if (value == nullptr) return std::nullopt;
    const auto* array = std::get_if<JsonValue::Array>(&value->value);
    if (array == nullptr) return std::nullopt;
    std::vector<TrackHint> tracks;
    tracks.reserve(array->items.size());
    for (const JsonValue& item : array->items) {
        auto track = track_hint_from_wire(item);
        // For example [{"mid":"0","member":"a"},5] gives no tracks at all rather than one.
        if (!track) return std::nullopt;
        tracks.push_back(std::move(*track));
    }
    return tracks;
}

// "urls" may also be one string, taken as a list of one.
std::optional<TurnCredentials> turn_from_wire(const JsonValue& object) {
    const JsonValue* turn = object.get("turn");
    if (turn == nullptr || !is_nonempty_object(*turn)) return std::nullopt;
    const JsonValue* urls_value = turn->get("urls");
    std::optional<std::vector<std::string>> urls;
    // A string value becomes a one-element list; otherwise the value must be an array of strings,
    // and a missing "urls" makes the whole turn absent.
    if (const std::string* single = as_string(urls_value)) {
        urls = std::vector<std::string>{*single};
    } else {
        urls = wire_string_list(urls_value);
    }
    auto username = wire_string(*turn, "username");
    auto password = wire_string(*turn, "password");
    if (!urls || !username || !password) return std::nullopt;
    return TurnCredentials{std::move(*urls), std::move(*username), std::move(*password)};
}

// Read from the offer or answer object itself; any bad part leaves the chunk absent.
std::optional<ChunkMeta> chunk_meta_from_wire(const JsonValue& object) {
    auto id = wire_string(object, "id");
    const auto seq = wire_u32(object, "seq");
    const auto total = wire_u32(object, "total");
    // The values are kept as read; a bad or missing one drops the chunk but not the frame that
    // holds it.
    if (!id || !seq || !total) return std::nullopt;
    return ChunkMeta{std::move(*id), *seq, *total};
}

std::optional<Toggle> toggle_from_wire(const JsonValue& object) {
    return wire_enum_value<Toggle>(object, "state", toggle_texts);
}

std::optional<std::string> wire_error_text(const JsonValue& object) {
    return wire_string(object, "error");
}

using Reader = std::optional<Signal> (*)(const JsonValue&);

template <typename S>
std::optional<Signal> read_channel(const JsonValue& o) {
    // Used for Join and Leave: a missing or non-string "channel" makes the frame unreadable.
    auto channel = wire_string(o, "channel");
    if (!channel) return std::nullopt;
    return S{std::move(*channel)};
}

template <typename S>
std::optional<Signal> read_target(const JsonValue& o) {
    auto target = wire_string(o, "target");
    if (!target) return std::nullopt;
    return S{std::move(*target)};
}

template <typename S>
std::optional<Signal> read_toggle(const JsonValue& o) {
    // The state must read "on" or "off"; anything else voids the Mic, Video, Screen, Hand or Deaf
    // frame.
    const auto state = toggle_from_wire(o);
    if (!state) return std::nullopt;
    return S{*state};
}

template <typename S>
std::optional<Signal> read_bare(const JsonValue&) {
    // Every key but "type" is ignored, so any object with the right type reads as Speaking or
    // Silent.
    return S{};
}

std::optional<Signal> signal_joined_from_wire(const JsonValue& o) {
    auto members = wire_string_list(o.get("members"));
    // Only "members" is required; mode, role, streamers, turn and tracks each fall to absent on
    // their own when missing or unreadable.
    if (!members) return std::nullopt;
    return signal::Joined{std::move(*members),
                          wire_enum_value<VoiceMode>(o, "mode", mode_texts),
                          wire_enum_value<VoiceRole>(o, "role", role_texts),
                          wire_string_list(o.get("streamers")),
                          turn_from_wire(o),
                          tracks_from_wire(o)};
}

std::optional<Signal> signal_offer_from_wire(const JsonValue& o) {
    auto sdp = wire_string(o, "sdp");
    if (!sdp) return std::nullopt;
    // The chunk is read from the offer object itself, where `chunk_to_wire` flattened it.
    return signal::Offer{std::move(*sdp), tracks_from_wire(o), chunk_meta_from_wire(o)};
}

std::optional<Signal> signal_answer_from_wire(const JsonValue& o) {
    auto sdp = wire_string(o, "sdp");
    if (!sdp) return std::nullopt;
    return signal::Answer{std::move(*sdp), chunk_meta_from_wire(o)};
}

std::optional<Signal> signal_ice_from_wire(const JsonValue& o) {
    auto cand = wire_string(o, "cand");
    if (!cand) return std::nullopt;
    // An "mlineidx" outside the 32-bit unsigned range is read as absent, like a missing one.
    return signal::Ice{std::move(*cand), wire_string(o, "mid"), wire_u32(o, "mlineidx")};
}

std::optional<Signal> signal_presence_from_wire(const JsonValue& o) {
    auto member = wire_string(o, "member");
    const auto state = wire_enum_value<PresenceState>(o, "state", presence_state_texts);
    // Member and state are required; kind and role are optional and become absent when unknown.
    if (!member || !state) return std::nullopt;
    return signal::Presence{std::move(*member), *state,
                            wire_enum_value<PresenceKind>(o, "kind", presence_kind_texts),
                            wire_enum_value<VoiceRole>(o, "role", role_texts)};
}

std::optional<Signal> signal_react_from_wire(const JsonValue& o) {
    auto emoji = wire_string(o, "emoji");
    if (!emoji) return std::nullopt;
    // The emoji is required; the member is optional.
    return signal::React{wire_string(o, "member"), std::move(*emoji)};
}

std::optional<Signal> signal_role_from_wire(const JsonValue& o) {
    auto member = wire_string(o, "member");
    const auto role = wire_enum_value<VoiceRole>(o, "role", role_texts);
    // Both are required, and the role must read "streamer" or "viewer".
    if (!member || !role) return std::nullopt;
    return signal::Role{std::move(*member), *role};
}

std::optional<Signal> signal_error_from_wire(const JsonValue& o) {
    // Never fails: an object of type "error" with no readable "error" text gives an Error with the
    // text absent.
    return signal::Error{wire_error_text(o)};
}

// The reader of each variant, by variant index (the order of `signal::type_names`).
constexpr std::array<Reader, std::variant_size_v<Signal>> readers = {
    read_channel<signal::Join>,   read_channel<signal::Leave>, signal_joined_from_wire,
    signal_offer_from_wire,       signal_answer_from_wire,     signal_ice_from_wire,
    signal_presence_from_wire,    read_toggle<signal::Mic>,    read_toggle<signal::Video>,
    read_toggle<signal::Screen>,  read_toggle<signal::Hand>,   read_toggle<signal::Deaf>,
    read_bare<signal::Speaking>,  read_bare<signal::Silent>,   signal_react_from_wire,
    read_target<signal::Promote>, read_target<signal::Demote>, signal_role_from_wire,
    signal_error_from_wire,
};

}  // namespace

std::string signal::to_wire_json(const Signal& frame) {
    Object object;
    // The variant's index picks its "type" text, so `type_names` must list the names in the
    // variant's order; Mic with state on writes {"type":"mic","state":"on"}.
    wire_push_field(object, "type", wire_text(std::string(type_names[frame.index()])));
    std::visit([&](const auto& variant) { put_fields(object, variant); }, frame);
    std::string out;
    JsonValue(std::move(object)).write(out);
    return out;
}

std::optional<Signal> signal::from_wire_json(std::string_view text) {
    const auto value = JsonValue::parse_whole(text);
    // Text that does not parse as one JSON value, or parses to anything but a non-empty object,
    // gives no frame.
    if (!value || !is_nonempty_object(*value)) return std::nullopt;
    const std::string* type = as_string(value->get("type"));
    if (type == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < type_names.size(); ++i) {
        // The name's index in `type_names` is also its reader's index in `readers`, so the two
        // tables and the variant must keep the same order; an unknown type gives no frame.
        if (*type == type_names[i]) return readers[i](*value);
    }
    return std::nullopt;
}

}  // namespace tamber::engine
