/*
 * Reads and writes engine::Signal as a JSON object tagged by its "type" member; the buffered path
 * also accepts an array whose first element is the tag. deserialize_signal(Reader&) splits off the
 * tag while streaming, through read_union. The Value overload does this in split_buffered_signal.
 * Both then index kSignalVariantReaders by the variant index, and that reader reads the rest with
 * the variant's tuple from kVariantFields. serialize_signal writes "type" first and lets
 * SignalWriter add the variant's fields. kVariantFields, kSignalNames and SignalWriter must each
 * follow the alternatives of Signal in the same order.
 */
#include "host_json/signal.hpp"

#include <iterator>
#include <tuple>
#include <utility>

#include "host_json/enums.hpp"
#include "host_json/fields.hpp"
#include "host_json/tagged_union.hpp"
#include "host_json/voice.hpp"
#include "host_json/writer.hpp"

namespace tamber::host_json {
namespace {

namespace s = engine::signal;
using engine::Signal;

// The tag key and the names table drive both read paths. The last string is the expected kind
// named when a buffered Signal is neither an object nor an array.
constexpr UnionForm kSignalForm{"type", kSignalNames, "Signal", "internally tagged enum Signal"};

// The fields of each variant, by index, in declaration order.
constexpr auto kVariantFields = std::tuple{
    std::tuple{field("channel", &s::Join::channel)},
    std::tuple{field("channel", &s::Leave::channel)},
    std::tuple{field("members", &s::Joined::members),
               field("mode", &s::Joined::mode, &read_optional<&deserialize_mode>),
               field("role", &s::Joined::role, &read_optional<&deserialize_role>),
               field("streamers", &s::Joined::streamers, &read_optional<&read_text_list>),
               field("turn", &s::Joined::turn, &read_optional<&deserialize_turn_credentials>),
               field("tracks", &s::Joined::tracks, &read_optional<&deserialize_track_hints>)},
    std::tuple{field("sdp", &s::Offer::sdp),
               field("tracks", &s::Offer::tracks, &read_optional<&deserialize_track_hints>),
               field("chunk", &s::Offer::chunk, &read_optional<&deserialize_chunk_meta>)},
    std::tuple{field("sdp", &s::Answer::sdp),
               field("chunk", &s::Answer::chunk, &read_optional<&deserialize_chunk_meta>)},
    std::tuple{field("cand", &s::Ice::cand), field("mid", &s::Ice::mid),
               field("mlineidx", &s::Ice::mlineidx, &read_optional<&read_u32>)},
    std::tuple{field("member", &s::Presence::member),
               field("state", &s::Presence::state, &deserialize_presence_state),
               field("kind", &s::Presence::kind, &read_optional<&deserialize_presence_kind>),
               field("role", &s::Presence::role, &read_optional<&deserialize_role>)},
    std::tuple{field("state", &s::Mic::state, &deserialize_toggle)},
    std::tuple{field("state", &s::Video::state, &deserialize_toggle)},
    std::tuple{field("state", &s::Screen::state, &deserialize_toggle)},
    std::tuple{field("state", &s::Hand::state, &deserialize_toggle)},
    std::tuple{field("state", &s::Deaf::state, &deserialize_toggle)},
    std::tuple{},
    std::tuple{},
    std::tuple{field("member", &s::React::member), field("emoji", &s::React::emoji)},
    std::tuple{field("target", &s::Promote::target)},
    std::tuple{field("target", &s::Demote::target)},
    std::tuple{field("member", &s::Role::member), field("role", &s::Role::role, &deserialize_role)},
    std::tuple{field("error", &s::Error::error)},
};

// Only the counts are checked; the order must be kept by hand. A tuple out of place would read one
// variant with another's fields.
static_assert(std::tuple_size_v<decltype(kVariantFields)> == std::variant_size_v<Signal>);
static_assert(kSignalNames.size() == std::variant_size_v<Signal>);

// Reads variant I from the rest of the Signal (what followed or surrounded its tag).
template <std::size_t I>
Result<Signal> read_signal_variant(UnionBody&& rest) {
    // Instantiated once per index, so each reader builds exactly its alternative of Signal.
    return read_union_variant<Signal, I>(std::move(rest), kSignalForm, std::get<I>(kVariantFields));
}

// The template lambda, called at once, expands the index sequence into one pointer per
// alternative. This lets a run-time index select a compile-time instantiation. The array is
// indexed without a bounds check, so the index must come from a tag reader that keeps it in range.
constexpr auto kSignalVariantReaders = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Result<Signal> (*)(UnionBody &&), sizeof...(I)>{&read_signal_variant<I>...};
}
(std::make_index_sequence<std::variant_size_v<Signal>>{});

// The tag on the buffered path: a variant's name, or its index as a non-negative integer.
Result<std::size_t> deserialize_signal_tag(const Value& tag) {
    // Names must match exactly, with a linear search over the table. Errors here are bare and
    // carry no position.
    if (const std::string* name = tag.string()) {
        for (std::size_t i = 0; i < kSignalNames.size(); ++i)
            if (kSignalNames[i] == *name) return i;
        return std::unexpected(JsonError::bare(unknown_variant(*name, kSignalNames)));
    }
    // Only uint64 serves as an index, and the reader stores only non-negative integers that way.
    // Negative integers, fractions, exponents and booleans fall through to the type error. 3
    // selects variant 3; 19 fails as out of range.
    if (const auto* index = std::get_if<std::uint64_t>(&tag.data)) {
        if (*index < kSignalNames.size()) return static_cast<std::size_t>(*index);
        return std::unexpected(
            JsonError::bare(invalid_value(found_text(tag), "variant index 0 <= i < 19")));
    }
    return std::unexpected(JsonError::bare(invalid_type(found_text(tag), "variant identifier")));
}

// The tag phase on a buffered value: the tag taken out, the rest kept in order.
Result<TaggedUnion> split_buffered_signal(Value&& value) {
    TaggedUnion tagged;
    if (Value::Object* members = value.object()) {
        bool has_tag = false;
        // The tag may appear anywhere among the members. All others are moved into the body in
        // their original order, and a second "type" fails as a duplicate.
        for (Member& member : *members) {
            if (member.key != kSignalForm.tag_key) {
                tagged.body.members.push_back(std::move(member));
                continue;
            }
            if (has_tag) return std::unexpected(JsonError::bare(duplicate_field(member.key)));
            auto variant = deserialize_signal_tag(member.value);
            if (!variant) return std::unexpected(std::move(variant.error()));
            tagged.variant = *variant;
            has_tag = true;
        }
        if (!has_tag) return std::unexpected(JsonError::bare(missing_field(kSignalForm.tag_key)));
        return tagged;
    }
    // In the array form the first element is the tag and the remaining elements are the fields, in
    // order.
    if (Value::Array* elements = value.array()) {
        if (elements->empty())
            return std::unexpected(JsonError::bare(missing_field(kSignalForm.tag_key)));
        auto variant = deserialize_signal_tag(elements->front());
        if (!variant) return std::unexpected(std::move(variant.error()));
        tagged.variant = *variant;
        tagged.body.array_form = true;
        tagged.body.elements.assign(std::make_move_iterator(elements->begin() + 1),
                                    std::make_move_iterator(elements->end()));
        return tagged;
    }
    return std::unexpected(JsonError::bare(invalid_type(found_text(value), kSignalForm.expected)));
}

// Writes each variant's fields after its "type" member.
struct SignalWriter {
    // A reference into the caller's open object; SignalWriter lives only for one visit.
    ObjectWriter& o;

    void operator()(const s::Join& v) const { write_string(o.key("channel"), v.channel); }
    void operator()(const s::Leave& v) const { write_string(o.key("channel"), v.channel); }
    void operator()(const s::Joined& v) const {
        write_string_list(o.key("members"), v.members);
        // These helpers receive the whole object rather than a key slot, so they write their
        // member themselves.
        serialize_mode(o, v.mode);
        serialize_role(o, v.role);
        serialize_streamers(o, v.streamers);
        serialize_turn(o, v.turn);
        serialize_tracks(o, v.tracks);
    }
    void operator()(const s::Offer& v) const {
        write_string(o.key("sdp"), v.sdp);
        serialize_tracks(o, v.tracks);
        serialize_chunk(o, v.chunk);
    }
    void operator()(const s::Answer& v) const {
        write_string(o.key("sdp"), v.sdp);
        serialize_chunk(o, v.chunk);
    }
    void operator()(const s::Ice& v) const {
        write_string(o.key("cand"), v.cand);
        write_optional_string(o.key("mid"), v.mid);
        // An absent mlineidx is written as null, so the record keeps every key.
        std::string& out = o.key("mlineidx");
        if (v.mlineidx)
            write_u64(out, *v.mlineidx);
        else
            write_null(out);
    }
    void operator()(const s::Presence& v) const {
        write_string(o.key("member"), v.member);
        serialize_presence_state(o, v.state);
        serialize_presence_kind(o, v.kind);
        serialize_role(o, v.role);
    }
    void operator()(const s::Mic& v) const { serialize_toggle(o, v.state); }
    void operator()(const s::Video& v) const { serialize_toggle(o, v.state); }
    void operator()(const s::Screen& v) const { serialize_toggle(o, v.state); }
    void operator()(const s::Hand& v) const { serialize_toggle(o, v.state); }
    void operator()(const s::Deaf& v) const { serialize_toggle(o, v.state); }
    // Variants without fields write only their "type" member.
    void operator()(const s::Speaking&) const {}
    void operator()(const s::Silent&) const {}
    void operator()(const s::React& v) const {
        write_optional_string(o.key("member"), v.member);
        write_string(o.key("emoji"), v.emoji);
    }
    void operator()(const s::Promote& v) const { write_string(o.key("target"), v.target); }
    void operator()(const s::Demote& v) const { write_string(o.key("target"), v.target); }
    void operator()(const s::Role& v) const {
        write_string(o.key("member"), v.member);
        serialize_role(o, v.role);
    }
    void operator()(const s::Error& v) const { write_optional_string(o.key("error"), v.error); }
};

}  // namespace

Result<Signal> deserialize_signal(Reader& reader) {
    auto tagged = read_union(reader, kSignalForm);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    // read_union supplies the variant index and the untagged rest, which the chosen reader
    // consumes.
    return kSignalVariantReaders[tagged->variant](std::move(tagged->body));
}

Result<Signal> deserialize_signal(Value&& value) {
    auto tagged = split_buffered_signal(std::move(value));
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    return kSignalVariantReaders[tagged->variant](std::move(tagged->body));
}

Result<Signal> deserialize_signal_json(std::string_view text) {
    // read_whole adds the check that only whitespace follows the Signal.
    return read_whole(text, [](Reader& reader) { return deserialize_signal(reader); });
}

void serialize_signal(const Signal& signal, std::string& out) {
    ObjectWriter object(out);
    // The tag is written before any field, and close ends the object after the visit.
    object.type(kSignalNames[signal.index()]);
    std::visit(SignalWriter{object}, signal);
    object.close();
}

}  // namespace tamber::host_json
