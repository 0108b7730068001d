/*
 * Reads IRC lines into IrcMessage values and writes them back, including IRCv3 tag escaping and
 * the splitting of the source. parse builds a fresh message through parse_into. parse_into checks
 * the layout of the tag section, source and command before it changes anything, then fills tags,
 * source, command and params in place. It overwrites existing strings and vectors, so one message
 * can be reused across many lines with few allocations. fmt is the inverse, using fmt_tags,
 * fmt_tag_value and Source::fmt, and adding ':' to the last parameter where a reread needs it.
 */
#include "protocol/message.hpp"

#include <array>
#include <cstring>

namespace tamber::protocol {
namespace {

constexpr std::string_view::size_type npos = std::string_view::npos;

// Position of the first non-space at or after pos (text.size() when none).
std::size_t skip_spaces(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos;
}

// How many times `c` occurs in text (memchr-based: the tag sections scanned are long).
std::size_t count_byte(std::string_view text, char c) {
    std::size_t count = 0;
    for (auto pos = text.find(c); pos != npos; pos = text.find(c, pos + 1)) ++count;
    return count;
}

// Only the letters A to Z are folded, so "privmsg" matches "PRIVMSG", while bytes of 0x80 and
// above must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Inverse of kTagEscapes for the letters it emits; any other letter, including a second backslash,
// stands for itself, so "\x" reads as "x".
char unescaped(char c) {
    switch (c) {
        case ':':
            return ';';
        case 's':
            return ' ';
        case 'r':
            return '\r';
        case 'n':
            return '\n';
        default:
            return c;  // "\\" and a backslash before any other character
    }
}

// The letter that follows the backslash in the escaped form of each byte, 0 for bytes that
// are written unchanged.
constexpr auto kTagEscapes = [] {
    // Zero-initialised, so every byte not set below maps to 0, which fmt_tag_value treats as "copy
    // unchanged".
    std::array<char, 256> escapes{};
    escapes[';'] = ':';
    escapes[' '] = 's';
    escapes['\\'] = '\\';
    escapes['\r'] = 'r';
    escapes['\n'] = 'n';
    return escapes;
}();

// Whether the last parameter needs the ':' form to survive a round trip.
bool needs_trailing_colon(std::string_view param) {
    // Without the ':' an empty last parameter would vanish on reread, ":x" would lose its colon,
    // and "hello world" would split into two parameters.
    return param.empty() || param.front() == ':' || param.find(' ') != npos;
}

}  // namespace

Tag Tag::new_(std::string key, std::string value) {
    return Tag{std::move(key), std::move(value)};
}

namespace {

// Sets an optional text to `text`, reusing the storage it already has.
void assign_text(std::optional<std::string>& slot, std::string_view text) {
    // assign keeps the capacity the string already has, which is what lets parse_into run
    // repeatedly on one message without reallocating.
    if (slot) {
        slot->assign(text);
    } else {
        slot.emplace(text);
    }
}

// Splits a source text into `source`, reusing the storage of its texts.
void parse_source_into(std::string_view text, Source& source) {
    // '!' is looked for first and '@' only after it, so "a@b!c" gives name "a@b" and user "c".
    // Parts not present are reset so that a reused Source keeps nothing from the previous line.
    if (const auto bang = text.find('!'); bang != npos) {
        source.name.assign(text.substr(0, bang));
        const std::string_view rest = text.substr(bang + 1);
        if (const auto at = rest.find('@'); at != npos) {
            assign_text(source.user, rest.substr(0, at));
            assign_text(source.host, rest.substr(at + 1));
        } else {
            assign_text(source.user, rest);
            source.host.reset();
        }
    } else if (const auto at = text.find('@'); at != npos) {
        source.name.assign(text.substr(0, at));
        source.user.reset();
        assign_text(source.host, text.substr(at + 1));
    } else {
        source.name.assign(text);
        source.user.reset();
        source.host.reset();
    }
}

// Parses a tag section into `tags`, reusing the tags and texts it already holds.
void parse_tags_into(std::string_view section, std::vector<Tag>& tags) {
    // A fresh list is allocated once, from a count of the separators.
    if (tags.capacity() == 0) tags.reserve(count_byte(section, ';') + 1);
    // count is the number of tags filled so far; existing entries are overwritten in order, new
    // ones appended, and any surplus from an earlier line is trimmed at the end.
    std::size_t count = 0;
    std::size_t pos = 0;
    // The <= lets the piece after the last ';' be read: for "a;b" the pieces are "a" (pos becomes
    // 2) and "b" (end 3, pos becomes 4, loop ends).
    while (pos <= section.size()) {
        auto end = section.find(';', pos);
        if (end == npos) end = section.size();
        const std::string_view piece = section.substr(pos, end - pos);
        pos = end + 1;
        // Pieces from ";;", a leading ';' or a trailing ';' are skipped and do not use up a tag
        // slot.
        if (piece.empty()) continue;
        if (count == tags.size()) tags.emplace_back();
        Tag& tag = tags[count++];
        const auto eq = piece.find('=');
        // Without '=', eq is npos and substr takes the whole piece as the key.
        tag.key.assign(piece.substr(0, eq));
        const std::string_view raw = eq == npos ? std::string_view() : piece.substr(eq + 1);
        // Both "k" and "k=" end up here, so fmt_tags writes either one back as plain "k".
        if (raw.empty()) {
            tag.value.reset();
        } else if (raw.find('\\') == npos) {
            assign_text(tag.value, raw);  // the common case: nothing to unescape
        } else {
            // Unescaping only shrinks the text (two bytes become one), so raw.size() bounds the
            // result.
            assign_text(tag.value, {});
            tag.value->reserve(raw.size());
            unescape_tag_value(raw, *tag.value);
        }
    }
    tags.resize(count);
}

}  // namespace

Source Source::parse(std::string_view text) {
    Source source;
    parse_source_into(text, source);
    return source;
}

// A user or host that is present but empty is still written with its separator, so "n!@h" reads
// and writes back unchanged.
void Source::fmt(std::string& out) const {
    out += name;
    if (user) {
        out += '!';
        out += *user;
    }
    if (host) {
        out += '@';
        out += *host;
    }
}

// Text between backslashes is copied as whole runs; each backslash consumes the byte after it, so
// "a\:b\" gives "a;b".
void unescape_tag_value(std::string_view raw, std::string& out) {
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const auto slash = raw.find('\\', pos);
        if (slash == npos) {
            out.append(raw.substr(pos));
            return;
        }
        out.append(raw.substr(pos, slash - pos));
        if (slash + 1 == raw.size()) return;  // a backslash at the very end is dropped
        out += unescaped(raw[slash + 1]);
        pos = slash + 2;
    }
}

std::vector<Tag> parse_tags(std::string_view section) {
    std::vector<Tag> tags;
    parse_tags_into(section, tags);
    return tags;
}

void fmt_tag_value(std::string_view value, std::string& out) {
    // Runs of ordinary bytes are appended whole; only the five special bytes are rewritten.
    std::size_t run = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The cast to unsigned char makes bytes of 0x80 and above index 128 to 255 rather than a
        // negative position.
        const char escape = kTagEscapes[static_cast<unsigned char>(value[i])];
        if (escape == 0) continue;
        // Flushes the ordinary run before the special byte, so "a b" becomes "a\sb".
        out.append(value.data() + run, i - run);
        out += '\\';
        out += escape;
        run = i + 1;
    }
    out.append(value.data() + run, value.size() - run);
}

void fmt_tags(const std::vector<Tag>& tags, std::string& out) {
    bool first = true;
    for (const Tag& tag : tags) {
        // A separator goes before every tag but the first, so there is no trailing ';'.
        if (!first) out += ';';
        first = false;
        out += tag.key;
        if (tag.value) {
            out += '=';
            fmt_tag_value(*tag.value, out);
        }
    }
}

std::optional<IrcMessage> IrcMessage::parse(std::string_view line) {
    // Parsing into an empty message with no capacity takes the counting paths in parse_into, so
    // each list is allocated once.
    std::optional<IrcMessage> result(std::in_place);
    if (!parse_into(line, *result)) return std::nullopt;
    return result;
}

bool IrcMessage::parse_into(std::string_view line, IrcMessage& message) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.empty()) return false;

    // The structure is checked before anything is copied, so a refused line leaves the
    // message as it was.
    std::string_view tag_section;
    std::size_t pos = 0;
    // "@ PING" is accepted with an empty tag section (space at 1, substr(1, 0)), which clears the
    // tags below.
    if (line[0] == '@') {
        const auto space = line.find(' ', 1);
        if (space == npos) return false;
        tag_section = line.substr(1, space - 1);
        pos = skip_spaces(line, space + 1);
    }
    std::optional<std::string_view> source_text;
    // ": PING" is accepted as a source whose name is empty.
    if (pos < line.size() && line[pos] == ':') {
        const auto space = line.find(' ', pos + 1);
        if (space == npos) return false;
        source_text = line.substr(pos + 1, space - pos - 1);
        pos = skip_spaces(line, space + 1);
    }
    auto end = line.find(' ', pos);
    if (end == npos) end = line.size();
    if (end == pos) return false;  // empty command, or a line beginning with a space

    // Every refusal returns above this point; from here on the message is written.
    if (tag_section.empty()) {
        message.tags.clear();
    } else {
        parse_tags_into(tag_section, message.tags);
    }
    if (source_text) {
        // The existing Source is reused so that its strings keep their storage.
        if (!message.source) message.source.emplace();
        parse_source_into(*source_text, *message.source);
    } else {
        message.source.reset();
    }
    message.command.assign(line.substr(pos, end - pos));
    pos = end;

    std::size_t count = 0;
    // Uses the same overwrite-then-append scheme as the tags, with count trimmed at the end.
    const auto next_param = [&]() -> std::string& {
        if (count == message.params.size()) message.params.emplace_back();
        return message.params[count++];
    };
    if (message.params.capacity() == 0) {
        // Counted first so that a fresh list is allocated once.
        std::size_t params = 0;
        // Mirrors the main loop without copying: for "CMD a b :c d" it counts a, b and ":c d", so
        // params is 3.
        for (std::size_t scan = skip_spaces(line, pos); scan < line.size();
             scan = skip_spaces(line, scan)) {
            ++params;
            if (line[scan] == ':') break;
            scan = line.find(' ', scan);
            if (scan == npos) break;
        }
        message.params.reserve(params);
    }
    for (pos = skip_spaces(line, pos); pos < line.size(); pos = skip_spaces(line, pos)) {
        // Only a ':' at the start of a parameter begins the trailing one, which then takes the
        // rest of the line, spaces included; "a:b" stays a single middle parameter.
        if (line[pos] == ':') {
            next_param().assign(line.substr(pos + 1));
            break;
        }
        end = line.find(' ', pos);
        if (end == npos) end = line.size();
        next_param().assign(line.substr(pos, end - pos));
        pos = end;
    }
    // Drops parameters left over from a previously parsed, longer line.
    message.params.resize(count);
    return true;
}

void IrcMessage::fmt(std::string& out) const {
    if (!tags.empty()) {
        out += '@';
        fmt_tags(tags, out);
        out += ' ';
    }
    if (source) {
        out += ':';
        source->fmt(out);
        out += ' ';
    }
    out += command;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string& param = params[i];
        // Only the last parameter is checked: params {"#c", "hi there"} with PRIVMSG give "PRIVMSG
        // #c :hi there".
        out += (i + 1 == params.size() && needs_trailing_colon(param)) ? " :" : " ";
        out += param;
    }
}

std::optional<std::string_view> IrcMessage::tag(std::string_view key) const {
    // Searches from the back, so the last duplicate wins; a last duplicate without a value hides
    // earlier duplicates that have one.
    for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
        if (it->key != key) continue;
        if (!it->value) return std::nullopt;
        return std::string_view(*it->value);
    }
    return std::nullopt;
}

void IrcMessage::set_tag(Tag tag) {
    // Because this replaces the first duplicate while tag() reads the last, tag() still returns
    // the last duplicate's value when the key occurs more than once.
    for (Tag& existing : tags) {
        if (existing.key == tag.key) {
            existing = std::move(tag);
            return;
        }
    }
    tags.push_back(std::move(tag));
}

bool IrcMessage::command_is(std::string_view word) const {
    return ascii_iequal(command, word);
}

IrcMessage IrcMessage::new_bare(std::string_view command) {
    IrcMessage message;
    message.command.assign(command);
    return message;
}

IrcMessage IrcMessage::new_str(std::string_view command, std::string_view param) {
    // Copies the view into an owned string and delegates to new_1.
    return new_1(command, std::string(param));
}

IrcMessage IrcMessage::new_1(std::string_view command, std::string p1) {
    IrcMessage message = new_bare(command);
    message.params.push_back(std::move(p1));
    return message;
}

IrcMessage IrcMessage::new_2(std::string_view command, std::string p1, std::string p2) {
    IrcMessage message = new_bare(command);
    // Reserves the exact count, so the pushes below never reallocate.
    message.params.reserve(2);
    message.params.push_back(std::move(p1));
    message.params.push_back(std::move(p2));
    return message;
}

IrcMessage IrcMessage::new_3(std::string_view command, std::string p1, std::string p2,
                             std::string p3) {
    IrcMessage message = new_bare(command);
    message.params.reserve(3);
    message.params.push_back(std::move(p1));
    message.params.push_back(std::move(p2));
    message.params.push_back(std::move(p3));
    return message;
}

IrcMessage IrcMessage::new_4(std::string_view command, std::string p1, std::string p2,
                             std::string p3, std::string p4) {
    IrcMessage message = new_bare(command);
    message.params.reserve(4);
    message.params.push_back(std::move(p1));
    message.params.push_back(std::move(p2));
    message.params.push_back(std::move(p3));
    message.params.push_back(std::move(p4));
    return message;
}

IrcMessage IrcMessage::new_vec(std::string_view command, std::vector<std::string> params) {
    IrcMessage message = new_bare(command);
    // Takes over the caller's vector as it is, without copying it.
    message.params = std::move(params);
    return message;
}

// The closing 0x01 is optional and only the first space splits: "\x01ACTION waves\x01" gives
// ("ACTION", "waves"), and "\x01VERSION" gives ("VERSION", "").
std::optional<std::pair<std::string_view, std::string_view>> parse_ctcp(std::string_view text) {
    if (text.empty() || text.front() != '\x01') return std::nullopt;
    std::string_view body = text.substr(1);
    if (!body.empty() && body.back() == '\x01') body.remove_suffix(1);
    const auto space = body.find(' ');
    if (space == npos) return std::pair{body, std::string_view()};
    return std::pair{body.substr(0, space), body.substr(space + 1)};
}

}  // namespace tamber::protocol
