#pragma once
// The bot registry and its records, filled from the server's bot information and the
// bots' own command lists.

#include <optional>
#include <string>
#include <vector>

namespace tamber::engine {

struct BotCommand {
    std::string name;
    std::optional<std::string> description;
    bool operator==(const BotCommand&) const = default;
};

struct Bot {
    std::string nick;  // unfolded
    std::vector<BotCommand> commands;
    std::optional<std::string> bot_id;
    bool from_config = false;  // when true its commands are stored unfiltered
    bool operator==(const Bot&) const = default;
};

}  // namespace tamber::engine
