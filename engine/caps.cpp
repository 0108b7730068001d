/*
 * Drives IRCv3 capability negotiation: `handle_cap` dispatches each CAP line by subcommand to a
 * handler that updates `CapState` and then sends REQ lines or tries to end negotiation. Each
 * requested capability is recorded in `requested` before its REQ goes out.
 * `finish_cap_negotiation` sends CAP END only once that list is empty and SASL is idle or
 * finished, so every REQ needs its ACK or NAK first. NEW and DEL also arrive after registration,
 * when `finish_cap_negotiation` no longer acts because the link has left `Connected`.
 */
#include "engine/caps.hpp"

#include <algorithm>
#include <utility>

#include "engine/engine.hpp"
#include "engine/sasl.hpp"
#include "protocol/casemap.hpp"
#include "protocol/unicode.hpp"

namespace tamber::engine {
namespace {

using protocol::IrcMessage;

// Removes every copy, because `requested` may hold a name more than once, so one ACK or NAK clears
// it fully.
void erase_all(std::vector<std::string>& names, std::string_view name) {
    std::erase_if(names, [&](const std::string& n) { return n == name; });
}

// Copies into an owned string, because the views of `parse_cap_list` point into the received line.
std::optional<std::string> owned(std::optional<std::string_view> value) {
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

// Requests every wanted capability that is offered and not yet asked for, one REQ line
// each; with nothing to ask for, negotiation may end.
void request_caps(Engine& engine) {
    // For example, with "sasl" and "batch" offered and nothing enabled or requested, names is
    // {"batch", "sasl"} in table order, and two REQ lines go out.
    const std::vector<std::string> names = engine.caps.caps_to_request();
    if (names.empty()) {
        engine.finish_cap_negotiation();
        return;
    }
    // Recorded before sending, so that `finish_cap_negotiation`, reached by each answer, keeps
    // waiting for the rest.
    engine.caps.requested.insert(engine.caps.requested.end(), names.begin(), names.end());
    for (const std::string& name : names) engine.send_line(IrcMessage::new_2("CAP", "REQ", name));
}

// LS: what the server offers, over several lines when all but the last carry "*".
void on_ls(Engine& engine, std::string_view list, bool continued) {
    engine.caps.apply_ls(list);
    // Requesting only after the last line matters: a first line offering nothing wanted would
    // otherwise end negotiation before the rest of the list arrived.
    if (!continued) request_caps(engine);
}

// NEW: the server offers more capabilities (cap-notify), also after registration.
void on_new(Engine& engine, std::string_view list, bool) {
    engine.caps.apply_ls(list);
    // After registration this may still send REQ lines; with nothing to ask for, the
    // `finish_cap_negotiation` call does nothing once `link_state` has left `Connected`.
    request_caps(engine);
}

// ACK: the server enabled (or, with '-', disabled) what we requested.
void on_ack(Engine& engine, std::string_view list, bool) {
    std::vector<std::string> names = engine.caps.apply_ack(list);
    if (!names.empty()) {
        // Only enabled names are reported. An ACK made only of "-name" entries queues no event,
        // but it still tries to end negotiation.
        engine.events.push_back(event::capabilities_acknowledged{std::move(names)});
    }
    engine.finish_cap_negotiation();
}

// NAK: the server refused a request as a whole.
void on_nak(Engine& engine, std::string_view list, bool) {
    engine.caps.apply_nak(list);
    engine.finish_cap_negotiation();
}

// DEL: the server withdrew capabilities (cap-notify).
void on_del(Engine& engine, std::string_view list, bool) {
    // DEL leaves `requested` alone, so a pending REQ for a withdrawn capability must still be
    // answered before CAP END.
    engine.caps.apply_del(list);
}

// `handle` receives the list (the last parameter) and whether more LS lines follow; only LS reads
// the flag.
struct CapSubcommand {
    std::string_view word;
    void (*handle)(Engine& engine, std::string_view list, bool continued);
};

// Any other subcommand (LIST included) is ignored.
constexpr CapSubcommand cap_subcommands[] = {
    {"LS", on_ls}, {"NEW", on_new}, {"ACK", on_ack}, {"NAK", on_nak}, {"DEL", on_del},
};

}  // namespace

std::vector<CapEntry> parse_cap_list(std::string_view list) {
    std::vector<CapEntry> entries;
    for (const std::string_view piece : protocol::split_white_space(list)) {
        // Only the first '=' separates: "a=b=c" gives name "a" and value "b=c", "a=" gives an
        // empty value, and "a" gives none.
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            entries.push_back({piece, piece, std::nullopt});
        } else {
            entries.push_back({piece, piece.substr(0, eq), piece.substr(eq + 1)});
        }
    }
    return entries;
}

void CapState::apply_ls(std::string_view list) {
    for (const CapEntry& entry : parse_cap_list(list)) {
        // When a capability is offered again, the latest value replaces the earlier one.
        offered.insert_or_assign(std::string(entry.name), owned(entry.value));
    }
}

std::vector<std::string> CapState::apply_ack(std::string_view list) {
    std::vector<std::string> names;
    for (const CapEntry& entry : parse_cap_list(list)) {
        // A disabled capability also leaves `requested`, but it is not among the returned names.
        if (entry.piece.starts_with('-')) {
            const std::string_view name = entry.piece.substr(1);
            if (const auto it = enabled.find(name); it != enabled.end()) enabled.erase(it);
            erase_all(requested, name);
            continue;
        }
        std::optional<std::string> value = owned(entry.value);
        // With LS "sasl=PLAIN,EXTERNAL", an ACK of "sasl" stores "PLAIN,EXTERNAL" as the enabled
        // value, while "sasl=PLAIN" stores "PLAIN".
        if (!entry.value) {
            if (const auto it = offered.find(entry.name); it != offered.end()) value = it->second;
        }
        enabled.insert_or_assign(std::string(entry.name), std::move(value));
        erase_all(requested, entry.name);
        names.emplace_back(entry.name);
    }
    return names;
}

void CapState::apply_nak(std::string_view list) {
    // A refused capability stays offered and not enabled, so the next request pass, after a NEW or
    // LS, asks for it again.
    for (const CapEntry& entry : parse_cap_list(list)) erase_all(requested, entry.name);
}

void CapState::apply_del(std::string_view list) {
    for (const CapEntry& entry : parse_cap_list(list)) {
        if (const auto it = offered.find(entry.name); it != offered.end()) offered.erase(it);
        if (const auto it = enabled.find(entry.name); it != enabled.end()) enabled.erase(it);
    }
}

std::optional<std::string_view> next_cap_to_request(const CapState& caps, std::size_t& cursor) {
    // The cursor moves past every entry it examines, matched or not, so repeated calls make a
    // single pass over the table.
    while (cursor < supported_caps.size()) {
        const std::string_view name = supported_caps[cursor++];
        if (caps.offered.contains(name) && !caps.enabled.contains(name) &&
            std::ranges::find(caps.requested, name) == caps.requested.end()) {
            return name;
        }
    }
    return std::nullopt;
}

std::vector<std::string> CapState::caps_to_request() const {
    std::vector<std::string> names;
    std::size_t cursor = 0;
    while (const auto name = next_cap_to_request(*this, cursor)) names.emplace_back(*name);
    return names;
}

void Engine::handle_cap(const IrcMessage& message) {
    const auto& p = message.params;
    // A target and a subcommand are required. For example, "CAP * LS * :a b" gives params {"*",
    // "LS", "*", "a b"}, list "a b" and continued true.
    if (p.size() < 2 || p[1].empty()) return;
    const std::string_view list = p.back();
    const bool continued = p.size() > 2 && p[2] == "*";
    constexpr protocol::CaseMapping ascii(protocol::CaseMapping::Ascii);
    for (const CapSubcommand& subcommand : cap_subcommands) {
        // Subcommands match ASCII letters without regard to case, so "ls" reaches `on_ls`; an
        // unmatched word falls out of the loop with no effect.
        if (ascii.equals(p[1], subcommand.word)) return subcommand.handle(*this, list, continued);
    }
}

void Engine::finish_cap_negotiation() {
    // Reached from every ACK, NAK and empty request pass. It returns early until all REQ lines are
    // answered, and after CAP END, once `link_state` is `CapEnded`.
    if (link_state != LinkState::Connected || !caps.requested.empty()) return;
    // With credentials configured and SASL idle, negotiation either starts SASL or, when the
    // server enabled no "sasl", records a failure and goes on to CAP END.
    if (sasl_state == SaslState::Idle && config.sasl) {
        if (caps.is_enabled("sasl")) {
            start_sasl(*this);
        } else {
            // Credentials were given: registering without them must not pass unnoticed.
            sasl_state = SaslState::Finished;
            events.push_back(event::sasl_failed{SaslFailure::no_shared_mechanism});
        }
    }
    // While SASL is under way CAP END is held back, so registration does not complete before
    // authentication ends.
    if (sasl_state != SaslState::Idle && sasl_state != SaslState::Finished) return;
    link_state = LinkState::CapEnded;
    send_line(IrcMessage::new_1("CAP", "END"));
}

}  // namespace tamber::engine
