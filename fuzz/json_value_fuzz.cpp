// The compact JSON value of tag payloads and base64. A value that reads writes a text that
// reads back as the same value and is its own compact form; canonical base64 is the
// encoding of what it decodes to, and any bytes survive encoding and decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/base64.hpp"
#include "protocol/json_value.hpp"

using tamber::protocol::JsonValue;

namespace {

void check_json(std::string_view text) {
    const auto value = JsonValue::parse_whole(text);
    if (!value) return;
    std::string written;
    value->write(written);
    const auto again = JsonValue::parse_whole(written);
    if (!again || *again != *value) std::abort();
    std::string rewritten;
    again->write(rewritten);
    if (rewritten != written) std::abort();
}

void check_base64(std::string_view text) {
    if (const auto bytes = tamber::protocol::base64_decode(text)) {
        if (tamber::protocol::base64_encode(*bytes) != text) std::abort();
    }
    const auto back = tamber::protocol::base64_decode(tamber::protocol::base64_encode(text));
    if (!back || *back != text) std::abort();
    // A payload in base64 reads as the value its decoded text reads as.
    const auto payload = JsonValue::parse_base64(text);
    if (payload) {
        const auto bytes = tamber::protocol::base64_decode(text);
        if (!bytes || JsonValue::parse_whole(*bytes) != payload) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_json(text);
    check_base64(text);
    return 0;
}
