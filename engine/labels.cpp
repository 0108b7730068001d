#include "engine/engine.hpp"

namespace tamber::engine {

void Engine::send_labeled(const protocol::IrcMessage& message) {
    // Must: with labeled-response enabled, add a fresh "label" tag and remember the pending
    // command.
    send_line(message);
}

void Engine::settle_label(const protocol::IrcMessage&) {
    // Must: settle the pending command that the line's label, or the close of its labeled batch,
    // answers.
}

void Engine::expire_labels() {
    // Must: drop pending commands past their deadline, by deadline, queuing command_timed_out for
    // each.
}

}  // namespace tamber::engine
