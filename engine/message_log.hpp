#pragma once
// The messages of one channel or conversation. A `MessageLog` keeps its messages ordered by
// `MessageKey` (time, then arrival sequence), indexes them by msgid, drops a message it
// already holds and evicts the oldest messages beyond its retention limit.

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/message_key.hpp"
#include "engine/msgid_index.hpp"
#include "protocol/message.hpp"

namespace tamber::engine {

namespace message_kind {
struct privmsg {
    bool operator==(const privmsg&) const = default;
};
struct notice {
    bool operator==(const notice&) const = default;
};
// A CTCP body; `command` in ASCII upper case (ACTION included).
struct ctcp {
    std::string command;
    bool operator==(const ctcp&) const = default;
};
struct tagmsg {
    bool operator==(const tagmsg&) const = default;
};
// The kinds below belong to the stored format; no handler stores them.
struct join {
    bool operator==(const join&) const = default;
};
struct part {
    bool operator==(const part&) const = default;
};
struct quit {
    bool operator==(const quit&) const = default;
};
struct kick {
    std::string target;
    bool operator==(const kick&) const = default;
};
struct nick {
    std::string new_nick;
    bool operator==(const nick&) const = default;
};
struct topic {
    bool operator==(const topic&) const = default;
};
struct mode {
    bool operator==(const mode&) const = default;
};
}  // namespace message_kind

// What a stored message is. Equality compares the payload too, as the duplicate test needs.
using MessageKind =
    std::variant<message_kind::privmsg, message_kind::notice, message_kind::ctcp,
                 message_kind::tagmsg, message_kind::join, message_kind::part, message_kind::quit,
                 message_kind::kick, message_kind::nick, message_kind::topic, message_kind::mode>;

struct LinkPreview {
    std::string title;
    std::optional<std::string> snippet;
    std::optional<std::string> image;
    bool operator==(const LinkPreview&) const = default;
};

struct ChatMessage {
    MessageKey key;
    std::optional<std::string> msgid;
    std::string sender;  // the source's name, unfolded; empty without a source
    MessageKind kind;
    std::string text;
    std::optional<std::string> account;
    bool historical = false;
    bool own = false;
    std::optional<std::string> reply_to;
    std::map<std::string, std::vector<std::string>> reactions;  // emoji -> folded nicks
    std::optional<LinkPreview> link_preview;
    bool redacted = false;
    bool operator==(const ChatMessage&) const = default;
};

// Whether `MessageLog::insert` may drop a message without msgid that equals a stored one
// of the same millisecond. A caller that knows two such messages are distinct (a message
// without msgid and without server time, say) asks for the msgid test alone.
enum class DuplicateTest : std::uint8_t { msgid_or_content, msgid_only };

struct MessageLog {
    std::map<MessageKey, ChatMessage> messages;
    MsgidIndex by_msgid;
    std::uint64_t retention = 1;  // at least 1

    MessageLog() = default;
    explicit MessageLog(std::uint64_t retention_limit);

    // Stores the message unless it is a duplicate: a msgid already held, or (with
    // `DuplicateTest::msgid_or_content` and no msgid) a stored message of the same
    // `time_ms` with byte-equal sender, text and kind. Then evicts the oldest messages
    // beyond `retention`. Returns true when stored (even if evicted again at once), false
    // for a duplicate, which leaves the log unchanged.
    bool insert(ChatMessage message, DuplicateTest test = DuplicateTest::msgid_or_content);

    // The stored message with that msgid, or nullptr. Valid until the log next changes.
    ChatMessage* get_by_msgid(std::string_view msgid);
    const ChatMessage* get_by_msgid(std::string_view msgid) const;

    bool operator==(const MessageLog&) const = default;
};

// A link preview carried in the tags of a TAGMSG, and the msgid it belongs to.
struct LinkPreviewTags {
    std::string reply_msgid;
    std::string title;
    std::optional<std::string> snippet;
    std::optional<std::string> image;
    bool operator==(const LinkPreviewTags&) const = default;
};

// Reads a link preview out of a message's tags (the last tag of each key decides, as
// `IrcMessage::tag` finds it): absent without a valued title tag or a reply msgid.
std::optional<LinkPreviewTags> link_preview_from_tags(const protocol::IrcMessage& message);

}  // namespace tamber::engine
