#pragma once

// Tagged unions in the host's JSON, read in two phases. The envelope is read straight from
// the text: an object whose tag member may stand anywhere, or an array whose first element is
// the tag; every other member or element is buffered whole. Then the variant's fields are read
// from what was buffered, by the record form (object) or the array form (array); errors of
// that phase carry no position.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "host_json/fields.hpp"
#include "host_json/reader.hpp"

namespace tamber::host_json {

// What a union's envelope held besides its tag.
struct UnionBody {
    bool array_form = false;
    Value::Object members;  // object form, in document order, repeated keys kept
    Value::Array elements;  // array form: the elements after the tag
};

struct TaggedUnion {
    std::size_t variant = 0;
    UnionBody body;
};

// How one union is spelled: its tag key, its variant names in index order, and the two names
// its error texts use ("Command", "internally tagged enum Command").
struct UnionForm {
    std::string_view tag_key;
    std::span<const std::string_view> names;
    std::string_view name;
    std::string_view expected;
};

// The tag read straight from the text: a JSON string naming one of `names`. Returns its index.
// Errors: "invalid type: {found}, expected variant identifier" for any other value, "unknown
// variant `{name}`, expected {names}" just after the string's closing quote.
Result<std::size_t> read_tag(Reader& reader, std::span<const std::string_view> names);

// The envelope of `form`, straight from the text at the reader (whitespace skipped); every
// error carries its position. The reader is left just after the union's closing bracket.
Result<TaggedUnion> read_union(Reader& reader, const UnionForm& form);

// One field of a record variant `V`: its key, where it goes, and its value rule. A field
// whose type is a std::optional is optional; every other field is required.
template <typename V, typename T>
struct Field {
    std::string_view key;
    T V::*member;
    Result<T> (*read)(Value&&);
};

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// The value rule of the field types that every form shares; other types name their own.
template <typename T>
struct SharedRule;
template <>
struct SharedRule<std::string> {
    static constexpr auto read = &read_text;
};
template <>
struct SharedRule<std::optional<std::string>> {
    static constexpr auto read = &read_optional_text;
};
template <>
struct SharedRule<std::vector<std::string>> {
    static constexpr auto read = &read_text_list;
};
template <>
struct SharedRule<std::uint16_t> {
    static constexpr auto read = &read_u16;
};
template <>
struct SharedRule<std::uint32_t> {
    static constexpr auto read = &read_u32;
};
template <>
struct SharedRule<std::uint64_t> {
    static constexpr auto read = &read_u64;
};

// A field read by its own rule.
template <typename V, typename T>
constexpr Field<V, T> field(std::string_view key, T V::*member, Result<T> (*read)(Value&&)) {
    return Field<V, T>{key, member, read};
}
// A field of a shared type, read by that type's rule.
template <typename V, typename T>
constexpr Field<V, T> field(std::string_view key, T V::*member) {
    return Field<V, T>{key, member, SharedRule<T>::read};
}

namespace detail {

template <typename V, typename T>
Result<void> read_into(V& out, const Field<V, T>& field, Value&& value) {
    auto read = field.read(std::move(value));
    if (!read) return std::unexpected(std::move(read.error()));
    out.*field.member = std::move(*read);
    return {};
}

}  // namespace detail

namespace detail {

// The record-form and array-form rules over buffered members or elements; `length_text(n)`
// names the array form that lacks an element.
template <typename V, typename LengthText, typename... T>
Result<V> read_fields(bool array_form, Value::Object& members, Value::Array& elements,
                      LengthText&& length_text, const Field<V, T>&... fields) {
    constexpr std::size_t n = sizeof...(T);
    const std::array<std::string_view, n> keys{fields.key...};
    constexpr std::array<bool, n> required{!kIsOptional<T>...};
    V out{};
    auto read_field = [&](std::size_t i, Value&& value) -> Result<void> {
        Result<void> result;
        std::size_t k = 0;
        ((k++ == i ? (void)(result = read_into(out, fields, std::move(value))) : void()), ...);
        return result;
    };

    if (array_form) {
        std::size_t count = elements.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i >= count)
                return std::unexpected(JsonError::bare(invalid_length(i, length_text(n))));
            if (auto read = read_field(i, std::move(elements[i])); !read)
                return std::unexpected(std::move(read.error()));
        }
        if (count > n)
            return std::unexpected(JsonError::bare(invalid_length(count, elements_in_sequence(n))));
        return out;
    }

    std::array<bool, n> seen{};
    for (Member& member : members) {
        std::size_t i = 0;
        while (i < n && keys[i] != member.key) ++i;
        if (i == n) continue;
        if (seen[i]) return std::unexpected(JsonError::bare(duplicate_field(member.key)));
        seen[i] = true;
        if (auto read = read_field(i, std::move(member.value)); !read)
            return std::unexpected(std::move(read.error()));
    }
    for (std::size_t i = 0; i < n; ++i)
        if (required[i] && !seen[i])
            return std::unexpected(JsonError::bare(missing_field(keys[i])));
    return out;
}

}  // namespace detail

// Reads the variant `json_name` of `form`, the record `V` with `fields` in declaration order,
// from the buffered body: in the object form by key (unknown keys ignored, a repeated field
// "duplicate field", the first absent required field "missing field"); in the array form by
// place ("invalid length {i}, expected struct variant ..." when an element is missing,
// "invalid length {t}, expected {n} elements in sequence" when some are left over).
template <typename V, typename... T>
Result<V> read_variant(UnionBody&& body, const UnionForm& form, std::string_view json_name,
                       const Field<V, T>&... fields) {
    return detail::read_fields<V>(
        body.array_form, body.members, body.elements,
        [&](std::size_t n) { return struct_variant(form.name, json_name, n); }, fields...);
}

// Reads variant I of the std::variant `Union` from the buffered body, by read_variant with the
// fields of that variant given as a tuple of Field values in declaration order.
template <typename Union, std::size_t I, typename Fields>
Result<Union> read_union_variant(UnionBody&& body, const UnionForm& form, const Fields& fields) {
    using V = std::variant_alternative_t<I, Union>;
    auto variant = std::apply(
        [&](const auto&... field) {
            return read_variant<V>(std::move(body), form, form.names[I], field...);
        },
        fields);
    if (!variant) return std::unexpected(std::move(variant.error()));
    return Union(std::in_place_index<I>, std::move(*variant));
}

// Reads a record `V` named `name` ("TrackHint") from a buffered value, taken over: an object
// by the record form, an array by the array form ("struct {name} with {n} elements"),
// anything else "invalid type: {found}, expected struct {name}". Errors carry no position.
template <typename V, typename... T>
Result<V> read_record(Value&& value, std::string_view name, const Field<V, T>&... fields) {
    Value::Object no_members;
    Value::Array no_elements;
    Value::Object* members = value.object();
    Value::Array* elements = value.array();
    if (!members && !elements)
        return std::unexpected(
            JsonError::bare(invalid_type(found_text(value), std::string("struct ").append(name))));
    return detail::read_fields<V>(
        elements != nullptr, members ? *members : no_members, elements ? *elements : no_elements,
        [&](std::size_t n) { return struct_record(name, n); }, fields...);
}

}  // namespace tamber::host_json
