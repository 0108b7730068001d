#pragma once
// The message handler: applies one received server message to the model and returns what
// it changed. `Engine::apply_inbound` builds the context, calls it and turns each change
// into a `model_changed` event, or the whole message into a `raw_line` when nothing changed.

#include <cstdint>
#include <vector>

#include "engine/model.hpp"
#include "engine/model_change.hpp"
#include "protocol/isupport.hpp"
#include "protocol/message.hpp"

namespace tamber::engine {

// What the message handler receives besides the message.
struct InboundContext {
    Model& model;                        // changed in place
    const protocol::Isupport& isupport;  // case mapping, CHANTYPES, STATUSMSG, PREFIX, CHANMODES
    std::uint64_t& now_unix_ms;          // the wall clock; raised to later server times
    bool historical;                     // replayed from a chat-history batch
};

// Applies the message to the model; the changes in the order they happened. Never fails:
// a message it cannot apply gives the empty list.
std::vector<ModelChange> apply_message(InboundContext& context,
                                       const protocol::IrcMessage& message);

}  // namespace tamber::engine
