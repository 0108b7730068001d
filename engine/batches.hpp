#pragma once
// Labeled-response and batch bookkeeping: commands waiting for their labeled answer, and
// the batches the server has opened, whose lines are held until the batch closes.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/message.hpp"

namespace tamber::engine {

// One labeled command waiting for its answer.
struct PendingCommand {
    std::string command;               // the command word as sent, e.g. "PRIVMSG"
    std::optional<std::string> batch;  // the labeled-response batch answering it, once open
    std::uint64_t deadline_ms = 0;
    bool operator==(const PendingCommand&) const = default;
};

// One open batch.
struct Batch {
    std::string kind;  // the batch type, e.g. "chathistory"
    std::vector<protocol::IrcMessage> messages;
    std::optional<std::string> parent;  // reference of the enclosing batch
    std::set<std::string> msgids;
    bool overflow = false;  // once set, every further message of the batch is dropped
};

struct BatchStore {
    std::map<std::string, Batch> open;  // reference (without '+') -> batch
    std::uint64_t max_messages = 1024;
    std::uint64_t max_open = 64;
};

// Holds the message in the open batch its "batch" tag names and returns nothing (it may
// also be dropped by the batch's limits); returns the message when no open batch takes it.
std::optional<protocol::IrcMessage> buffer_batched_message(BatchStore& store,
                                                           protocol::IrcMessage message);

}  // namespace tamber::engine
