#pragma once
// The engine's record of the voice room of one target, kept up to date from the voice
// frames received there. It is not part of the model; the host follows rooms through the
// `voice` events.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/signal.hpp"
#include "protocol/casemap.hpp"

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

    // A new room for a frame addressed to `name`: no turn, no participants, its mode from
    // the name's first byte.
    static VoiceRoom create(std::string name);

    // The participant under the folded `nick`, created (viewer, every toggle off, `nick` as
    // given) when absent. The reference is valid until the participant is removed.
    Participant& participant_entry(std::string_view nick, protocol::CaseMapping mapping);

    // Applies one received frame: "joined" sets the turn and the listed members' roles,
    // "presence" adds, removes or updates one participant, "role" sets one role; every
    // other variant changes nothing. `current_nick` is our own nick, for the role that a
    // "joined" frame gives us. Cannot fail.
    void apply_signal(std::string_view current_nick, const Signal& frame,
                      protocol::CaseMapping mapping);

    bool operator==(const VoiceRoom&) const = default;
};

}  // namespace tamber::engine
