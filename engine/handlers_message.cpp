// Chat messages: PRIVMSG, NOTICE and TAGMSG. A TAGMSG may carry a reaction to a stored
// message or a link preview for one; everything else is stored in the log of its channel or
// private conversation, with the unread and mention counters moved for live messages of
// others.

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/apply_handlers.hpp"
#include "protocol/server_time.hpp"
#include "protocol/unicode.hpp"
#include "protocol/utf8.hpp"

namespace tamber::engine {

using protocol::IrcMessage;

Channel* find_channel(InboundContext& context, std::string_view name) {
    const auto channel = context.model.channels.find(fold(context, name));
    return channel == context.model.channels.end() ? nullptr : &channel->second;
}

MessageLog* log_of_target(InboundContext& context, std::string_view target) {
    const std::string key = fold(context, target);
    if (const auto channel = context.model.channels.find(key);
        channel != context.model.channels.end()) {
        return &channel->second.log;
    }
    if (const auto conversation = context.model.conversations.find(key);
        conversation != context.model.conversations.end()) {
        return &conversation->second.log;
    }
    return nullptr;
}

namespace {

// The ASCII nick characters: letters, digits and ten signs.
constexpr auto kAsciiNickChars = [] {
    std::array<bool, 128> table{};
    for (char c = 'a'; c <= 'z'; ++c) table[static_cast<unsigned char>(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c) table[static_cast<unsigned char>(c)] = true;
    for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = true;
    for (const char c : std::string_view("[]\\`_^{}|-"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

}  // namespace

bool is_nick_char(char32_t c) {
    if (c < 0x80) return kAsciiNickChars[c];
    if (protocol::is_alphabetic(c)) return true;
    const auto category = protocol::general_category(c);
    return category == protocol::GeneralCategory::Nd || category == protocol::GeneralCategory::Nl ||
           category == protocol::GeneralCategory::No;
}

namespace {

// The character that ends just before byte `end` of the text (end > 0).
char32_t char_before(std::string_view text, std::size_t end) {
    if (const auto last = static_cast<unsigned char>(text[end - 1]); last < 0x80) return last;
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    std::size_t pos = start;
    const char32_t c = protocol::next_utf8_char(text, pos);
    return pos == end ? c : protocol::kReplacementChar;
}

char32_t char_at(std::string_view text, std::size_t pos) {
    if (const auto first = static_cast<unsigned char>(text[pos]); first < 0x80) return first;
    return protocol::next_utf8_char(text, pos);
}

// Fills border[i] with the length of the longest border of the needle's first i + 1 bytes:
// the longest shorter prefix that is also their suffix. `border` holds one entry a byte.
void fill_longest_borders(std::string_view needle, std::span<std::size_t> border) {
    border[0] = 0;
    std::size_t length = 0;
    for (std::size_t i = 1; i < needle.size(); ++i) {
        while (length > 0 && needle[i] != needle[length]) length = border[length - 1];
        if (needle[i] == needle[length]) ++length;
        border[i] = length;
    }
}

}  // namespace

bool mentions_nick(protocol::CaseMapping mapping, std::string_view nick, std::string_view text) {
    // The text is folded as it is searched, each byte once, and not copied. Folding touches
    // ASCII bytes only and maps them to ASCII, so positions in the text are positions in the
    // folded text and a match never splits a character; a neighbour is folded before it is
    // judged. The search is a prefix-function matcher: after a mismatch it falls back to the
    // longest border of what has matched instead of reading the text again, so it costs one
    // pass over the nick and one over the text.
    // Folding keeps the length, so a nick longer than the text is ruled out before it is
    // folded: the cost stays bounded by the text, however long the own nick.
    if (nick.empty() || nick.size() > text.size()) return false;
    const std::string needle = mapping.fold(nick);
    // The table of a nick of ordinary length stays on the stack; a longer one is allocated.
    std::array<std::size_t, 32> short_border;
    std::vector<std::size_t> long_border(needle.size() > short_border.size() ? needle.size() : 0);
    const std::span<std::size_t> border =
        long_border.empty() ? std::span(short_border).first(needle.size()) : std::span(long_border);
    fill_longest_borders(needle, border);
    const auto nick_char = [&](char32_t c) {
        if (c < 0x80) c = static_cast<unsigned char>(mapping.fold_char(static_cast<char>(c)));
        return is_nick_char(c);
    };
    // While nothing has matched, the search skips to the next byte that folds to the needle's
    // first byte: itself or at most one other, since folding changes only A-Z and the bracket
    // and tilde characters. Each is found with a byte search whose result is kept until the
    // search passes it, so that no stretch of the text is searched twice for the same byte.
    const char first = needle[0];
    char first_other = first;
    for (const char c : {static_cast<char>(first - 'a' + 'A'), '[', '\\', ']', '~'}) {
        if (c != first && mapping.fold_char(c) == first) first_other = c;
    }
    std::size_t next_first = text.find(first);
    std::size_t next_other = first_other == first ? std::string_view::npos : text.find(first_other);
    const auto next_candidate = [&](std::size_t pos) {
        if (next_first < pos) next_first = text.find(first, pos);
        if (next_other < pos) next_other = text.find(first_other, pos);
        return std::min(next_first, next_other);
    };
    std::size_t matched = 0;  // how many of the needle's first bytes end just before `pos`
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (matched == 0) {
            pos = next_candidate(pos);
            if (pos == std::string_view::npos) return false;
        }
        const char c = mapping.fold_char(text[pos++]);
        while (matched > 0 && needle[matched] != c) matched = border[matched - 1];
        if (needle[matched] == c) ++matched;
        if (matched < needle.size()) continue;
        const std::size_t start = pos - needle.size();
        const bool touched_before = start > 0 && nick_char(char_before(text, start));
        const bool touched_after = pos < text.size() && nick_char(char_at(text, pos));
        if (!touched_before && !touched_after) return true;
        // Rejected: the search starts afresh at its end, so occurrences never overlap.
        matched = 0;
    }
    return false;
}

namespace {

// The msgid that the message answers: "+reply", else "+draft/reply".
std::optional<std::string_view> reply_msgid(const IrcMessage& message) {
    if (auto reply = message.tag("+reply")) return reply;
    return message.tag("+draft/reply");
}

// Adds or takes the folded sender's reaction on the stored message the TAGMSG answers.
// Empty when the TAGMSG carries no reaction or its message is not held: it is then stored
// as a message of its own.
std::optional<Changes> apply_reaction(InboundContext& context, const IrcMessage& message) {
    const auto react = message.tag("+draft/react");
    const auto unreact = message.tag("+draft/unreact");
    if (!react && !unreact) return std::nullopt;
    const auto reply = reply_msgid(message);
    if (!reply) return std::nullopt;
    MessageLog* log = log_of_target(context, message.params[0]);
    if (log == nullptr) return std::nullopt;
    StoredMessage* reacted = log->get_by_msgid(*reply);
    if (reacted == nullptr) return std::nullopt;

    std::string folded_sender = fold(context, sender_of(message));
    if (react)
        reacted->add_reaction(*react, std::move(folded_sender));
    else
        reacted->remove_reaction(*unreact, folded_sender);
    return Changes{change::message_reacted{message.params[0], std::string(*reply)}};
}

// Attaches the link preview of a TAGMSG to the stored message it names. Empty when the
// TAGMSG carries no preview; a preview for a message that is not held changes nothing.
std::optional<Changes> apply_link_preview(InboundContext& context, const IrcMessage& message) {
    auto preview = link_preview_from_tags(message);
    if (!preview) return std::nullopt;
    MessageLog* log = log_of_target(context, message.params[0]);
    auto* target = log == nullptr ? nullptr : log->find_msgid(preview->reply_msgid);
    if (target == nullptr) return Changes{};
    target->second.set_link_preview(LinkPreview{
        std::move(preview->title), std::move(preview->snippet), std::move(preview->image)});
    return Changes{change::message_added{message.params[0], target->first}};
}

// The kind of a PRIVMSG, NOTICE or TAGMSG body (as the index of its `MessageKind`
// variant), the kind's payload and the text, which views the message.
struct Body {
    std::size_t kind;
    std::string command;  // the CTCP command in ASCII upper case, else empty
    std::string_view text;
};

Body body_of(const IrcMessage& message) {
    const auto index = [](const MessageKind& kind) { return kind.index(); };
    if (message.command_is("TAGMSG")) return {index(message_kind::tagmsg{}), {}, {}};
    const std::string_view text =
        message.params.size() > 1 ? message.params[1] : std::string_view();
    if (message.command_is("NOTICE")) return {index(message_kind::notice{}), {}, text};
    if (const auto ctcp = protocol::parse_ctcp(text)) {
        std::string command(ctcp->first);
        for (char& c : command)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return {index(message_kind::ctcp{}), std::move(command), ctcp->second};
    }
    return {index(message_kind::privmsg{}), {}, text};
}

// The target without its leading status-message characters ("@+#chan" gives "#chan").
std::string_view strip_statusmsg(const protocol::Isupport& isupport, std::string_view target) {
    std::size_t pos = 0;
    while (pos < target.size()) {
        std::size_t next = pos;
        if (!isupport.is_statusmsg(protocol::next_utf8_char(target, next))) break;
        pos = next;
    }
    return target.substr(pos);
}

Changes store_chat_message(InboundContext& context, const IrcMessage& message) {
    Model& model = context.model;
    const auto server_time = [&]() -> std::optional<std::uint64_t> {
        const auto time = message.tag("time");
        return time ? protocol::parse_server_time(*time) : std::nullopt;
    }();
    const std::uint64_t time_ms = server_time.value_or(context.now_unix_ms);
    context.now_unix_ms = std::max(context.now_unix_ms, time_ms);
    const std::uint64_t seq = model.next_seq++;

    const std::string_view sender = sender_of(message);
    const Body body = body_of(message);
    const bool historical = context.historical;
    const bool own = is_own_nick(context, sender);
    StoredMessage stored(body.kind,
                         MessageTexts{message.tag("msgid"), sender, body.command, body.text,
                                      message.tag("account"), reply_msgid(message)},
                         historical, own);
    // A message without server time took the engine's clock, which moves only on tick: two
    // real messages with the same text between two ticks share a millisecond, and only a
    // msgid can tell them apart.
    const DuplicateTest test =
        server_time ? DuplicateTest::msgid_or_content : DuplicateTest::msgid_only;
    const bool counted = !own && !historical;
    const MessageKey key{time_ms, seq};

    const std::string_view target = message.params[0];
    const std::string_view channel_name = strip_statusmsg(context.isupport, target);
    if (context.isupport.is_channel(channel_name)) {
        const bool mentioned =
            counted && !model.me.nick.empty() &&
            mentions_nick(context.isupport.casemapping, model.me.nick, body.text);
        const auto channel = model.channels.find(fold(context, channel_name));
        if (channel == model.channels.end()) return {};
        if (!channel->second.log.insert(key, std::move(stored), test)) return {};
        if (counted) {
            count_up(channel->second.unread);
            if (mentioned) count_up(channel->second.mentions);
        }
        return {change::message_added{std::string(channel_name), key}};
    }

    const std::string_view peer = own ? target : sender;
    Conversation& conversation = model.conversation_entry(fold(context, peer), peer);
    if (!conversation.log.insert(key, std::move(stored), test)) return {};
    if (counted) count_up(conversation.unread);
    return {change::message_added{std::string(peer), key}};
}

}  // namespace

Changes apply_chat_message(InboundContext& context, const IrcMessage& message) {
    if (message.params.empty()) return {};
    if (message.command_is("TAGMSG")) {
        if (!message.tags.empty()) {
            if (auto changes = apply_reaction(context, message)) return std::move(*changes);
        }
        if (auto changes = apply_link_preview(context, message)) return std::move(*changes);
    }
    return store_chat_message(context, message);
}

}  // namespace tamber::engine
