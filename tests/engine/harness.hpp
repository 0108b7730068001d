/*
 * Turns engine output into strings a test can compare. `describe` renders a model change or an
 * event as the name of its variant alternative, looked up by `index()` in a local table, followed
 * by fields written through `detail::Fields`. `Transcript` owns one `Engine`, passes host
 * operations to it, and drains its `transmit` and `events` deques from the front. Each queued item
 * is therefore returned once and in queue order, and a second drain with nothing new yields an
 * empty list. The name tables must list the alternatives in the variants' declaration order,
 * because `names[index()]` is the only link between them.
 */
#pragma once
// Transcript harness for engine tests: drives an `Engine` only through its public
// operations and reads its queues as a host would. Feed server lines, then compare the
// outbound lines (as strings without CR LF) and the events (in the readable form of
// `describe`) against literal lists:
//
//     Transcript t;
//     t.connect();
//     t.server("PING :a b");
//     EXPECT_EQ(t.sent(), Lines{"PONG :a b"});
//     EXPECT_EQ(t.events(), Lines{});

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/engine.hpp"

namespace tamber::engine::testing {

using Lines = std::vector<std::string>;

// Sets only the nick on a default `Config`; every `Transcript` starts from this with nick "me"
// unless a test passes its own.
inline Config config_for(std::string nick) {
    Config config;
    config.nick = std::move(nick);
    return config;
}

namespace detail {

// Appends " name=value" for each field; lists as [a,b], absent values as (none).
struct Fields {
    // Each `add` prefixes a space, so a non-empty result starts with one and can be joined
    // directly after the kind name.
    std::string out;
    Fields& add(std::string_view name, std::string_view value) {
        out.append(" ").append(name).append("=").append(value);
        return *this;
    }
    // Needed because a `std::string` converts equally well to `std::string_view` and to
    // `std::optional<std::string>`, which would make the call ambiguous without an exact match.
    Fields& add(std::string_view name, const std::string& value) {
        return add(name, std::string_view(value));
    }
    // Without this overload a string literal would bind to the `bool` overload, since
    // pointer-to-bool is a standard conversion and beats the user-defined one to
    // `std::string_view`; the `bool` overload itself relies on this.
    Fields& add(std::string_view name, const char* value) {
        return add(name, std::string_view(value));
    }
    Fields& add(std::string_view name, const std::optional<std::string>& value) {
        // An empty optional renders as "(none)", so it stays distinct from a present empty string,
        // which renders as nothing after "=".
        return add(name, value ? std::string_view(*value) : std::string_view("(none)"));
    }
    Fields& add(std::string_view name, bool value) { return add(name, value ? "true" : "false"); }
    Fields& add(std::string_view name, std::uint64_t value) {
        return add(name, std::to_string(value));
    }
    Fields& add(std::string_view name, const std::vector<std::string>& values) {
        std::string list = "[";
        // The comma goes before every element but the first: {"a","b"} gives "[a,b]", and an empty
        // vector gives "[]".
        for (std::size_t i = 0; i < values.size(); ++i) list.append(i ? "," : "").append(values[i]);
        return add(name, list + "]");
    }
    Fields& add(std::string_view name, const MessageKey& key) {
        // Renders as time_ms/seq, for example key {1000, 0} becomes "1000/0", the form the tests
        // write literally.
        return add(name, std::to_string(key.time_ms) + "/" + std::to_string(key.seq));
    }
};

// Indexed by the enumerator's integer value, so the entries follow the order of the enumeration
// they name.
inline constexpr std::string_view sasl_failure_names[] = {
    "rejected",           "too_long", "aborted", "already_authenticated", "no_shared_mechanism",
    "server_not_verified"};
inline constexpr std::string_view severity_names[] = {"fail", "warn", "note"};

}  // namespace detail

// "message_added target=#c key=1000/0", "nick_changed from=a to=b", ...
inline std::string describe(const ModelChange& change) {
    // Indexed by `change.index()`, so the order must match the alternatives of `ModelChange`.
    static constexpr std::string_view names[] = {
        "message_added",           "channel_joined",        "channel_parted",
        "channel_members_changed", "channel_topic_changed", "nick_changed",
        "channel_modes_changed",   "read_marker_moved",     "message_reacted",
        "message_redacted",        "metadata_changed",      "whois_received",
        "channel_renamed"};
    detail::Fields f;
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, change::message_added>) {
                f.add("target", c.target).add("key", c.key);
            } else if constexpr (std::is_same_v<C, change::nick_changed> ||
                                 std::is_same_v<C, change::channel_renamed>) {
                f.add("from", c.from).add("to", c.to);
            } else if constexpr (std::is_same_v<C, change::read_marker_moved>) {
                f.add("target", c.target);
            } else if constexpr (std::is_same_v<C, change::message_reacted> ||
                                 std::is_same_v<C, change::message_redacted>) {
                f.add("target", c.target).add("msgid", c.msgid);
            } else if constexpr (std::is_same_v<C, change::metadata_changed>) {
                f.add("target", c.target).add("key", c.key);
            } else if constexpr (std::is_same_v<C, change::whois_received>) {
                f.add("nick", c.nick);
            } else {
                // Every alternative not matched above is rendered through its `channel` field, so
                // an alternative added without one fails to compile here.
                f.add("channel", c.channel);
            }
        },
        change);
    // For example, a message_added change with target #c and key {1000, 0} gives "message_added
    // target=#c key=1000/0".
    return std::string(names[change.index()]) + f.out;
}

// "<kind> field=value ...", the fields in declaration order; `raw_line` is followed by the
// message's wire form, `voice` by the frame's wire JSON.
inline std::string describe(const Event& event) {
    static constexpr std::string_view names[] = {"capabilities_acknowledged",
                                                 "registered",
                                                 "isupport_token",
                                                 "logged_in",
                                                 "sasl_failed",
                                                 "nick_in_use",
                                                 "model_changed",
                                                 "link_dead",
                                                 "reconnect_after",
                                                 "reconnect_abandoned",
                                                 "command_timed_out",
                                                 "allowed_commands_changed",
                                                 "bots_changed",
                                                 "auth_token",
                                                 "voice",
                                                 "typing_changed",
                                                 "presence_changed",
                                                 "server_reply",
                                                 "raw_line"};
    detail::Fields f;
    // Alternatives with no branch below add no fields, so their line is the kind name alone.
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::capabilities_acknowledged>) {
                f.add("names", e.names);
            } else if constexpr (std::is_same_v<E, event::registered>) {
                f.add("nick", e.nick);
            } else if constexpr (std::is_same_v<E, event::isupport_token>) {
                f.add("token", e.token).add("value", e.value);
            } else if constexpr (std::is_same_v<E, event::logged_in>) {
                f.add("account", e.account);
            } else if constexpr (std::is_same_v<E, event::sasl_failed>) {
                f.add("reason", detail::sasl_failure_names[static_cast<int>(e.reason)]);
            } else if constexpr (std::is_same_v<E, event::nick_in_use>) {
                f.add("refused", e.refused).add("trying", e.trying);
            } else if constexpr (std::is_same_v<E, event::model_changed>) {
                // Replaces the fields with the nested change's whole description, giving for
                // example "model_changed nick_changed from=a to=b".
                f.out = " " + describe(e.change);
            } else if constexpr (std::is_same_v<E, event::reconnect_after>) {
                f.add("after_ms", e.after_ms);
            } else if constexpr (std::is_same_v<E, event::command_timed_out>) {
                f.add("command", e.command);
            } else if constexpr (std::is_same_v<E, event::bots_changed>) {
                f.add("nick", e.nick);
            } else if constexpr (std::is_same_v<E, event::auth_token>) {
                f.add("service", e.service).add("endpoint", e.endpoint).add("token", e.token);
            } else if constexpr (std::is_same_v<E, event::voice>) {
                f.add("channel", e.channel).add("signal", signal::to_wire_json(e.signal));
            } else if constexpr (std::is_same_v<E, event::typing_changed>) {
                f.add("target", e.target).add("nick", e.nick).add("active", e.active);
            } else if constexpr (std::is_same_v<E, event::presence_changed>) {
                f.add("nick", e.nick).add("online", e.online);
            } else if constexpr (std::is_same_v<E, event::server_reply>) {
                f.add("severity", detail::severity_names[static_cast<int>(e.severity)])
                    .add("command", e.command)
                    .add("code", e.code)
                    .add("context", e.context)
                    .add("text", e.text);
            } else if constexpr (std::is_same_v<E, event::raw_line>) {
                f.out = " ";
                // `fmt` appends the message's wire form after the space, giving for example
                // "raw_line @label=l1 :srv ACK".
                e.message.fmt(f.out);
            }
        },
        event);
    return std::string(names[event.index()]) + f.out;
}

// One engine and the host's side of it.
class Transcript {
  public:
    explicit Transcript(Config config = config_for("me"))
        : engine(Engine::create(std::move(config))) {}

    // Public so that tests can set engine state directly and inspect it, such as `caps`, `pending`
    // and `label_counter`.
    Engine engine;

    // Reports the transport up and throws away the registration burst.
    void connect() {
        engine.handle_connected();
        // Without this, the registration lines and any events queued on connecting would lead the
        // first `sent()` and `events()` of every test.
        discard();
    }

    // Feeds one server line, CR LF appended.
    void server(std::string_view line) {
        std::string bytes(line);
        // The terminator makes the engine see one complete line; `bytes` feeds partial or
        // unterminated input instead.
        bytes += "\r\n";
        engine.handle_bytes(bytes);
    }
    void server(std::initializer_list<std::string_view> lines) {
        for (const std::string_view line : lines) server(line);
    }
    // Feeds bytes exactly as given.
    void bytes(std::string_view raw) { engine.handle_bytes(raw); }

    void execute(const Command& command) { engine.execute(command); }
    // `unix_ms` defaults to 0 for tests that only care about the monotonic clock.
    void tick(std::uint64_t monotonic_ms, std::uint64_t unix_ms = 0) {
        engine.tick(monotonic_ms, unix_ms);
    }

    // Takes every queued outbound line, CR LF stripped (a line without it is kept whole, so
    // a missing ending shows in the comparison).
    Lines sent() {
        Lines lines;
        while (!engine.transmit.empty()) {
            std::string line = std::move(engine.transmit.front());
            engine.transmit.pop_front();
            // "JOIN #a\r\n" becomes "JOIN #a", while a line lacking CR LF is kept whole and so
            // shows up as a mismatch.
            if (line.size() >= 2 && line.ends_with("\r\n")) line.resize(line.size() - 2);
            lines.push_back(std::move(line));
        }
        return lines;
    }

    // Takes every queued event, each in the form of `describe`.
    Lines events() {
        Lines lines;
        while (!engine.events.empty()) {
            lines.push_back(describe(engine.events.front()));
            engine.events.pop_front();
        }
        return lines;
    }

    // Takes every queued event as it is.
    std::vector<Event> raw_events() {
        // The events are moved out, and the moved-from elements stay in the deque until the
        // `clear` below removes them.
        std::vector<Event> taken(std::make_move_iterator(engine.events.begin()),
                                 std::make_move_iterator(engine.events.end()));
        engine.events.clear();
        return taken;
    }

    // Throws away both queues.
    void discard() {
        engine.transmit.clear();
        engine.events.clear();
    }
};

}  // namespace tamber::engine::testing
