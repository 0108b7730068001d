#pragma once

// SASL credentials in the host's JSON: a union tagged by "mechanism",
// {"mechanism":"plain","username":U,"password":P}, {"mechanism":"external"},
// {"mechanism":"scram","username":U,"password":P,"nonce":N}, or the array forms
// ["plain",U,P], ["external"], ["scram",U,P,N]. Every field is a required text.

#include <string_view>

#include "engine/config.hpp"
#include "host_json/reader.hpp"

namespace tamber::host_json {

// Reads one `Credentials` straight from the text at the reader (whitespace skipped), with the
// reader's remaining nesting budget, and leaves the reader just after it. Errors of the
// envelope and of the syntax carry their position; errors of the fields carry none (a caller
// that reads an enclosing record gives them its own). Does not look at what follows.
Result<engine::Credentials> deserialize_credentials(Reader& reader);

// The whole text as one `Credentials`, only whitespace after it.
Result<engine::Credentials> parse_credentials(std::string_view text);

}  // namespace tamber::host_json
