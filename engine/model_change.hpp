#pragma once
// What one server message changed in the model. The message handler returns a list of
// these; the engine queues each as a `model_changed` event. Names are spelled as the
// message gave them, not folded.

#include <string>
#include <variant>

#include "engine/message_log.hpp"

namespace tamber::engine {

namespace change {
// A message was stored in the log of `target` (also sent again when a stored message has
// just taken a link preview).
struct message_added {
    std::string target;
    MessageKey key;
    bool operator==(const message_added&) const = default;
};
struct channel_joined {
    std::string channel;
    bool operator==(const channel_joined&) const = default;
};
struct channel_parted {
    std::string channel;
    bool operator==(const channel_parted&) const = default;
};
struct channel_members_changed {
    std::string channel;
    bool operator==(const channel_members_changed&) const = default;
};
struct channel_topic_changed {
    std::string channel;
    bool operator==(const channel_topic_changed&) const = default;
};
struct nick_changed {
    std::string from;
    std::string to;
    bool operator==(const nick_changed&) const = default;
};
struct channel_modes_changed {
    std::string channel;
    bool operator==(const channel_modes_changed&) const = default;
};
struct read_marker_moved {
    std::string target;
    bool operator==(const read_marker_moved&) const = default;
};
struct message_reacted {
    std::string target;
    std::string msgid;
    bool operator==(const message_reacted&) const = default;
};
struct message_redacted {
    std::string target;
    std::string msgid;
    bool operator==(const message_redacted&) const = default;
};
struct metadata_changed {
    std::string target;
    std::string key;
    bool operator==(const metadata_changed&) const = default;
};
struct whois_received {
    std::string nick;
    bool operator==(const whois_received&) const = default;
};
struct channel_renamed {
    std::string from;
    std::string to;
    bool operator==(const channel_renamed&) const = default;
};
}  // namespace change

using ModelChange =
    std::variant<change::message_added, change::channel_joined, change::channel_parted,
                 change::channel_members_changed, change::channel_topic_changed,
                 change::nick_changed, change::channel_modes_changed, change::read_marker_moved,
                 change::message_reacted, change::message_redacted, change::metadata_changed,
                 change::whois_received, change::channel_renamed>;

}  // namespace tamber::engine
