/*
 * Keeps the watched-nick set and its online subset in step with MONITOR replies, and sends the
 * MONITOR + and - lines. Names are stored folded by the server's casemapping. `join_in_chunks`
 * first splits a list into groups of the server's per-line count. `append_group` then cuts each
 * group so that no written line passes 510 bytes.
 */
#include "engine/monitor.hpp"

#include <algorithm>

#include "engine/engine.hpp"

namespace tamber::engine {
namespace {

using protocol::IrcMessage;

// "MONITOR + " or "MONITOR - ".
constexpr std::size_t monitor_prefix_bytes = 10;

bool has_space(std::string_view text) {
    return text.find(' ') != std::string_view::npos;
}

// Appends the names of one group to `out`, cut into texts whose written lines
// "MONITOR + text" fit `max_bytes`. The writer puts a ':' before a last parameter that
// holds a space or begins with ':' (a joined text is never empty).
void append_group(std::vector<std::string>::const_iterator first,
                  std::vector<std::string>::const_iterator last, std::size_t max_bytes,
                  std::vector<std::string>& out) {
    std::string text = *first;
    bool spaced = has_space(text);
    for (auto name = std::next(first); name != last; ++name) {
        const bool name_spaced = has_space(*name);
        const bool colon = text.starts_with(':') || spaced || name_spaced;
        // Line bytes if `name` joins: the prefix, the text, a comma, the name, and one byte for a
        // writer's ':'. With max_bytes 20, "alice" plus "bob" is 10+5+1+3 = 19, so it joins;
        // "carol" after "alice,bob" would make 25, so it starts the next text.
        const std::size_t size = monitor_prefix_bytes + text.size() + 1 + name->size() + colon;
        if (size > max_bytes) {
            out.push_back(std::move(text));
            text = *name;
            spaced = name_spaced;
        } else {
            text.append(1, ',').append(*name);
            spaced = spaced || name_spaced;
        }
    }
    // The group's last text is pushed here, so each group yields at least one text.
    out.push_back(std::move(text));
}

void send_monitor_lines(Engine& engine, const std::vector<std::string>& nicks, bool add) {
    for (std::string& text :
         join_in_chunks(nicks, monitor_chunk_size(engine.isupport), monitor_line_limit)) {
        engine.send_line(IrcMessage::new_2("MONITOR", add ? "+" : "-", std::move(text)));
    }
}

}  // namespace

std::vector<std::string> join_in_chunks(const std::vector<std::string>& names, std::uint64_t size,
                                        std::size_t max_bytes) {
    // A size of 0 becomes 1, so `first` always advances. With size 3 and seven names, the groups
    // hold 3, 3 and 1.
    const std::uint64_t n = std::max<std::uint64_t>(size, 1);
    std::vector<std::string> groups;
    for (auto first = names.begin(); first != names.end();) {
        const auto left = static_cast<std::uint64_t>(names.end() - first);
        const auto last = first + static_cast<std::ptrdiff_t>(std::min(n, left));
        append_group(first, last, max_bytes, groups);
        first = last;
    }
    return groups;
}

std::uint64_t monitor_chunk_size(const protocol::Isupport& isupport) {
    // When `number` yields nothing the count is 100; a token of 0 gives 1.
    return std::max<std::uint64_t>(isupport.number("MONITOR").value_or(100), 1);
}

void resend_monitor_list(Engine& engine) {
    // The set holds folded names, so the resent lines carry folded spellings.
    const std::vector<std::string> nicks(engine.watched_nicks.begin(), engine.watched_nicks.end());
    send_monitor_lines(engine, nicks, true);
}

void Engine::update_monitor(const std::vector<std::string>& nicks, bool add) {
    const protocol::CaseMapping mapping = isupport.casemapping;
    for (const std::string& nick : nicks) {
        std::string folded = mapping.fold(nick);
        if (add) {
            watched_nicks.insert(std::move(folded));
        } else {
            watched_nicks.erase(folded);
            // Removal also forgets the online state, so a nick added again counts as offline until
            // a reply says otherwise.
            monitor_online.erase(folded);
        }
    }
    // The lines carry the nicks unfolded, as given, and go out even when nothing changed in the
    // set.
    send_monitor_lines(*this, nicks, add);
}

void Engine::handle_monitor_reply(const protocol::IrcMessage& message) {
    // Only 730 counts as online; any other command handled here counts as offline.
    const bool online = message.command == "730";
    if (message.params.size() < 2) return;
    const std::string_view list = message.params[1];
    const protocol::CaseMapping mapping = isupport.casemapping;
    std::size_t start = 0;
    // `<=` lets the piece after the last comma through: npos is clamped to the size, and `start`
    // then passes it. Empty pieces, as in "a,,b", are skipped.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view piece = list.substr(start, comma - start);
        start = comma + 1;
        if (piece.empty()) continue;
        // Only the part before '!' of a nick!user@host piece is kept.
        const std::string_view name = piece.substr(0, piece.find('!'));
        std::string folded = mapping.fold(name);
        if (online) {
            // An online report also adds the nick to the watched set.
            watched_nicks.insert(folded);
            monitor_online.insert(std::move(folded));
        } else {
            monitor_online.erase(folded);
        }
        // The event carries the name as the server spelled it.
        events.push_back(event::presence_changed{std::string(name), online});
    }
}

}  // namespace tamber::engine
