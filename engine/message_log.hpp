#pragma once
// The messages of one channel or conversation. A `MessageLog` keeps its messages ordered by
// `MessageKey` (time, then arrival sequence), indexes them by msgid, drops a message it
// already holds and evicts the oldest messages beyond its retention limit.

#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/message_key.hpp"
#include "engine/msgid_index.hpp"
#include "engine/reactions.hpp"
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

// A stored message as one record of values: what a handler or a test builds to store, and
// what `StoredMessage::unpacked` gives back.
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
    ReactionMap reactions;  // emoji -> folded nicks
    std::optional<LinkPreview> link_preview;
    bool redacted = false;
    bool operator==(const ChatMessage&) const = default;
};

// The texts of a message as views, for storing without a copy of each: the kind's payload is
// the command of `ctcp`, the target of `kick` and the new nick of `nick`, else empty.
struct MessageTexts {
    std::optional<std::string_view> msgid;
    std::string_view sender;
    std::string_view kind_text;
    std::string_view text;
    std::optional<std::string_view> account;
    std::optional<std::string_view> reply_to;
};

// A message as a log holds it, without its key (the log's map holds that). The texts never
// change once stored, so they share one heap block; the reactions and the link preview, which
// few messages get, live in a second block made when the first of them arrives. Views and
// references handed out stay valid until the message is changed or destroyed; the views of the
// texts even while the message is moved.
class StoredMessage {
  public:
    StoredMessage() = default;
    // `kind` is the index of a `MessageKind` variant.
    StoredMessage(std::size_t kind, const MessageTexts& texts, bool historical, bool own);
    // Everything of the record but its key.
    explicit StoredMessage(const ChatMessage& message);
    StoredMessage(const StoredMessage& other);
    StoredMessage& operator=(const StoredMessage& other);
    StoredMessage(StoredMessage&&) noexcept;
    StoredMessage& operator=(StoredMessage&&) noexcept;
    ~StoredMessage();

    std::optional<std::string_view> msgid() const { return optional_piece(kMsgid); }
    std::string_view sender() const { return piece(kSender); }
    // The index of the kind's `MessageKind` variant, and its payload text (empty for the
    // kinds without one).
    std::size_t kind_index() const { return kind_; }
    std::string_view kind_text() const { return piece(kKindText); }
    MessageKind kind() const;
    std::string_view text() const { return piece(kText); }
    std::optional<std::string_view> account() const { return optional_piece(kAccount); }
    std::optional<std::string_view> reply_to() const { return optional_piece(kReplyTo); }
    const Reactions& reactions() const;
    // The nick reacts with the emoji, or takes that reaction back (`Reactions::add`,
    // `Reactions::remove`).
    void add_reaction(std::string_view emoji, std::string nick);
    void remove_reaction(std::string_view emoji, std::string_view nick);
    const std::optional<LinkPreview>& link_preview() const;
    void set_link_preview(LinkPreview preview);

    // The whole record, with the key it is stored under.
    ChatMessage unpacked(const MessageKey& key) const;
    bool operator==(const StoredMessage& other) const;

    bool historical = false;
    bool own = false;
    bool redacted = false;

  private:
    struct Rare;
    // The texts in the block, in this order, each after the one before.
    enum Piece : std::size_t { kMsgid, kSender, kKindText, kText, kAccount, kReplyTo, kPieces };

    using Offset = std::uint32_t;

    // Defined here, so that the comparisons of the msgid and content indexes inline them.
    std::string_view piece(Piece which) const {
        if (!texts_) return {};
        const std::size_t begin = which == 0 ? 0 : piece_end(which - 1);
        return {texts_.get() + kPieces * sizeof(Offset) + begin, piece_end(which) - begin};
    }
    // The piece, or absent when it was not given (only the optional texts can be absent).
    std::optional<std::string_view> optional_piece(Piece which) const {
        if ((present_ >> which & 1) == 0) return std::nullopt;
        return piece(which);
    }
    std::size_t piece_end(std::size_t which) const {
        Offset end;
        std::memcpy(&end, texts_.get() + which * sizeof(Offset), sizeof end);
        return end;
    }

    // The end offset of every piece (as 32-bit numbers: a message's texts come from one
    // received line or one merged multiline batch), then the bytes of the pieces. Null when
    // every text is empty.
    std::unique_ptr<char[]> texts_;
    std::unique_ptr<Rare> rare_;
    std::uint8_t kind_ = 0;
    std::uint8_t present_ = 0;  // bit per Piece: the optional texts that are present
};

// Whether `MessageLog::insert` may drop a message without msgid that equals a stored one
// of the same millisecond. A caller that knows two such messages are distinct (a message
// without msgid and without server time, say) asks for the msgid test alone.
enum class DuplicateTest : std::uint8_t { msgid_or_content, msgid_only };

struct MessageLog {
    using Messages = std::map<MessageKey, StoredMessage>;
    Messages messages;
    // Points into `messages`: a copy of the log builds its own.
    MsgidIndex by_msgid;
    std::uint64_t retention = 1;  // at least 1

    MessageLog() = default;
    explicit MessageLog(std::uint64_t retention_limit);
    MessageLog(const MessageLog& other);
    MessageLog& operator=(const MessageLog& other);
    MessageLog(MessageLog&&) noexcept = default;
    MessageLog& operator=(MessageLog&&) noexcept = default;

    // Stores the message under `key` unless it is a duplicate: a msgid already held, or
    // (with `DuplicateTest::msgid_or_content` and no msgid) a stored message of the same
    // `time_ms` with byte-equal sender, text and kind. Then evicts the oldest messages
    // beyond `retention`. Returns true when stored (even if evicted again at once), false
    // for a duplicate, which leaves the log unchanged.
    bool insert(const MessageKey& key, StoredMessage message,
                DuplicateTest test = DuplicateTest::msgid_or_content);
    bool insert(const ChatMessage& message, DuplicateTest test = DuplicateTest::msgid_or_content) {
        return insert(message.key, StoredMessage(message), test);
    }

    // The stored message with that msgid under its key, or nullptr. Valid until the log next
    // changes.
    Messages::value_type* find_msgid(std::string_view msgid);
    // The stored message with that msgid, or nullptr. Valid until the log next changes.
    StoredMessage* get_by_msgid(std::string_view msgid);
    const StoredMessage* get_by_msgid(std::string_view msgid) const;

    // The same messages under the same keys, and the same retention.
    bool operator==(const MessageLog& other) const;

  private:
    // A message of a crowded millisecond, as the content index holds it: its time, the hash of
    // the content that the duplicate test compares, its sequence number, and the message. Map
    // nodes stay where they are, so the pointer lives as long as the message; a copy of the
    // log points anew.
    struct ContentEntry {
        std::uint64_t time_ms;
        std::uint64_t hash;
        std::uint64_t seq;
        const Messages::value_type* message;
    };
    // Orders the content index by time, hash, the content itself and sequence number: the
    // hash keeps most comparisons to numbers, and the content keeps the worst case, where
    // a server sends texts crafted to share one hash, to a logarithm. A time alone, or a time
    // with a message and its hash, finds its range in it.
    struct ByContent {
        using is_transparent = void;
        struct Time {
            std::uint64_t time_ms;
        };
        struct Content {
            std::uint64_t time_ms;
            std::uint64_t hash;
            const StoredMessage* message;
        };
        bool operator()(const ContentEntry& a, const ContentEntry& b) const { return less(a, b); }
        bool operator()(const ContentEntry& a, const Content& b) const { return less(a, b); }
        bool operator()(const Content& a, const ContentEntry& b) const { return less(a, b); }
        bool operator()(const ContentEntry& a, Time b) const { return a.time_ms < b.time_ms; }
        bool operator()(Time a, const ContentEntry& b) const { return a.time_ms < b.time_ms; }

      private:
        // The time and the hash, numbers at hand, settle nearly every comparison; only equal
        // ones compare texts.
        template <class A, class B>
        static bool less(const A& a, const B& b) {
            if (a.time_ms != b.time_ms) return a.time_ms < b.time_ms;
            if (a.hash != b.hash) return a.hash < b.hash;
            return less_by_content(a, b);
        }
        // By content, and two entries of one content by sequence number.
        static bool less_by_content(const ContentEntry& a, const ContentEntry& b);
        static bool less_by_content(const ContentEntry& a, const Content& b);
        static bool less_by_content(const Content& a, const ContentEntry& b);
    };

    // Whether a stored message of the key's millisecond has the message's content. `hash` is
    // the message's content hash when that millisecond is crowded, else absent.
    bool holds_content(const MessageKey& key, const StoredMessage& message,
                       std::optional<std::uint64_t> hash) const;
    bool crowded(std::uint64_t time_ms) const;
    // Keeps `crowded_` in step with `messages` after a message is stored or before it goes.
    // `hash` as for `holds_content`, taken before the message was stored.
    void index_content(Messages::const_iterator stored, std::optional<std::uint64_t> hash);
    void unindex_content(Messages::const_iterator leaving);

    // Every message of each millisecond that has held more than `searched_in_place`
    // messages, so that the duplicate test finds an equal message of that millisecond in a
    // logarithm of their number, whatever texts a server sends. A millisecond not in it holds
    // a few messages, searched in place; one in it has all its messages there. The usual log,
    // one message a millisecond, keeps it empty.
    std::set<ContentEntry, ByContent> crowded_;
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
