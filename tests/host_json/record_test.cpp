// The record-form and array-form rules on buffered values, on a record of two texts.
#include <gtest/gtest.h>

#include <string>

#include "engine/signal.hpp"
#include "host_json/tagged_union.hpp"

namespace tamber::host_json {
namespace {

using engine::TrackHint;

// Every case text is valid JSON, so only the record rules decide the outcome. A success is joined
// as mid/member and a failure becomes the error's display text, so one string compare covers both.
std::string read_hint(std::string_view text) {
    Value value = *read_whole(text, [](Reader& reader) { return reader.read_value(); });
    // The field order given here is also the array-form order: ["0","n"] reads mid "0" and member
    // "n".
    auto hint = read_record<TrackHint>(std::move(value), "TrackHint", field("mid", &TrackHint::mid),
                                       field("member", &TrackHint::member));
    if (!hint) return hint.error().display();
    return hint->mid + "/" + hint->member;
}

TEST(RecordJson, FormsAndErrors) {
    // Unknown keys are skipped wherever they stand. A short array's message names the struct and
    // its field count, while an overlong one says how many elements the sequence expected.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"mid":"0","member":"n"})", "0/n"},
        {R"({"member":"n","x":[{}],"mid":"0"})", "0/n"},
        {R"(["0","n"])", "0/n"},
        {R"(["0"])", "invalid length 1, expected struct TrackHint with 2 elements"},
        {R"([])", "invalid length 0, expected struct TrackHint with 2 elements"},
        {R"(["0","n","x"])", "invalid length 3, expected 2 elements in sequence"},
        {R"({"mid":"0"})", "missing field `member`"},
        {R"({"mid":"0","mid":"1","member":"n"})", "duplicate field `mid`"},
        {R"({"mid":0,"member":"n"})", "invalid type: integer `0`, expected a string"},
        {R"("0")", "invalid type: string \"0\", expected struct TrackHint"},
        {"null", "invalid type: null, expected struct TrackHint"},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(read_hint(text), expected) << text;
}

}  // namespace
}  // namespace tamber::host_json
