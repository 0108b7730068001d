#pragma once

namespace tamber::protocol {
// Version of the library, as a text.
inline constexpr const char* kVersion = "0.1.0";
}  // namespace tamber::protocol
