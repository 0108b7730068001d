/*
 * Tests the readers for VoiceRole and TypingState, which take an already parsed JSON Value rather
 * than text. Each accepts a variant either as a bare string or as a map with exactly one key
 * naming the variant and a unit value, null or an empty object. Errors are compared by their
 * display text, which carries no position.
 */
#include "host_json/enums.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamber::host_json {
namespace {

// Dereferences without checking, so every input used here must be well-formed JSON.
Value parsed(std::string_view text) {
    return *read_whole(text, [](Reader& reader) { return reader.read_value(); });
}

// Maps success to the variant's name so valid and invalid cases compare as plain strings.
std::string role_of(std::string_view text) {
    auto role = deserialize_role(parsed(text));
    if (!role) return role.error().display();
    return role == engine::VoiceRole::viewer ? "viewer" : "publisher";
}

TEST(ChoiceJson, VoiceRole) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"("viewer")", "viewer"},
        {R"({"viewer":null})", "viewer"},
        {R"({"viewer":{}})", "viewer"},
        {R"("publisher")", "publisher"},
        {R"({"viewer":1})", "invalid type: integer `1`, expected unit"},
        {R"({"viewer":[]})", "invalid type: sequence, expected unit"},
        {"{}", "invalid value: map, expected map with a single key"},
        {R"({"viewer":null,"publisher":null})",
         "invalid value: map, expected map with a single key"},
        {"0", "invalid type: integer `0`, expected string or map"},
        {"null", "invalid type: null, expected string or map"},
        {R"("Viewer")", "unknown variant `Viewer`, expected `publisher` or `viewer`"},
        {R"("streamer")", "unknown variant `streamer`, expected `publisher` or `viewer`"},
        {R"({"bogus":1})", "unknown variant `bogus`, expected `publisher` or `viewer`"},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(role_of(text), expected) << text;
}

TEST(ChoiceJson, TypingState) {
    EXPECT_EQ(deserialize_typing_state(parsed(R"("active")")), engine::TypingState::active);
    EXPECT_EQ(deserialize_typing_state(parsed(R"({"paused":{}})")), engine::TypingState::paused);
    EXPECT_EQ(deserialize_typing_state(parsed(R"({"done":null})")), engine::TypingState::done);
    EXPECT_EQ(deserialize_typing_state(parsed("true")).error().display(),
              "invalid type: boolean `true`, expected string or map");
}

}  // namespace
}  // namespace tamber::host_json
