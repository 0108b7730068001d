#include "engine/timers.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/engine.hpp"

namespace tamber::engine {
namespace {

struct DueTimer {
    std::uint64_t deadline;
    TimerKey key;
};

// The entries due at `now`, by deadline; equal deadlines keep key order.
std::vector<DueTimer> due_timers(const std::map<TimerKey, std::uint64_t>& timers,
                                 std::uint64_t now) {
    std::vector<DueTimer> due;
    for (const auto& [key, deadline] : timers) {
        if (deadline <= now) due.push_back({deadline, key});
    }
    std::ranges::stable_sort(due, {}, &DueTimer::deadline);
    return due;
}

}  // namespace

void Engine::tick(std::uint64_t monotonic, std::uint64_t unix) {
    monotonic_ms = monotonic;
    unix_ms = std::max(unix_ms, unix);

    const std::vector<DueTimer> due = due_timers(timers, monotonic_ms);
    for (const DueTimer& entry : due) timers.erase(entry.key);
    for (const DueTimer& entry : due) {
        std::visit(
            [this](const auto& key) {
                using Key = std::decay_t<decltype(key)>;
                if constexpr (std::is_same_v<Key, timer::Keepalive>) {
                    send_line(protocol::IrcMessage::new_1("PING", current_nick));
                    timers.insert_or_assign(timer::PongDeadline{},
                                            saturating_add(monotonic_ms, pong_wait_ms));
                } else if constexpr (std::is_same_v<Key, timer::PongDeadline>) {
                    events.push_back(event::link_dead{});
                } else if constexpr (std::is_same_v<Key, timer::Reconnect>) {
                    events.push_back(event::reconnect_after{0});
                } else {
                    if (model.set_typing(key.target, key.nick, false)) {
                        events.push_back(event::typing_changed{key.target, key.nick, false});
                    }
                }
            },
            entry.key);
    }

    expire_labels();
}

void Engine::handle_typing(const protocol::IrcMessage& message, std::string_view value) {
    const std::string& sender = message.source->name;
    const std::string& target = isupport.is_channel(message.params[0]) ? message.params[0] : sender;
    const protocol::CaseMapping mapping = isupport.casemapping;
    std::string folded_target = mapping.fold(target);
    std::string folded_nick = mapping.fold(sender);
    const bool active = value == "active";

    timer::Typing key{folded_target, folded_nick};
    if (active) {
        timers.insert_or_assign(std::move(key), saturating_add(monotonic_ms, typing_expiry_ms));
    } else {
        timers.erase(key);
    }
    if (model.set_typing(folded_target, std::move(folded_nick), active)) {
        events.push_back(event::typing_changed{target, sender, active});
    }
}

}  // namespace tamber::engine
