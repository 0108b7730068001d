#include "engine/registration.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "engine/execute.hpp"
#include "engine/monitor.hpp"
#include "engine/timers.hpp"

namespace tamber::engine {
namespace {

using protocol::IrcMessage;

// Lines of history asked for per channel after a reconnect.
constexpr std::string_view history_after_limit = "100";

IrcMessage user_line(const Config& config) {
    return IrcMessage::new_4("USER", registered_username(config), "0", "*",
                             registered_realname(config));
}

// What the restore after a welcome needs of one channel.
struct ChannelToRestore {
    std::string name;
    std::optional<std::string> newest_msgid;
};

std::vector<ChannelToRestore> channels_to_restore(const Model& model) {
    std::vector<ChannelToRestore> channels;
    channels.reserve(model.channels.size());
    for (const auto& [key, channel] : model.channels) {
        std::optional<std::string> newest;
        if (!channel.log.messages.empty()) {
            if (const auto msgid = channel.log.messages.rbegin()->second.msgid())
                newest = std::string(*msgid);
        }
        channels.push_back({channel.name, std::move(newest)});
    }
    return channels;
}

// Re-joins every channel of the model (with its remembered key) and asks for the history
// missed since its newest stored message.
void rejoin_channels(Engine& engine) {
    const bool history = engine.caps.is_enabled("draft/chathistory");
    for (ChannelToRestore& channel : channels_to_restore(engine.model)) {
        const auto key = engine.channel_keys.find(engine.isupport.casemapping.fold(channel.name));
        if (key != engine.channel_keys.end()) {
            engine.send_line(IrcMessage::new_2("JOIN", channel.name, key->second));
        } else {
            engine.send_line(IrcMessage::new_1("JOIN", channel.name));
        }
        if (history && channel.newest_msgid) {
            engine.send_line(IrcMessage::new_4("CHATHISTORY", "AFTER", std::move(channel.name),
                                               "msgid=" + *channel.newest_msgid,
                                               std::string(history_after_limit)));
        }
    }
}

// Drops what belongs to one connection only; the model, settings and timers of the
// host's own stay.
void drop_connection_state(Engine& engine) {
    engine.batches.drop_open();
    engine.caps = CapState{};
    engine.sasl_state = SaslState::Idle;
    engine.monitor_online.clear();
    engine.model.whois.clear();
    engine.bots.clear();
    engine.model.clear_members();
    engine.timers.erase(timer::Keepalive{});
    engine.timers.erase(timer::PongDeadline{});
    // A partial line of the old stream must not be glued onto the first line of the next.
    engine.read_buffer.clear();
    engine.discard_until_newline = false;
}

}  // namespace

const std::string& registered_username(const Config& config) {
    return config.username.empty() ? config.nick : config.username;
}

const std::string& registered_realname(const Config& config) {
    return config.realname.empty() ? config.nick : config.realname;
}

std::optional<RegistrationField> unregistrable_field(const Config& config) {
    using enum RegistrationField;
    // A line break or a NUL drops whichever line carries it.
    if (holds_line_break_or_nul(config.nick)) return nick;
    if (holds_line_break_or_nul(config.username)) return username;
    if (holds_line_break_or_nul(config.realname)) return realname;
    if (config.password && holds_line_break_or_nul(*config.password)) return password;
    for (const std::string& alt_nick : config.alt_nicks)
        if (holds_line_break_or_nul(alt_nick)) return alt_nicks;
    // Without them, only the username can reshape a line: it alone stands before the last
    // parameter of its line.
    if (!registered_username(config).empty() && !keeps_line_shape(user_line(config)))
        return config.username.empty() ? nick : username;
    return std::nullopt;
}

std::uint64_t reconnect_delay(std::uint64_t base_ms, std::uint64_t max_ms, std::uint32_t attempts) {
    const std::uint64_t factor =
        attempts >= 64 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t{1} << attempts;
    return std::min(max_ms, saturating_mul(base_ms, factor));
}

void Engine::handle_connected() {
    link_state = LinkState::Connected;
    reconnect_attempts = 0;
    timers.erase(timer::Reconnect{});
    timers.erase(timer::PongDeadline{});
    timers.insert_or_assign(timer::Keepalive{}, saturating_add(monotonic_ms, keepalive_delay_ms));

    send_line(IrcMessage::new_2("CAP", "LS", "302"));
    if (config.password) send_line(IrcMessage::new_1("PASS", *config.password));
    send_line(IrcMessage::new_1("NICK", config.nick));
    send_line(user_line(config));
}

void Engine::handle_disconnected() {
    // Lines still queued were meant for the transport that is gone (PASS or an AUTHENTICATE
    // payload among them); those the host queues while the link is down wait for the next.
    if (link_state != LinkState::Disconnected) transmit.clear();
    link_state = LinkState::Disconnected;
    drop_connection_state(*this);

    if (reconnect_attempts >= reconnect_max_attempts) {
        events.push_back(event::reconnect_abandoned{});
        return;
    }
    const std::uint64_t delay =
        reconnect_delay(reconnect_base_ms, reconnect_max_ms, reconnect_attempts);
    ++reconnect_attempts;
    timers.insert_or_assign(timer::Reconnect{}, saturating_add(monotonic_ms, delay));
    events.push_back(event::reconnect_after{delay});
}

void Engine::handle_welcome(const IrcMessage& message) {
    link_state = LinkState::Registered;
    if (!message.params.empty()) current_nick = message.params[0];
    model.me.nick = current_nick;
    events.push_back(event::registered{current_nick});

    resend_monitor_list(*this);
    if (!metadata_subscriptions.empty()) {
        std::vector<std::string> params{"*", "SUB"};
        params.insert(params.end(), metadata_subscriptions.begin(), metadata_subscriptions.end());
        send_line(IrcMessage::new_vec("METADATA", std::move(params)));
    }
    rejoin_channels(*this);
}

void Engine::handle_nick_in_use(const IrcMessage& message) {
    // Once registered, a refused nick answers the host's own nick change.
    if (link_state == LinkState::Registered) {
        queue_raw_line(message);
        return;
    }
    std::string refused = message.params.size() >= 2 ? message.params[1] : current_nick;
    std::string trying = next_alt_nick < config.alt_nicks.size()
                             ? config.alt_nicks[static_cast<std::size_t>(next_alt_nick)]
                             : current_nick + "_";
    ++next_alt_nick;
    current_nick = trying;
    model.me.nick = trying;
    events.push_back(event::nick_in_use{std::move(refused), trying});
    send_line(IrcMessage::new_1("NICK", std::move(trying)));
}

}  // namespace tamber::engine
