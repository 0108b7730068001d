/*
 * Reads a tagged union's envelope straight from the text. read_union checks the opening bracket,
 * enters it and hands off to the object or the array reader. Both readers turn the tag string into
 * an index through read_tag and buffer every other member or element whole into a TaggedUnion,
 * which the field phase reads later.
 */
#include "host_json/tagged_union.hpp"

namespace tamber::host_json {

// Linear search in index order, so the result is the tag's position in `names`: with names
// {"join","leave",...}, "leave" gives 1.
Result<std::size_t> read_tag(Reader& reader, std::span<const std::string_view> names) {
    int c = reader.peek();
    if (c == -1) return std::unexpected(reader.error_here("EOF while parsing a value"));
    // On this path only a JSON string can be a tag; a number is refused here without being
    // consumed.
    if (c != '"') return std::unexpected(reader.refuse("variant identifier"));
    auto name = reader.read_string();
    if (!name) return std::unexpected(std::move(name.error()));
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == *name) return i;
    // The string has already been read, so this error's position is just after its closing quote.
    return std::unexpected(reader.error_here(unknown_variant(*name, names)));
}

namespace {

// The reader is already inside the object. The tag may stand at any key; the other members are
// buffered in document order, repeated keys included, for read_fields to judge.
Result<TaggedUnion> read_object_envelope(Reader& reader, const UnionForm& form) {
    TaggedUnion result;
    bool tagged = false;
    for (bool first = true;; first = false) {
        auto key = reader.next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        bool is_tag = **key == form.tag_key;
        // A second tag key is refused right after the key, before its colon or value is read.
        if (is_tag && tagged)
            return std::unexpected(reader.error_here(duplicate_field(form.tag_key)));
        if (auto colon = reader.colon(); !colon) return std::unexpected(std::move(colon.error()));
        if (is_tag) {
            auto variant = read_tag(reader, form.names);
            if (!variant) return std::unexpected(std::move(variant.error()));
            result.variant = *variant;
            tagged = true;
        } else {
            auto value = reader.read_value();
            if (!value) return std::unexpected(std::move(value.error()));
            result.body.members.push_back(Member{std::move(**key), std::move(*value)});
        }
    }
    // Errors inside the loop return without leaving, so leave runs only once the closing brace has
    // been met. {"channel":"x"} therefore fails with "missing field" at the brace.
    reader.leave();
    if (!tagged) return std::unexpected(reader.error_here(missing_field(form.tag_key)));
    return result;
}

Result<TaggedUnion> read_array_envelope(Reader& reader, const UnionForm& form) {
    TaggedUnion result;
    result.body.array_form = true;
    auto any = reader.next_element(true);
    if (!any) return std::unexpected(std::move(any.error()));
    // An empty array has no tag; it is reported as a missing tag field after the closing bracket.
    if (!*any) {
        reader.leave();
        return std::unexpected(reader.error_here(missing_field(form.tag_key)));
    }
    auto variant = read_tag(reader, form.names);
    if (!variant) return std::unexpected(std::move(variant.error()));
    result.variant = *variant;
    // The rest are buffered without counting them; too few or too many are judged later in
    // read_fields.
    for (;;) {
        auto more = reader.next_element(false);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto value = reader.read_value();
        if (!value) return std::unexpected(std::move(value.error()));
        result.body.elements.push_back(std::move(*value));
    }
    reader.leave();
    return result;
}

}  // namespace

Result<TaggedUnion> read_union(Reader& reader, const UnionForm& form) {
    int c = reader.peek();
    if (c == -1) return std::unexpected(reader.error_here("EOF while parsing a value"));
    if (c != '{' && c != '[') return std::unexpected(reader.refuse(form.expected));
    // Entering only after the bracket is checked leaves a wrong first character unconsumed for
    // refuse's "invalid type" error.
    if (auto entered = reader.enter(); !entered) return std::unexpected(std::move(entered.error()));
    return c == '{' ? read_object_envelope(reader, form) : read_array_envelope(reader, form);
}

}  // namespace tamber::host_json
