#include "host_json/signal.hpp"

// Placeholder until the signal forms are built: every read fails and a signal is written as
// null.

namespace tamber::host_json {
namespace {

constexpr std::string_view kNotYet = "voice signals cannot be read yet";

}  // namespace

Result<engine::Signal> deserialize_signal(Reader& reader) {
    return std::unexpected(reader.error_here(std::string(kNotYet)));
}

Result<engine::Signal> deserialize_signal(Value&&) {
    return std::unexpected(JsonError::bare(std::string(kNotYet)));
}

Result<engine::Signal> parse_signal(std::string_view text) {
    return read_whole(text, [](Reader& reader) { return deserialize_signal(reader); });
}

void serialize_signal(const engine::Signal&, std::string& out) {
    out.append("null");
}

}  // namespace tamber::host_json
