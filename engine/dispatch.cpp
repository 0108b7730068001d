#include "engine/dispatch.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/batches.hpp"
#include "engine/command_key.hpp"
#include "engine/sasl.hpp"

namespace tamber::engine {
namespace {

using protocol::IrcMessage;

// PING: the server checks that we are alive; answered at once with its last parameter.
bool on_ping(Engine& engine, const IrcMessage& message) {
    engine.send_line(
        IrcMessage::new_1("PONG", message.params.empty() ? std::string() : message.params.back()));
    return true;
}

// PONG: the answer to our keep-alive PING; receiving any line already re-armed the timer.
bool on_pong(Engine&, const IrcMessage&) {
    return true;
}

// TOKEN GENERATE service endpoint token: an authentication token for another service of
// the network, answering our GenerateToken command.
bool on_token(Engine& engine, const IrcMessage& message) {
    const auto& p = message.params;
    if (p.size() < 4 || p[0] != "GENERATE") return false;
    engine.events.push_back(event::auth_token{p[1], p[2], p[3]});
    return true;
}

// TAGMSG: typing notices, voice frames and bot information are the engine's own; any other
// TAGMSG (reactions, link previews) belongs to the model.
bool on_tagmsg(Engine& engine, const IrcMessage& message) {
    if (const auto typing = message.tag("+typing");
        typing && !message.params.empty() && message.source) {
        engine.handle_typing(message, *typing);
        return true;
    }
    if (const auto frame = message.tag("+flintline/rtc"); frame && !message.params.empty()) {
        engine.handle_voice_line(message, *frame);
        return true;
    }
    if (const auto info = message.tag("tamberhall/bot-info")) {
        engine.handle_bot_info(message, *info);
        return true;
    }
    if (const auto commands = message.tag("+draft/bot-cmds")) {
        engine.handle_bot_commands(message, *commands);
        return true;
    }
    return false;
}

// CMDSLIST: the server's list of commands this client may use, as +NAME / -NAME words.
bool on_cmdslist(Engine& engine, const IrcMessage& message) {
    engine.handle_cmdslist(message);
    return true;
}

// 001 RPL_WELCOME: the first reply after registration completes; names our nick.
bool on_welcome(Engine& engine, const IrcMessage& message) {
    engine.handle_welcome(message);
    return true;
}

// 005 RPL_ISUPPORT: the server's parameters, tokens between our nick and a closing text.
bool on_isupport(Engine& engine, const IrcMessage& message) {
    const auto& p = message.params;
    if (p.size() < 3) return true;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        auto change = engine.isupport.apply_token(p[i]);
        if (!change) continue;  // an append past the longest value, refused
        engine.events.push_back(
            event::isupport_token{std::move(change->key), std::move(change->value)});
    }
    return true;
}

// CAP: capability negotiation (LS, ACK, NAK, NEW, DEL), during registration and after.
bool on_cap(Engine& engine, const IrcMessage& message) {
    if (message.params.size() >= 2) engine.handle_cap(message);
    return true;
}

// 730 RPL_MONONLINE / 731 RPL_MONOFFLINE: presence of nicks on our MONITOR list.
bool on_monitor_reply(Engine& engine, const IrcMessage& message) {
    engine.handle_monitor_reply(message);
    return true;
}

// FAIL / WARN / NOTE command code [context...] text: a standard reply to one of our commands.
bool on_standard_reply(Engine& engine, const IrcMessage& message) {
    const auto& p = message.params;
    if (p.size() < 2) return false;
    const ReplySeverity severity = message.command_is("FAIL")   ? ReplySeverity::fail
                                   : message.command_is("WARN") ? ReplySeverity::warn
                                                                : ReplySeverity::note;
    std::vector<std::string> context;
    if (p.size() >= 4) context.assign(p.begin() + 2, p.end() - 1);
    engine.events.push_back(
        event::server_reply{severity, p[0], p[1], std::move(context), p.back()});
    return true;
}

// 432 ERR_ERRONEUSNICKNAME / 433 ERR_NICKNAMEINUSE: the nick we asked for was refused.
bool on_nick_in_use(Engine& engine, const IrcMessage& message) {
    engine.handle_nick_in_use(message);
    return true;
}

// AUTHENTICATE: the server's step of the SASL exchange.
bool on_authenticate(Engine& engine, const IrcMessage& message) {
    engine.handle_authenticate(message.params);
    return true;
}

// 904-907: SASL failed, was too long, was aborted, or we are already authenticated.
bool on_sasl_failure(Engine& engine, const IrcMessage& message) {
    if (const auto reason = sasl_failure_from_numeric(message.command)) engine.fail_sasl(*reason);
    return true;
}

// 900 RPL_LOGGEDIN nick prefix account text: we are logged in to that account.
bool on_logged_in(Engine& engine, const IrcMessage& message) {
    if (message.params.size() > 2) engine.events.push_back(event::logged_in{message.params[2]});
    return true;
}

// 903 RPL_SASLSUCCESS: authentication succeeded.
bool on_sasl_success(Engine& engine, const IrcMessage&) {
    engine.handle_sasl_success();
    return true;
}

// BATCH +ref type... / BATCH -ref: the server opens or closes a batch of lines.
bool on_batch(Engine& engine, const IrcMessage& message) {
    engine.handle_batch(message);
    return true;
}

constexpr auto table = std::to_array<DispatchRow>({
    {"001", on_welcome},
    {"005", on_isupport},
    {"432", on_nick_in_use},
    {"433", on_nick_in_use},
    {"730", on_monitor_reply},
    {"731", on_monitor_reply},
    {"900", on_logged_in},
    {"903", on_sasl_success},
    {"904", on_sasl_failure},
    {"905", on_sasl_failure},
    {"906", on_sasl_failure},
    {"907", on_sasl_failure},
    {"AUTHENTICATE", on_authenticate},
    {"BATCH", on_batch},
    {"CAP", on_cap},
    {"CMDSLIST", on_cmdslist},
    {"FAIL", on_standard_reply},
    {"NOTE", on_standard_reply},
    {"PING", on_ping},
    {"PONG", on_pong},
    {"TAGMSG", on_tagmsg},
    {"TOKEN", on_token},
    {"WARN", on_standard_reply},
});

constexpr auto table_keys = command_keys(table);
static_assert(strictly_ascending(table_keys),
              "the dispatch table must be sorted with one row per command");

}  // namespace

std::span<const DispatchRow> dispatch_table() {
    return table;
}

const DispatchRow* find_dispatch_row(std::string_view command) {
    const auto index = find_command_key(table_keys, command);
    return index ? &table[*index] : nullptr;
}

void Engine::dispatch(protocol::IrcMessage& message) {
    if (const DispatchRow* row = find_dispatch_row(message.command);
        row && row->handle(*this, message)) {
        return;
    }
    if (!batches.open.empty()) {
        auto released = buffer_batched_message(batches, std::move(message));
        if (!released) return;
        message = std::move(*released);
    }
    apply_inbound(message, false);
}

}  // namespace tamber::engine
