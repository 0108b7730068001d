#pragma once
// The IRCv3 capabilities of one connection (CAP version 302): what the server offers, what
// it has enabled, and what is requested and not yet answered. The engine requests, one REQ
// line each, every capability of `supported_caps` that the server offers and that is
// neither enabled nor requested; names are compared as exact bytes everywhere. The state is
// emptied when the transport goes down.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamber::engine {

// The capabilities the engine asks for, in the order of its REQ lines.
inline constexpr std::array<std::string_view, 40> supported_caps = {
    "message-tags",
    "server-time",
    "batch",
    "labeled-response",
    "echo-message",
    "draft/multiline",
    "multi-prefix",
    "userhost-in-names",
    "extended-join",
    "account-notify",
    "account-tag",
    "away-notify",
    "chghost",
    "invite-notify",
    "setname",
    "cap-notify",
    "monitor",
    "extended-monitor",
    "draft/chathistory",
    "draft/event-playback",
    "draft/read-marker",
    "draft/typing",
    "draft/message-redaction",
    "draft/channel-rename",
    "channel-context",
    "draft/channel-context",
    "standard-replies",
    "draft/named-modes",
    "draft/metadata-2",
    "draft/extended-isupport",
    "draft/extended-isupport-0.2",
    "sasl",
    "znc.in/playback",
    "flintline/cmdslist",
    "tamberhall/channel-bots",
    "draft/bot-cmds",
    "tamberhall/whois",
    "tamberhall/invitation",
    "draft/authtoken",
    "flintline/voice",
};

// One entry of a capability list: the whole piece, and the name and value that its first
// '=' separates (no value when the piece has no '='; an empty one for "name=").
struct CapEntry {
    std::string_view piece;
    std::string_view name;
    std::optional<std::string_view> value;
};

// Splits a capability list at runs of Unicode white space, skipping empty pieces. The views
// point into `list` and stay valid as long as it does.
std::vector<CapEntry> parse_cap_list(std::string_view list);

struct CapState {
    using CapMap = std::map<std::string, std::optional<std::string>, std::less<>>;

    std::vector<std::string> requested;  // sent in a REQ line, unanswered; a name may repeat
    CapMap offered;                      // listed by LS or NEW: name -> value
    CapMap enabled;                      // acknowledged by ACK: name -> value

    bool is_enabled(std::string_view name) const { return enabled.contains(name); }

    // LS and NEW: each entry goes into `offered`, replacing an earlier one with its value.
    void apply_ls(std::string_view list);
    // ACK: each entry goes into `enabled` (its own value, else the value it was offered
    // with) and leaves `requested`; an entry "-name" leaves both instead. Returns the names
    // enabled, in list order.
    std::vector<std::string> apply_ack(std::string_view list);
    // NAK: each named capability leaves `requested`.
    void apply_nak(std::string_view list);
    // DEL: each named capability leaves `offered` and `enabled`; `requested` is untouched.
    void apply_del(std::string_view list);
    // The entries of `supported_caps` that are offered, not enabled and not requested, in
    // table order.
    std::vector<std::string> caps_to_request() const;

    bool operator==(const CapState&) const = default;
};

// One step of `CapState::caps_to_request`: the next entry of `supported_caps` at or after
// `cursor` that should be requested, with `cursor` moved past it; empty (and `cursor` at
// the end of the table) when there is none.
std::optional<std::string_view> next_cap_to_request(const CapState& caps, std::size_t& cursor);

}  // namespace tamber::engine
