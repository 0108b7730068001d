// The readers of the host's JSON: each either reads the text or gives an error whose
// position lies inside it. A signal that reads is written and must read back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host_json/command.hpp"
#include "host_json/config.hpp"
#include "host_json/credentials.hpp"
#include "host_json/signal.hpp"

namespace tamber::host_json {
namespace {

template <typename T>
void check_position(const Result<T>& read, std::string_view text) {
    if (read || !read.error().has_position()) return;
    const auto lines = 1 + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    if (read.error().line > lines || read.error().column > text.size()) std::abort();
}

void check_signal(std::string_view text) {
    const auto signal = deserialize_signal_json(text);
    check_position(signal, text);
    if (!signal) return;
    std::string written;
    serialize_signal(*signal, written);
    const auto again = deserialize_signal_json(written);
    if (!again || *again != *signal) std::abort();
}

}  // namespace
}  // namespace tamber::host_json

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamber::host_json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_position(parse_command(text), text);
    check_position(parse_config(text), text);
    check_position(parse_credentials(text), text);
    check_signal(text);
    return 0;
}
