#pragma once

// One IRC protocol message with IRCv3 message tags, its parser and its writer.
//
// `IrcMessage::parse` reads one received line (CR/LF at its end are stripped) into a message
// that owns all of its texts; `IrcMessage::fmt` appends the wire form, without a line ending.
// The parser is lenient: it checks the structure of the line only and validates no character
// set, command word, tag key or length. Everything here is a pure function: no state, no I/O,
// no exceptions; a line that cannot be read gives an empty optional.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamber::protocol {

// One IRCv3 tag. The key is kept exactly as on the wire (client-tag '+' and vendor prefix
// included). The value is held unescaped; it is absent for a valueless tag ("k") and for an
// empty one ("k=").
struct Tag {
    std::string key;
    std::optional<std::string> value;

    // A tag whose value is present (`new` is a C++ keyword, hence the underscore).
    static Tag new_(std::string key, std::string value);

    bool operator==(const Tag&) const = default;
};

// The source of a message: "name", "name!user", "name@host" or "name!user@host". Each part
// may be empty; user and host are absent when their separator was not there.
struct Source {
    std::string name;
    std::optional<std::string> user;
    std::optional<std::string> host;

    // Splits a source text (without its leading ':'); never fails.
    static Source parse(std::string_view text);
    // Appends the source text (without ':' or a trailing space) to out.
    void fmt(std::string& out) const;

    bool operator==(const Source&) const = default;
};

struct IrcMessage {
    std::vector<Tag> tags;            // wire order, duplicates kept
    std::optional<Source> source;     // absent when the line had none
    std::string command;              // as received, case kept
    std::vector<std::string> params;  // the trailing parameter without its ':'

    // Parses one line. Empty when the line is empty after stripping its trailing CR/LF, when
    // a tag section or source is not followed by a space, when the command is empty, or when
    // the line begins with a space.
    static std::optional<IrcMessage> parse(std::string_view line);

    // Parses one line into `message`, as `parse` would, reusing the storage the message
    // already has. False, with the message unchanged, where `parse` gives nothing.
    static bool parse_into(std::string_view line, IrcMessage& message);

    // Appends the wire form of the message, without CRLF, to out. Tag values are escaped;
    // the last parameter gets a ':' when it is empty, holds a space or begins with ':'.
    // Nothing else is checked or changed.
    void fmt(std::string& out) const;

    // The value of the last tag whose key equals `key` byte for byte; empty when there is no
    // such tag or that last one has no value. The view points into this message and stays
    // valid until its tags are next changed.
    std::optional<std::string_view> tag(std::string_view key) const;

    // Replaces the first tag with the same key as `tag` (later duplicates stay), or appends
    // `tag` when there is none.
    void set_tag(Tag tag);

    // True when the command equals `word`, comparing ASCII letters case-insensitively.
    bool command_is(std::string_view word) const;

    // Constructors of outbound messages: no tags, no source, the command copied.
    static IrcMessage new_bare(std::string_view command);
    static IrcMessage new_str(std::string_view command, std::string_view param);
    static IrcMessage new_1(std::string_view command, std::string p1);
    static IrcMessage new_2(std::string_view command, std::string p1, std::string p2);
    static IrcMessage new_3(std::string_view command, std::string p1, std::string p2,
                            std::string p3);
    static IrcMessage new_4(std::string_view command, std::string p1, std::string p2,
                            std::string p3, std::string p4);
    static IrcMessage new_vec(std::string_view command, std::vector<std::string> params);

    bool operator==(const IrcMessage&) const = default;
};

// Reads a tag section (the text between '@' and the first space): pieces split at ';', empty
// pieces skipped, values unescaped.
std::vector<Tag> parse_tags(std::string_view section);

// Appends the unescaped form of a raw tag value to out ("\:" ';', "\s" space, "\\" '\',
// "\r" CR, "\n" LF, '\' before another character gives that character, a final '\' is dropped).
void unescape_tag_value(std::string_view raw, std::string& out);

// Appends the tags joined by ';', each "key" or "key=escaped value", to out.
void fmt_tags(const std::vector<Tag>& tags, std::string& out);

// Appends the escaped form of a tag value to out (';' "\:", space "\s", '\' "\\", CR "\r",
// LF "\n"; every other byte unchanged).
void fmt_tag_value(std::string_view value, std::string& out);

// Splits a CTCP body (a PRIVMSG or NOTICE text beginning with 0x01) into its command and its
// argument (empty when there is no space). Empty when `text` does not begin with 0x01. The
// views point into `text`.
std::optional<std::pair<std::string_view, std::string_view>> parse_ctcp(std::string_view text);

}  // namespace tamber::protocol
