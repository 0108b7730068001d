// Labeled responses: commands sent with a fresh "label" tag wait in `pending` until a
// received line carrying the label, or the end of the labeled-response batch that answers
// them, settles them; a tick past the deadline expires them with `command_timed_out`.

#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "engine/execute.hpp"
#include "engine/timers.hpp"

namespace tamber::engine {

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
    const std::uint64_t deadline = saturating_add(monotonic_ms, labeled_command_wait_ms);
    label_deadlines.insert_or_assign(label, deadline);
    pending.insert_or_assign(std::move(label),
                             PendingCommand{message.command, std::nullopt, deadline});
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
            const auto settled = pending.find(entry->second);
            if (settled != pending.end()) forget_label(settled);
            labeled_batches.erase(entry);
        }
        return;
    }
    const auto label = message.tag("label");
    if (!label) return;
    const auto entry = pending.find(std::string(*label));
    if (entry == pending.end()) return;
    if (entry->second.batch) labeled_batches.erase(*entry->second.batch);
    forget_label(entry);
}

void Engine::forget_label(std::map<std::string, PendingCommand>::iterator entry) {
    label_deadlines.erase(entry->first);
    pending.erase(entry);
}

// The due labels come off the deadline index by deadline, equal deadlines in byte order of
// their labels; the labels still waiting are not visited.
void Engine::expire_labels() {
    for (const DueEntry<std::string>& due : label_deadlines.take_due(monotonic_ms)) {
        const auto entry = pending.find(due.key);
        if (entry == pending.end()) continue;
        PendingCommand command = std::move(entry->second);
        pending.erase(entry);
        if (command.batch) labeled_batches.erase(*command.batch);
        events.push_back(event::command_timed_out{std::move(command.command)});
    }
}

}  // namespace tamber::engine
