#include "engine/engine.hpp"

namespace tamber::engine {

void Engine::execute(const Command&) {
    // Must: turn each of the 28 commands into its lines and local changes, dropping any that would
    // break a line.
}

void Engine::send_and_echo(const protocol::IrcMessage& message) {
    // Must: also apply a copy with the own nick as source when echo-message is not enabled.
    send_labeled(message);
}

}  // namespace tamber::engine
