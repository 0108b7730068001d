#pragma once
// The engine's record of the voice room of one target, kept up to date from the voice
// frames received there. It is not part of the model; the host follows rooms through the
// `voice` events.

#include <map>
#include <optional>
#include <string>

#include "engine/signal.hpp"

namespace tamber::engine {

struct Participant {
    std::string nick;  // as first named, unfolded
    VoiceRole role = VoiceRole::viewer;
    Toggle mic = Toggle::off;
    Toggle video = Toggle::off;
    Toggle speaking = Toggle::off;
    Toggle deaf = Toggle::off;
    Toggle screen = Toggle::off;
    Toggle hand = Toggle::off;
    bool operator==(const Participant&) const = default;
};

struct VoiceRoom {
    std::string name;  // the target of the frame that made the room, as received
    std::optional<TurnCredentials> turn;
    std::map<std::string, Participant> participants;  // folded nick -> participant
    VoiceMode mode = VoiceMode::voice;                // stream when the name begins with '$'
    bool operator==(const VoiceRoom&) const = default;
};

}  // namespace tamber::engine
