#pragma once

// The connection's `Config` in the host's JSON: the record
// {"nick":N,"username":U,"realname":R,"password":P|null,"sasl":Credentials|null,
//  "retention":n,"alt_nicks":[...]}, or the array of those values in that order. Every field
// may be left out and takes its default (texts empty, no password, no credentials, retention
// 5000, no alternative nicks); an array may end early.

#include <string_view>

#include "engine/config.hpp"
#include "host_json/reader.hpp"

namespace tamber::host_json {

// The whole text as one `Config`, read straight from the text with a nesting budget of 128,
// only whitespace after it. Every error carries its position, those of the sasl member
// included.
Result<engine::Config> parse_config(std::string_view text);

}  // namespace tamber::host_json
