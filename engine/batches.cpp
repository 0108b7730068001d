// Batches: the lines the server marks with a "batch" tag are held until their batch
// closes, then handed to the model in arrival order, flagged as history when the batch or
// an enclosing one is a chat-history batch. A multi-line message batch is first merged
// into single messages.

#include "engine/batches.hpp"

#include <algorithm>
#include <cstddef>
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

}  // namespace

std::vector<IrcMessage> merge_multiline(std::vector<IrcMessage> lines) {
    std::vector<IrcMessage> merged;
    for (IrcMessage& line : lines) {
        if (merged.empty() || !continues(merged.back(), line)) {
            merged.push_back(std::move(line));
            continue;
        }
        std::vector<std::string>& params = merged.back().params;
        if (params.size() < 2) continue;
        const bool concat = std::any_of(line.tags.begin(), line.tags.end(), [](const auto& tag) {
            return tag.key == "draft/multiline-concat";
        });
        if (!concat) params[1] += '\n';
        if (line.params.size() >= 2) params[1] += line.params[1];
    }
    return merged;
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
    if (batch.messages.size() >= store.max_messages) {
        batch.overflow = true;
        return std::nullopt;
    }
    if (msgid) batch.msgids.emplace(*msgid);
    batch.messages.push_back(std::move(message));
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
    const bool historical = replays_as_history(closed, batches);
    const bool multiline = closed.kind == "draft/multiline";
    std::vector<IrcMessage> lines =
        multiline ? merge_multiline(std::move(closed.messages)) : std::move(closed.messages);
    // A batch nested in one that is still open belongs to it: its lines join the enclosing
    // batch in their place, so that they are applied after the lines that came before them
    // (a server answers a labeled JOIN with one batch holding the JOIN and, nested, the
    // channel's history, which must not reach the model before the JOIN does).
    if (closed.parent) {
        if (const auto parent = batches.open.find(*closed.parent); parent != batches.open.end()) {
            Batch& into = parent->second;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (into.overflow) break;
                if (into.messages.size() >= batches.max_messages) {
                    into.overflow = true;
                    break;
                }
                const bool line_historical =
                    historical || (!multiline && closed.historical_lines.contains(i));
                if (line_historical) into.historical_lines.insert(into.messages.size());
                into.messages.push_back(std::move(lines[i]));
            }
            return;
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        apply_inbound(lines[i], historical || (!multiline && closed.historical_lines.contains(i)));
    }
}

}  // namespace tamber::engine
