/*
 * Turns engine events and model changes into compact JSON objects by visiting each variant with a
 * struct that has one overload per alternative. serialize_event opens an ObjectWriter on the
 * output string, EventMembers writes "type" first and then the payload members, and the object is
 * closed after the visit. A model_changed event nests its change as an inner object, which
 * serialize_model_change writes the same way through ChangeMembers. Enum payloads become fixed
 * lowercase names through the two switch helpers. Message keys are written by hand as a two-member
 * object rather than through a writer.
 */
#include "host_json/event.hpp"

#include <string_view>
#include <utility>

#include "host_json/irc_message.hpp"
#include "host_json/signal.hpp"
#include "host_json/writer.hpp"

namespace tamber::host_json {
namespace {

namespace ev = engine::event;
namespace ch = engine::change;

// Each SaslFailure enumerator maps to the same spelling as its name. A new enumerator needs its
// own case here, because falling through to std::unreachable is undefined behaviour.
std::string_view sasl_failure_name(engine::SaslFailure reason) {
    using engine::SaslFailure;
    switch (reason) {
        case SaslFailure::rejected:
            return "rejected";
        case SaslFailure::too_long:
            return "too_long";
        case SaslFailure::aborted:
            return "aborted";
        case SaslFailure::already_authenticated:
            return "already_authenticated";
        case SaslFailure::no_shared_mechanism:
            return "no_shared_mechanism";
        case SaslFailure::server_not_verified:
            return "server_not_verified";
    }
    std::unreachable();
}

// Maps each ReplySeverity to its lowercase name. As in sasl_failure_name, every enumerator needs a
// case, because std::unreachable is never a valid path.
std::string_view severity_name(engine::ReplySeverity severity) {
    using engine::ReplySeverity;
    switch (severity) {
        case ReplySeverity::fail:
            return "fail";
        case ReplySeverity::warn:
            return "warn";
        case ReplySeverity::note:
            return "note";
    }
    std::unreachable();
}

// Writes the members of each event kind after its "type".
struct EventMembers {
    // The writer of the enclosing object, held by reference, so an EventMembers must not outlive
    // the ObjectWriter it was built from.
    ObjectWriter& o;

    void operator()(const ev::capabilities_acknowledged& e) const {
        o.type("capabilities_acknowledged");
        write_string_list(o.key("names"), e.names);
    }
    void operator()(const ev::registered& e) const {
        o.type("registered");
        write_string(o.key("nick"), e.nick);
    }
    void operator()(const ev::isupport_token& e) const {
        o.type("isupport_token");
        write_string(o.key("token"), e.token);
        write_optional_string(o.key("value"), e.value);
    }
    void operator()(const ev::logged_in& e) const {
        o.type("logged_in");
        write_string(o.key("account"), e.account);
    }
    void operator()(const ev::sasl_failed& e) const {
        o.type("sasl_failed");
        write_string(o.key("reason"), sasl_failure_name(e.reason));
    }
    void operator()(const ev::nick_in_use& e) const {
        o.type("nick_in_use");
        write_string(o.key("refused"), e.refused);
        write_string(o.key("trying"), e.trying);
    }
    // serialize_model_change writes into the slot that o.key returns, so the change appears as a
    // nested object with its own "type" member.
    void operator()(const ev::model_changed& e) const {
        o.type("model_changed");
        serialize_model_change(e.change, o.key("change"));
    }
    // Kinds without a payload write only their type, which gives {"type":"link_dead"}.
    void operator()(const ev::link_dead&) const { o.type("link_dead"); }
    void operator()(const ev::reconnect_after& e) const {
        o.type("reconnect_after");
        write_u64(o.key("after_ms"), e.after_ms);
    }
    void operator()(const ev::reconnect_abandoned&) const { o.type("reconnect_abandoned"); }
    void operator()(const ev::command_timed_out& e) const {
        o.type("command_timed_out");
        write_string(o.key("command"), e.command);
    }
    void operator()(const ev::allowed_commands_changed&) const {
        o.type("allowed_commands_changed");
    }
    void operator()(const ev::bots_changed& e) const {
        o.type("bots_changed");
        write_string(o.key("nick"), e.nick);
    }
    void operator()(const ev::auth_token& e) const {
        o.type("auth_token");
        write_string(o.key("service"), e.service);
        write_string(o.key("endpoint"), e.endpoint);
        write_string(o.key("token"), e.token);
    }
    void operator()(const ev::voice& e) const {
        o.type("voice");
        write_string(o.key("channel"), e.channel);
        // The signal is nested through serialize_signal, and "from" comes last and is null when
        // the sender is absent.
        serialize_signal(e.signal, o.key("signal"));
        write_optional_string(o.key("from"), e.from);
    }
    void operator()(const ev::typing_changed& e) const {
        o.type("typing_changed");
        write_string(o.key("target"), e.target);
        write_string(o.key("nick"), e.nick);
        write_bool(o.key("active"), e.active);
    }
    void operator()(const ev::presence_changed& e) const {
        o.type("presence_changed");
        write_string(o.key("nick"), e.nick);
        write_bool(o.key("online"), e.online);
    }
    void operator()(const ev::server_reply& e) const {
        o.type("server_reply");
        // The enum is written as its name, for example fail becomes "fail", never as its number.
        write_string(o.key("severity"), severity_name(e.severity));
        write_string(o.key("command"), e.command);
        write_string(o.key("code"), e.code);
        write_string_list(o.key("context"), e.context);
        write_string(o.key("text"), e.text);
    }
    void operator()(const ev::raw_line& e) const {
        o.type("raw_line");
        // The received message is nested in the tags, source, command and params form of
        // serialize_irc_message.
        serialize_irc_message(e.message, o.key("message"));
    }
};

// Writes the members of each change kind after its "type".
struct ChangeMembers {
    // As in EventMembers, this holds a reference to the writer of the change object that is being
    // filled.
    ObjectWriter& o;

    void operator()(const ch::message_added& c) const {
        o.type("message_added");
        write_string(o.key("target"), c.target);
        // The key is written as {"time_ms":T,"seq":S} by serialize_message_key.
        serialize_message_key(c.key, o.key("key"));
    }
    // The join, part, member, topic and mode changes share one shape, which the channel helper
    // writes as the type followed by "channel".
    void operator()(const ch::channel_joined& c) const { channel("channel_joined", c.channel); }
    void operator()(const ch::channel_parted& c) const { channel("channel_parted", c.channel); }
    void operator()(const ch::channel_members_changed& c) const {
        channel("channel_members_changed", c.channel);
    }
    void operator()(const ch::channel_topic_changed& c) const {
        channel("channel_topic_changed", c.channel);
    }
    void operator()(const ch::nick_changed& c) const { from_to("nick_changed", c.from, c.to); }
    void operator()(const ch::channel_modes_changed& c) const {
        channel("channel_modes_changed", c.channel);
    }
    void operator()(const ch::read_marker_moved& c) const {
        o.type("read_marker_moved");
        write_string(o.key("target"), c.target);
    }
    void operator()(const ch::message_reacted& c) const {
        target_msgid("message_reacted", c.target, c.msgid);
    }
    void operator()(const ch::message_redacted& c) const {
        target_msgid("message_redacted", c.target, c.msgid);
    }
    void operator()(const ch::metadata_changed& c) const {
        o.type("metadata_changed");
        write_string(o.key("target"), c.target);
        write_string(o.key("key"), c.key);
    }
    void operator()(const ch::whois_received& c) const {
        o.type("whois_received");
        write_string(o.key("nick"), c.nick);
    }
    void operator()(const ch::channel_renamed& c) const {
        from_to("channel_renamed", c.from, c.to);
    }

    // Keeps the member order of type first and then "channel" identical for all five channel-only
    // change kinds.
    void channel(std::string_view type, const std::string& name) const {
        o.type(type);
        write_string(o.key("channel"), name);
    }
    // Used by nick_changed and channel_renamed, where "from" always precedes "to".
    void from_to(std::string_view type, const std::string& from, const std::string& to) const {
        o.type(type);
        write_string(o.key("from"), from);
        write_string(o.key("to"), to);
    }
    // Used by message_reacted and message_redacted, with the target written before the msgid.
    void target_msgid(std::string_view type, const std::string& target,
                      const std::string& msgid) const {
        o.type(type);
        write_string(o.key("target"), target);
        write_string(o.key("msgid"), msgid);
    }
};

}  // namespace

// std::visit calls the EventMembers overload for the active alternative. The object is closed only
// after the visitor has written every member, so the "type" written inside the visit is the first
// member.
void serialize_event(const engine::Event& event, std::string& out) {
    ObjectWriter object(out);
    std::visit(EventMembers{object}, event);
    object.close();
}

// Reached both directly and from the model_changed overload, which passes the nested slot as out.
void serialize_model_change(const engine::ModelChange& change, std::string& out) {
    ObjectWriter object(out);
    std::visit(ChangeMembers{object}, change);
    object.close();
}

// Appends literal fragments straight to out without an ObjectWriter. For example, time_ms 1700 and
// seq 3 give {"time_ms":1700,"seq":3}.
void serialize_message_key(const engine::MessageKey& key, std::string& out) {
    out.append("{\"time_ms\":");
    write_u64(out, key.time_ms);
    out.append(",\"seq\":");
    write_u64(out, key.seq);
    out.push_back('}');
}

}  // namespace tamber::host_json
