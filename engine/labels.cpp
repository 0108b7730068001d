// Labeled responses: commands sent with a fresh "label" tag wait in `pending` until a
// received line carrying the label, or the end of the labeled-response batch that answers
// them, settles them; a tick past the deadline expires them with `command_timed_out`.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "engine/execute.hpp"
#include "engine/timers.hpp"

namespace tamber::engine {

namespace {

// How long a labeled command waits for its answer.
constexpr std::uint64_t label_wait_ms = 30000;

}  // namespace

void Engine::send_labeled(const protocol::IrcMessage& message) {
    // Checked here as well as in `send_line`, so that a line that will not be sent leaves
    // no pending label behind to time out.
    if (!keeps_line_shape(message)) return;
    if (!caps.is_enabled("labeled-response")) {
        send_line(message);
        return;
    }
    ++label_counter;
    std::string label = "l" + std::to_string(label_counter);
    protocol::IrcMessage labeled = message;
    labeled.set_tag(protocol::Tag::new_("label", label));
    pending.insert_or_assign(
        std::move(label),
        PendingCommand{message.command, std::nullopt, saturating_add(monotonic_ms, label_wait_ms)});
    send_line(labeled);
}

void Engine::settle_label(const protocol::IrcMessage& message) {
    if (message.command_is("BATCH")) {
        if (message.params.empty() || message.params[0].empty()) return;
        const std::string& reference = message.params[0];
        const std::string name = reference.substr(1);
        if (reference.front() == '+') {
            const auto label = message.tag("label");
            if (!label) return;
            const auto entry = pending.find(std::string(*label));
            if (entry == pending.end()) return;
            entry->second.batch = name;
            labeled_batches.insert_or_assign(name, std::string(*label));
        } else if (reference.front() == '-') {
            // The labeled command is settled at the end of its batch.
            const auto entry = labeled_batches.find(name);
            if (entry == labeled_batches.end()) return;
            pending.erase(entry->second);
            labeled_batches.erase(entry);
        }
        return;
    }
    const auto label = message.tag("label");
    if (!label) return;
    const auto entry = pending.find(std::string(*label));
    if (entry == pending.end()) return;
    if (entry->second.batch) labeled_batches.erase(*entry->second.batch);
    pending.erase(entry);
}

void Engine::expire_labels() {
    std::vector<std::pair<std::uint64_t, std::string>> due;
    for (const auto& [label, command] : pending) {
        if (command.deadline_ms <= monotonic_ms) due.emplace_back(command.deadline_ms, label);
    }
    // Equal deadlines keep the byte order of their labels.
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [deadline, label] : due) {
        const auto entry = pending.find(label);
        if (entry == pending.end()) continue;
        PendingCommand command = std::move(entry->second);
        pending.erase(entry);
        if (command.batch) labeled_batches.erase(*command.batch);
        events.push_back(event::command_timed_out{std::move(command.command)});
    }
}

}  // namespace tamber::engine
