#include "engine/message_log.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/indexed_list.hpp"

namespace tamber::engine {
namespace {

namespace k = message_kind;

std::optional<std::string> owned(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    return std::string(*value);
}

// The payload text of the kinds that carry one, else empty.
std::string_view payload_of(const MessageKind& kind) {
    if (const auto* ctcp = std::get_if<k::ctcp>(&kind)) return ctcp->command;
    if (const auto* kick = std::get_if<k::kick>(&kind)) return kick->target;
    if (const auto* nick = std::get_if<k::nick>(&kind)) return nick->new_nick;
    return {};
}

// The kind of that variant index, with its payload.
MessageKind kind_of(std::size_t index, std::string_view payload) {
    switch (index) {
        case 0:
            return k::privmsg{};
        case 1:
            return k::notice{};
        case 2:
            return k::ctcp{std::string(payload)};
        case 3:
            return k::tagmsg{};
        case 4:
            return k::join{};
        case 5:
            return k::part{};
        case 6:
            return k::quit{};
        case 7:
            return k::kick{std::string(payload)};
        case 8:
            return k::nick{std::string(payload)};
        case 9:
            return k::topic{};
        default:
            return k::mode{};
    }
}

// The order of what the duplicate test compares: kind, sender, the kind's text and the text.
// The kind goes first, and the text, the longest, last.
std::weak_ordering compare_content(const StoredMessage& a, const StoredMessage& b) {
    if (const auto kind = a.kind_index() <=> b.kind_index(); kind != 0) return kind;
    if (const auto sender = a.sender() <=> b.sender(); sender != 0) return sender;
    if (const auto kind_text = a.kind_text() <=> b.kind_text(); kind_text != 0) return kind_text;
    return a.text() <=> b.text();
}

bool same_content(const StoredMessage& a, const StoredMessage& b) {
    return compare_content(a, b) == 0;
}

// A hash of what `compare_content` compares: equal content, equal hash.
std::uint64_t content_hash(const StoredMessage& m) {
    const std::hash<std::string_view> hash;
    std::uint64_t h = m.kind_index();
    for (const std::string_view piece : {m.sender(), m.kind_text(), m.text()})
        h = (h ^ hash(piece)) * 0x9e3779b97f4a7c15ULL;
    return h;
}

}  // namespace

struct StoredMessage::Rare {
    Reactions reactions;
    std::optional<LinkPreview> link_preview;
};

StoredMessage::StoredMessage(std::size_t kind, const MessageTexts& texts, bool historical, bool own)
    : historical(historical), own(own), kind_(static_cast<std::uint8_t>(kind)) {
    const std::array<std::optional<std::string_view>, kPieces> pieces{
        texts.msgid, texts.sender, texts.kind_text, texts.text, texts.account, texts.reply_to};
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < kPieces; ++i) {
        if (!pieces[i]) continue;
        present_ = static_cast<std::uint8_t>(present_ | 1u << i);
        bytes += pieces[i]->size();
    }
    if (bytes == 0) return;
    constexpr std::size_t header = kPieces * sizeof(Offset);
    texts_.reset(new char[header + bytes]);
    Offset end = 0;
    for (std::size_t i = 0; i < kPieces; ++i) {
        const std::string_view text = pieces[i].value_or(std::string_view());
        // An absent or empty piece may have no storage at all: copy only what there is.
        if (!text.empty()) std::memcpy(texts_.get() + header + end, text.data(), text.size());
        end += static_cast<Offset>(text.size());
        std::memcpy(texts_.get() + i * sizeof(Offset), &end, sizeof end);
    }
}

StoredMessage::StoredMessage(const ChatMessage& m)
    : StoredMessage(
          m.kind.index(),
          MessageTexts{m.msgid, m.sender, payload_of(m.kind), m.text, m.account, m.reply_to},
          m.historical, m.own) {
    redacted = m.redacted;
    if (!m.reactions.empty()) {
        rare_ = std::make_unique<Rare>();
        rare_->reactions = Reactions(m.reactions);
    }
    if (m.link_preview) set_link_preview(*m.link_preview);
}

StoredMessage::StoredMessage(const StoredMessage& other)
    : historical(other.historical),
      own(other.own),
      redacted(other.redacted),
      kind_(other.kind_),
      present_(other.present_) {
    if (other.texts_) {
        const std::size_t size = kPieces * sizeof(Offset) + other.piece_end(kPieces - 1);
        texts_.reset(new char[size]);
        std::memcpy(texts_.get(), other.texts_.get(), size);
    }
    if (other.rare_) rare_ = std::make_unique<Rare>(*other.rare_);
}

StoredMessage& StoredMessage::operator=(const StoredMessage& other) {
    if (this != &other) *this = StoredMessage(other);
    return *this;
}

StoredMessage::StoredMessage(StoredMessage&&) noexcept = default;
StoredMessage& StoredMessage::operator=(StoredMessage&&) noexcept = default;
StoredMessage::~StoredMessage() = default;

MessageKind StoredMessage::kind() const {
    return kind_of(kind_, kind_text());
}

const Reactions& StoredMessage::reactions() const {
    static const Reactions none;
    return rare_ ? rare_->reactions : none;
}

void StoredMessage::add_reaction(std::string_view emoji, std::string nick) {
    if (!rare_) rare_ = std::make_unique<Rare>();
    rare_->reactions.add(emoji, std::move(nick));
}

void StoredMessage::remove_reaction(std::string_view emoji, std::string_view nick) {
    if (rare_) rare_->reactions.remove(emoji, nick);
}

const std::optional<LinkPreview>& StoredMessage::link_preview() const {
    static const std::optional<LinkPreview> none;
    return rare_ ? rare_->link_preview : none;
}

void StoredMessage::set_link_preview(LinkPreview preview) {
    if (!rare_) rare_ = std::make_unique<Rare>();
    rare_->link_preview = std::move(preview);
}

ChatMessage StoredMessage::unpacked(const MessageKey& key) const {
    return ChatMessage{key,
                       owned(msgid()),
                       std::string(sender()),
                       kind(),
                       std::string(text()),
                       owned(account()),
                       historical,
                       own,
                       owned(reply_to()),
                       reactions().map(),
                       link_preview(),
                       redacted};
}

bool StoredMessage::operator==(const StoredMessage& other) const {
    return msgid() == other.msgid() && same_content(*this, other) && account() == other.account() &&
           historical == other.historical && own == other.own && reply_to() == other.reply_to() &&
           reactions() == other.reactions() && link_preview() == other.link_preview() &&
           redacted == other.redacted;
}

MessageLog::MessageLog(std::uint64_t retention_limit)
    : retention(std::max<std::uint64_t>(retention_limit, 1)) {}

MessageLog::MessageLog(const MessageLog& other)
    : messages(other.messages), retention(other.retention) {
    for (auto& entry : messages)
        if (entry.second.msgid()) by_msgid.insert(entry);
    // The copies sort as their originals do, so each goes at the end.
    for (ContentEntry entry : other.crowded_) {
        entry.message = &*messages.find(MessageKey{entry.time_ms, entry.seq});
        crowded_.insert(crowded_.end(), entry);
    }
}

MessageLog& MessageLog::operator=(const MessageLog& other) {
    if (this != &other) *this = MessageLog(other);
    return *this;
}

bool MessageLog::insert(const MessageKey& key, StoredMessage message, DuplicateTest test) {
    const std::optional<std::string_view> msgid = message.msgid();
    // A message of a crowded millisecond is hashed once, for the duplicate test and the index.
    const std::optional<std::uint64_t> hash =
        crowded(key.time_ms) ? std::optional(content_hash(message)) : std::nullopt;
    if (msgid) {
        if (by_msgid.find(*msgid) != nullptr) return false;
    } else if (test == DuplicateTest::msgid_or_content && holds_content(key, message, hash)) {
        return false;
    }

    // Messages mostly arrive in time order, so the newest end is the usual place.
    auto place = messages.end();
    if (!messages.empty() && !(messages.rbegin()->first < key)) place = messages.lower_bound(key);
    if (place != messages.end() && place->first == key) {
        // Keys are unique within a model; should one repeat anyway, the index must not keep
        // pointing at the message it replaces.
        if (place->second.msgid()) by_msgid.erase(*place);
        unindex_content(place);
        place = messages.erase(place);
    }
    // The msgid's view stays valid: moving the message keeps its block of texts.
    const auto stored = messages.emplace_hint(place, key, std::move(message));
    if (msgid) by_msgid.insert(*stored);
    index_content(stored, hash);

    while (messages.size() > retention) {
        const auto oldest = messages.begin();
        if (oldest->second.msgid()) by_msgid.erase(*oldest);
        unindex_content(oldest);
        messages.erase(oldest);
    }
    return true;
}

bool MessageLog::ByContent::less_by_content(const ContentEntry& a, const ContentEntry& b) {
    if (const auto content = compare_content(a.message->second, b.message->second); content != 0)
        return content < 0;
    return a.seq < b.seq;
}

bool MessageLog::ByContent::less_by_content(const ContentEntry& a, const Content& b) {
    return compare_content(a.message->second, *b.message) < 0;
}

bool MessageLog::ByContent::less_by_content(const Content& a, const ContentEntry& b) {
    return compare_content(*a.message, b.message->second) < 0;
}

bool MessageLog::crowded(std::uint64_t time_ms) const {
    return !crowded_.empty() && crowded_.find(ByContent::Time{time_ms}) != crowded_.end();
}

bool MessageLog::holds_content(const MessageKey& key, const StoredMessage& message,
                               std::optional<std::uint64_t> hash) const {
    // In a crowded millisecond only the messages of the same hash have their texts compared.
    if (hash) return crowded_.contains(ByContent::Content{key.time_ms, *hash, &message});
    for (auto it = messages.lower_bound(MessageKey{key.time_ms, 0});
         it != messages.end() && it->first.time_ms == key.time_ms; ++it) {
        if (same_content(it->second, message)) return true;
    }
    return false;
}

void MessageLog::index_content(Messages::const_iterator stored, std::optional<std::uint64_t> hash) {
    const std::uint64_t time_ms = stored->first.time_ms;
    if (hash) {
        crowded_.insert(ContentEntry{time_ms, *hash, stored->first.seq, &*stored});
        return;
    }
    // The millisecond held at most searched_in_place messages before this one: count its
    // neighbours (no further than one past that) to learn whether it has just become crowded.
    // A message of a new millisecond, the usual case, stops both walks at once. The walk
    // forward stops at the last message rather than stepping to the end: from the newest
    // message, where most are stored, that step climbs the whole height of the tree.
    std::size_t count = 1;
    for (auto it = stored; it != messages.begin() && count <= searched_in_place; ++count) {
        if ((--it)->first.time_ms != time_ms) break;
    }
    const auto last = std::prev(messages.end());
    for (auto it = stored; it != last && count <= searched_in_place; ++count) {
        if ((++it)->first.time_ms != time_ms) break;
    }
    if (count <= searched_in_place) return;
    for (auto it = messages.lower_bound(MessageKey{time_ms, 0});
         it != messages.end() && it->first.time_ms == time_ms; ++it)
        crowded_.insert(ContentEntry{time_ms, content_hash(it->second), it->first.seq, &*it});
}

void MessageLog::unindex_content(Messages::const_iterator leaving) {
    const std::uint64_t time_ms = leaving->first.time_ms;
    if (crowded(time_ms)) {
        crowded_.erase(
            ContentEntry{time_ms, content_hash(leaving->second), leaving->first.seq, &*leaving});
    }
}

MessageLog::Messages::value_type* MessageLog::find_msgid(std::string_view msgid) {
    return by_msgid.find(msgid);
}

StoredMessage* MessageLog::get_by_msgid(std::string_view msgid) {
    Messages::value_type* entry = by_msgid.find(msgid);
    return entry == nullptr ? nullptr : &entry->second;
}

const StoredMessage* MessageLog::get_by_msgid(std::string_view msgid) const {
    const Messages::value_type* entry = by_msgid.find(msgid);
    return entry == nullptr ? nullptr : &entry->second;
}

bool MessageLog::operator==(const MessageLog& other) const {
    return messages == other.messages && retention == other.retention;
}

std::optional<LinkPreviewTags> link_preview_from_tags(const protocol::IrcMessage& message) {
    const auto title = message.tag("flintline/link-preview-title");
    if (!title) return std::nullopt;
    auto reply = message.tag("+reply");
    if (!reply) reply = message.tag("+draft/reply");
    if (!reply) return std::nullopt;
    return LinkPreviewTags{std::string(*reply), std::string(*title),
                           owned(message.tag("flintline/link-preview-snippet")),
                           owned(message.tag("flintline/link-preview-meta"))};
}

}  // namespace tamber::engine
