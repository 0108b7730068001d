#pragma once
// The capabilities of one connection: what the server offers, what it has enabled, and
// what is requested and not yet answered. Names are compared as exact bytes.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamber::engine {

struct CapState {
    std::vector<std::string> requested;  // in sending order; a name may repeat
    std::map<std::string, std::optional<std::string>> offered;
    std::map<std::string, std::optional<std::string>> enabled;

    bool is_enabled(std::string_view name) const {
        return enabled.find(std::string(name)) != enabled.end();
    }
    bool operator==(const CapState&) const = default;
};

}  // namespace tamber::engine
