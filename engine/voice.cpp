#include "engine/engine.hpp"
#include "engine/signal.hpp"

namespace tamber::engine {

std::string signal::to_wire_json(const Signal&) {
    // Must: write the frame as compact wire JSON, "type" first, absent optional fields left out.
    return "{}";
}

std::optional<Signal> signal::from_wire_json(std::string_view) {
    // Must: read a frame from wire JSON; absent when it is not a valid frame.
    return std::nullopt;
}

void Engine::handle_voice_line(const protocol::IrcMessage& message, std::string_view) {
    // Must: read the frame (drop the line when invalid), update the target's voice room, queue
    // `voice`.
    queue_raw_line(message);
}

void Engine::send_voice_signal(const std::string&, const Signal&) {}

void Engine::move_voice_room(std::string_view old_name, std::string_view new_name) {
    auto room = voice_rooms.extract(isupport.casemapping.fold(old_name));
    if (room)
        voice_rooms.insert_or_assign(isupport.casemapping.fold(new_name), std::move(room.mapped()));
}

}  // namespace tamber::engine
