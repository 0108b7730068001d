/*
 * Reads SASL credentials in two steps. read_union reads the "mechanism" tag and buffers the rest
 * of the value. The switch then builds the matching alternative with read_variant, listing its
 * fields in array-form order. credentials() turns that alternative, or its error, into a Result
 * holding engine::Credentials.
 */
#include "host_json/credentials.hpp"

#include <array>

#include "host_json/tagged_union.hpp"

namespace tamber::host_json {
namespace {

namespace cr = engine::credentials;

// The position of each name is the index the switch below uses: 0 is plain, 1 is external, 2 is
// scram.
constexpr std::array<std::string_view, 3> kMechanisms{"plain", "external", "scram"};
constexpr UnionForm kCredentialsForm{"mechanism", kMechanisms, "Credentials",
                                     "internally tagged enum Credentials"};

// Passes an error on unchanged. Otherwise it converts the read alternative into the Credentials
// variant.
template <typename V>
Result<engine::Credentials> credentials(Result<V>&& variant) {
    if (!variant) return std::unexpected(std::move(variant.error()));
    return engine::Credentials(std::move(*variant));
}

}  // namespace

Result<engine::Credentials> deserialize_credentials(Reader& reader) {
    auto tagged = read_union(reader, kCredentialsForm);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    UnionBody& body = tagged->body;
    switch (tagged->variant) {
        case 0:
            return credentials(read_variant<cr::Plain>(std::move(body), kCredentialsForm, "plain",
                                                       field("username", &cr::Plain::username),
                                                       field("password", &cr::Plain::password)));
        case 1:
            // External has no fields, so only the tag is checked.
            return credentials(
                read_variant<cr::External>(std::move(body), kCredentialsForm, "external"));
        // Covers index 2, the third mechanism name.
        default:
            return credentials(read_variant<cr::Scram>(
                std::move(body), kCredentialsForm, "scram", field("username", &cr::Scram::username),
                field("password", &cr::Scram::password), field("nonce", &cr::Scram::nonce)));
    }
}

Result<engine::Credentials> parse_credentials(std::string_view text) {
    return read_whole(text, [](Reader& reader) { return deserialize_credentials(reader); });
}

}  // namespace tamber::host_json
