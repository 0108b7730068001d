#include "engine/engine.hpp"

#include "engine/execute.hpp"
#include "engine/registration.hpp"

#include <algorithm>
#include <utility>

namespace tamber::engine {

Engine Engine::create(Config config) {
    Engine engine;
    // An empty username or realname registers as the nick.
    config.username = registered_username(config);
    config.realname = registered_realname(config);
    engine.current_nick = config.nick;
    engine.model.me.nick = config.nick;
    engine.model.retention = std::max<std::uint64_t>(config.retention, 1);
    engine.config = std::move(config);
    return engine;
}

void Engine::send_line(const protocol::IrcMessage& message) {
    // A line break, a NUL or a reshaped middle parameter would change what the server reads.
    if (!keeps_line_shape(message)) return;
    std::string line;
    message.fmt(line);
    line += "\r\n";
    transmit.push_back(std::move(line));
}

void Engine::queue_raw_line(const protocol::IrcMessage& message) {
    events.push_back(event::raw_line{message});
}

std::optional<std::uint64_t> Engine::poll_timeout() const {
    return timers.earliest();
}

}  // namespace tamber::engine
