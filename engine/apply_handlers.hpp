#pragma once
// The handlers behind `apply_message`, one per received command, and the small terms they
// share. Each takes the context and the message, changes the model in place and returns the
// changes it made (see engine/apply.hpp). Internal to the message handler and its tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/apply.hpp"

namespace tamber::engine {

// ---- Terms shared by the handlers ----

// The name of the message's source; empty without a source.
inline std::string_view sender_of(const protocol::IrcMessage& message) {
    return message.source ? std::string_view(message.source->name) : std::string_view();
}

// The name folded under the connection's case mapping.
inline std::string fold(const InboundContext& context, std::string_view name) {
    return context.isupport.casemapping.fold(name);
}

// True when the name is the own nick under the case mapping.
inline bool is_own_nick(const InboundContext& context, std::string_view name) {
    return context.isupport.casemapping.equals(name, context.model.me.nick);
}

// The channel under fold(name); nullptr when the model holds none.
Channel* find_channel(InboundContext& context, std::string_view name);

// The log of the channel, else the conversation, under fold(target); nullptr when neither.
MessageLog* log_of_target(InboundContext& context, std::string_view target);

// Adds one to a counter of the model, which stays at its largest value once there.
inline void count_up(std::uint32_t& counter) {
    if (counter != UINT32_MAX) ++counter;
}

// ---- Chat messages (handlers_message.cpp) ----

// PRIVMSG, NOTICE and TAGMSG: reactions and link previews (TAGMSG), else a stored message.
Changes apply_chat_message(InboundContext& context, const protocol::IrcMessage& message);

// Whether the character may stand in a nick, for the mention rule: Alphabetic, a number
// (Nd, Nl, No), or one of []\`_^{}|-.
bool is_nick_char(char32_t c);

// Whether the text mentions the nick: a folded occurrence of it that no nick character
// touches on either side.
bool mentions_nick(protocol::CaseMapping mapping, std::string_view nick, std::string_view text);

// ---- Channel and user state (handlers_channel.cpp) ----

Changes apply_join(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_part(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_kick(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_quit(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_nick(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_topic(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_topic_reply(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_account(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_away(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_rename(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_redact(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_markread(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_metadata(InboundContext& context, const protocol::IrcMessage& message);

// ---- NAMES, WHO and WHOIS replies (handlers_names.cpp) ----

// One row of a WHO or WHOX reply; the texts point into the message.
struct WhoRow {
    std::string_view channel;  // not a channel name when the query was not one
    std::string_view nick;
    std::string_view user;
    std::string_view host;
    std::string_view flags;  // 'H' or 'G', then markers such as '*' and status symbols
    std::optional<std::string_view> realname;
    // Absent: the row does not carry an account (WHO); holding an empty optional: the
    // user is logged out (WHOX "*" or "0"); else the account.
    std::optional<std::optional<std::string_view>> account;
};

Changes apply_names_reply(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_who_reply(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_whox_reply(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_who_row(InboundContext& context, const WhoRow& row);
// 311 to 671 of a WHOIS reply; the numeric is the message's command.
Changes apply_whois_reply(InboundContext& context, const protocol::IrcMessage& message);

// ---- Modes and named modes (handlers_modes.cpp) ----

Changes apply_mode(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_prop(InboundContext& context, const protocol::IrcMessage& message);
Changes apply_channel_props_reply(InboundContext& context, const protocol::IrcMessage& message);

// "+" followed by the word: a 961 lists set modes only.
std::string format_plus_word(std::string_view word);

}  // namespace tamber::engine
