// Batches: the lines the server marks with a "batch" tag are held until their batch
// closes, then handed to the model in arrival order, flagged as history when the batch or
// an enclosing one is a chat-history batch. A multi-line message batch is first merged
// into single messages.

#include "engine/batches.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"

namespace tamber::engine {

using protocol::IrcMessage;

namespace {

bool is_history(const Batch& batch) {
    return batch.kind == "chathistory";
}

}  // namespace

bool replays_as_history(const Batch& closed, const BatchStore& store) {
    if (is_history(closed)) return true;
    const Batch* current = &closed;
    for (std::size_t examined = 0; examined <= store.open.size(); ++examined) {
        if (!current->parent) return false;
        const auto parent = store.open.find(*current->parent);
        if (parent == store.open.end()) return false;
        current = &parent->second;
        if (is_history(*current)) return true;
    }
    return false;
}

namespace {

bool is_chat_line(const IrcMessage& message) {
    return message.command_is("PRIVMSG") || message.command_is("NOTICE");
}

// Whether `next` continues the message `into`: the same chat command to the same target.
bool continues(const IrcMessage& into, const IrcMessage& next) {
    if (!is_chat_line(next) || !into.command_is(next.command)) return false;
    if (into.params.empty() || next.params.empty()) {
        return into.params.empty() && next.params.empty();
    }
    return into.params[0] == next.params[0];
}

bool is_handed_history(const Batch& batch, std::size_t line) {
    return line < batch.handed_history.size() && batch.handed_history[line];
}

// Merges the runs of a multi-line batch in place; each merged message keeps the history
// flag of its run's first line, as it keeps that line's tags, source and time.
void merge_runs(std::vector<IrcMessage>& lines, std::vector<bool>& history) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        IrcMessage& line = lines[i];
        if (kept == 0 || !continues(lines[kept - 1], line)) {
            if (kept < history.size()) history[kept] = i < history.size() && history[i];
            if (kept != i) lines[kept] = std::move(line);
            ++kept;
            continue;
        }
        std::vector<std::string>& params = lines[kept - 1].params;
        if (params.size() < 2) continue;
        const bool concat = std::any_of(line.tags.begin(), line.tags.end(), [](const auto& tag) {
            return tag.key == "draft/multiline-concat";
        });
        if (!concat) params[1] += '\n';
        if (line.params.size() >= 2) params[1] += line.params[1];
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(kept), lines.end());
    if (history.size() > kept) history.resize(kept);
}

// Appends the lines of a closed nested batch to its open parent, each flagged as history
// when the closed batch replays as history or the line already was.
void hand_over(Batch& closed, bool historical, Batch& into) {
    if (historical || !closed.handed_history.empty()) {
        into.handed_history.resize(into.messages.size(), false);
        for (std::size_t i = 0; i < closed.messages.size(); ++i) {
            into.handed_history.push_back(historical || is_handed_history(closed, i));
        }
    }
    into.messages.insert(into.messages.end(), std::make_move_iterator(closed.messages.begin()),
                         std::make_move_iterator(closed.messages.end()));
}

}  // namespace

std::vector<IrcMessage> merge_multiline(std::vector<IrcMessage> lines) {
    std::vector<bool> no_history;
    merge_runs(lines, no_history);
    return lines;
}

void BatchStore::drop_open() {
    open.clear();
    held = 0;
}

std::optional<IrcMessage> buffer_batched_message(BatchStore& store, IrcMessage message) {
    const auto reference = message.tag("batch");
    if (!reference) return message;
    const auto open = store.open.find(*reference);
    if (open == store.open.end()) return message;
    Batch& batch = open->second;
    if (batch.overflow) return std::nullopt;
    const auto msgid = message.tag("msgid");
    if (msgid && batch.msgids.contains(*msgid)) return std::nullopt;  // a duplicate
    if (batch.own_messages >= store.max_messages || store.held >= store.max_held()) {
        batch.overflow = true;
        return std::nullopt;
    }
    if (msgid) batch.msgids.emplace(*msgid);
    batch.messages.push_back(std::move(message));
    ++batch.own_messages;
    ++store.held;
    return std::nullopt;
}

void Engine::handle_batch(const IrcMessage& message) {
    if (message.params.empty() || message.params[0].empty()) return;
    const std::string& reference = message.params[0];
    std::string name = reference.substr(1);
    if (reference.front() == '+') {
        if (message.params.size() < 2) return;
        if (batches.open.contains(name) || batches.open.size() >= batches.max_open) return;
        std::optional<std::string> parent;
        if (const auto tag = message.tag("batch")) parent.emplace(*tag);
        batches.open.emplace(std::move(name),
                             Batch{message.params[1], {}, std::move(parent), {}, false});
        return;
    }
    if (reference.front() != '-') return;
    const auto open = batches.open.find(name);
    if (open == batches.open.end()) return;
    Batch closed = std::move(open->second);
    batches.open.erase(open);
    batches.held -= std::min<std::uint64_t>(batches.held, closed.messages.size());
    const bool historical = replays_as_history(closed, batches);
    if (closed.kind == "draft/multiline") merge_runs(closed.messages, closed.handed_history);
    // A batch nested in one that is still open belongs to it: its lines join the enclosing
    // batch in their place, so that they are applied after the lines that came before them
    // (a server answers a labeled JOIN with one batch holding the JOIN and, nested, the
    // channel's history, which must not reach the model before the JOIN does). They stay
    // held lines of the store, outside the enclosing batch's own limit.
    if (closed.parent) {
        if (const auto parent = batches.open.find(*closed.parent); parent != batches.open.end()) {
            batches.held += closed.messages.size();
            hand_over(closed, historical, parent->second);
            return;
        }
    }
    for (std::size_t i = 0; i < closed.messages.size(); ++i) {
        apply_inbound(closed.messages[i], historical || is_handed_history(closed, i));
    }
}

}  // namespace tamber::engine
