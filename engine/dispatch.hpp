#pragma once
// The dispatch table of received commands: one row per command word, sorted, each naming
// the handler of that command. A handler returns true when it consumed the line; a line it
// leaves (its condition failed) goes on to batch holding and then to the model.

#include <span>
#include <string_view>

#include "engine/engine.hpp"
#include "protocol/message.hpp"

namespace tamber::engine {

struct DispatchRow {
    std::string_view command;  // upper case
    bool (*handle)(Engine& engine, const protocol::IrcMessage& message);
};

// Every row, sorted by command word.
std::span<const DispatchRow> dispatch_table();

// The row of a received command word, compared without regard to ASCII case; nullptr when
// the command has none.
const DispatchRow* find_dispatch_row(std::string_view command);

}  // namespace tamber::engine
