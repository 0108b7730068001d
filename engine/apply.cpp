// The dispatch of received messages to the model, and the engine's side of it: the WHO
// query after an own JOIN, the moves after a channel rename, and the events that report
// what changed.

#include "engine/apply.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "engine/apply_handlers.hpp"
#include "engine/command_key.hpp"
#include "engine/engine.hpp"

namespace tamber::engine {

using protocol::IrcMessage;

namespace {

// Sorted by command word (byte order, so numerics first); `inbound_handlers` is checked for
// order and uniqueness at compile time.
constexpr auto handlers = std::to_array<InboundHandler>({
    {"311", apply_whois_reply, false},          // RPL_WHOISUSER
    {"312", apply_whois_reply, false},          // RPL_WHOISSERVER
    {"313", apply_whois_reply, false},          // RPL_WHOISOPERATOR
    {"317", apply_whois_reply, false},          // RPL_WHOISIDLE
    {"318", apply_whois_reply, false},          // RPL_ENDOFWHOIS
    {"319", apply_whois_reply, false},          // RPL_WHOISCHANNELS
    {"330", apply_whois_reply, false},          // RPL_WHOISACCOUNT
    {"332", apply_topic_reply, false},          // RPL_TOPIC
    {"338", apply_whois_reply, false},          // RPL_WHOISACTUALLY
    {"352", apply_who_reply, false},            // RPL_WHOREPLY
    {"353", apply_names_reply, false},          // RPL_NAMREPLY
    {"354", apply_whox_reply, false},           // RPL_WHOSPCRPL
    {"378", apply_whois_reply, false},          // RPL_WHOISHOST
    {"671", apply_whois_reply, false},          // RPL_WHOISSECURE
    {"760", apply_metadata, false},             // RPL_WHOISKEYVALUE
    {"761", apply_metadata, false},             // RPL_KEYVALUE
    {"766", apply_metadata, false},             // RPL_KEYNOTSET
    {"961", apply_channel_props_reply, false},  // the named modes of a channel
    {"ACCOUNT", apply_account, false},
    {"AWAY", apply_away, false},
    {"JOIN", apply_join, true},
    {"KICK", apply_kick, true},
    {"MARKREAD", apply_markread, false},
    {"METADATA", apply_metadata, false},
    {"MODE", apply_mode, false},
    {"NICK", apply_nick, true},
    {"NOTICE", apply_chat_message, false},
    {"PART", apply_part, true},
    {"PRIVMSG", apply_chat_message, false},
    {"PROP", apply_prop, false},
    {"QUIT", apply_quit, true},
    {"REDACT", apply_redact, false},
    {"RENAME", apply_rename, false},
    {"TAGMSG", apply_chat_message, false},
    {"TOPIC", apply_topic, false},
});

constexpr auto handler_keys = command_keys(handlers);
static_assert(strictly_ascending(handler_keys),
              "the dispatch table must be sorted with one row per command");

// The WHOIS numerics that only fill a record: never passed on as raw lines.
constexpr std::array<std::string_view, 9> whois_fill_numerics{"311", "312", "313", "317", "319",
                                                              "330", "338", "378", "671"};

}  // namespace

std::span<const InboundHandler> inbound_handlers() {
    return handlers;
}

Changes apply_message(InboundContext& context, const IrcMessage& message) {
    const auto index = find_command_key(handler_keys, message.command);
    if (!index) return {};
    const InboundHandler* row = &handlers[*index];
    if (row->membership && context.historical) return {};
    return row->apply(context, message);
}

void Engine::apply_inbound(const IrcMessage& message, bool historical) {
    // Only a NICK line needs the own nick as it was before the line; any other line would
    // copy it for nothing, however long a 001 made it.
    const std::string own_nick = message.command_is("NICK") ? model.me.nick : std::string();
    InboundContext context{model, isupport, unix_ms, historical};
    Changes changes = apply_message(context, message);

    if (changes.empty()) {
        const std::string command = protocol::ascii_upper(message.command);
        if (std::ranges::find(whois_fill_numerics, command) == whois_fill_numerics.end())
            queue_raw_line(message);
        return;
    }

    const protocol::CaseMapping mapping = isupport.casemapping;
    for (const ModelChange& change : changes) {
        if (const auto* joined = std::get_if<change::channel_joined>(&change)) {
            if (isupport.tokens.contains("WHOX")) {
                send_line(IrcMessage::new_2("WHO", joined->channel, "%tcuhnfar,332"));
            } else {
                send_line(IrcMessage::new_str("WHO", joined->channel));
            }
        } else if (const auto* renamed = std::get_if<change::channel_renamed>(&change)) {
            const std::string from = mapping.fold(renamed->from);
            const std::string to = mapping.fold(renamed->to);
            if (auto key = channel_keys.extract(from)) {
                channel_keys.insert_or_assign(to, std::move(key.mapped()));
            }
            move_voice_room(renamed->from, renamed->to);
        } else if (const auto* renick = std::get_if<change::nick_changed>(&change)) {
            // The nick the server knows us by: keep-alive PINGs and echoes use it.
            if (mapping.equals(renick->from, own_nick)) current_nick = renick->to;
        }
    }
    for (ModelChange& change : changes) events.push_back(event::model_changed{std::move(change)});
}

}  // namespace tamber::engine
