#pragma once
// The message handler: applies one received server message to the `Model` and tells what
// it changed. `apply_message` picks the handler for the message's command from one sorted
// table; the handler changes the model in place and returns the `ModelChange` items in the
// order it made them. An empty list means nothing is reported (the engine then passes the
// line to the host as it is). Handlers never fail: a message that cannot be applied changes
// nothing. Nothing here reads a clock or queues anything; the engine does that with the
// returned list (`Engine::apply_inbound`).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/model.hpp"
#include "engine/model_change.hpp"
#include "protocol/isupport.hpp"
#include "protocol/message.hpp"

namespace tamber::engine {

// What a handler receives besides the message; built afresh for each message.
struct InboundContext {
    Model& model;                        // changed in place
    const protocol::Isupport& isupport;  // case mapping, channel and status-message tests
    std::uint64_t& now_unix_ms;          // the wall clock; chat messages raise it to their own time
    bool historical;                     // the message is replayed history (a "chathistory" batch)
};

using Changes = std::vector<ModelChange>;

// Applies the message and returns what it changed. The command is matched with its ASCII
// letters upper-cased; a command without a handler changes nothing and gives an empty list.
Changes apply_message(InboundContext& context, const protocol::IrcMessage& message);

// One row of the dispatch table: the upper-case command word and its handler.
struct InboundHandler {
    std::string_view command;
    Changes (*apply)(InboundContext&, const protocol::IrcMessage&);
    // The line changes who is where (JOIN, PART, KICK, QUIT, NICK). Replayed history must
    // not do that: an old PART would delete a channel the user is in now.
    bool membership;
};

// The dispatch table, sorted by command word, one row per word.
std::span<const InboundHandler> inbound_handlers();

}  // namespace tamber::engine
