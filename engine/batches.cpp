#include "engine/batches.hpp"

#include "engine/engine.hpp"

namespace tamber::engine {

std::optional<protocol::IrcMessage> buffer_batched_message(BatchStore&,
                                                           protocol::IrcMessage message) {
    // Must: hold the message in the open batch its "batch" tag names (within the limits), else give
    // it back.
    return message;
}

void Engine::handle_batch(const protocol::IrcMessage& message) {
    // Must: open or close a batch; at the close replay its lines (merged for multiline) to
    // apply_inbound.
    queue_raw_line(message);
}

}  // namespace tamber::engine
