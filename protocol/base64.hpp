#pragma once

// Base64 of the standard alphabet (A-Z, a-z, 0-9, '+', '/') with '=' padding, as IRC
// tag payloads and SASL exchanges carry it. Both directions are pure functions over
// byte strings.

#include <optional>
#include <string>
#include <string_view>

namespace tamber::protocol {

// Returns the base64 text of `bytes`, padded with '=' to a multiple of four characters.
// The empty input gives the empty text.
std::string base64_encode(std::string_view bytes);

// Returns the bytes that `text` encodes, or nothing when `text` is not canonical base64:
// its length must be a multiple of four, every character must be of the alphabet except
// one or two '=' that end the text, and the bits left over below the last full byte must
// be zero. Whitespace, line breaks and missing padding are refused. The empty text
// decodes to the empty byte string.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace tamber::protocol
