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
    std::set<std::string, std::less<>> msgids;
    bool overflow = false;  // once set, every further message of the batch is dropped
    // How many of `messages` came tagged with this batch itself; its limit counts only
    // these, not the lines that closed nested batches handed over.
    std::uint64_t own_messages = 0;
    // Whether each of `messages` is chat history that a nested batch handed over; it may be
    // shorter than `messages` (a missing entry is false) and stays empty while none is.
    std::vector<bool> handed_history = {};
};

// The open batches and their limits. Every line held by an open batch, its own or handed
// over by a nested one, is counted in `held`, so that the lines of the whole store stay
// within as many as `max_open` full batches would hold, however many nested batches close
// into one that stays open.
struct BatchStore {
    std::map<std::string, Batch, std::less<>> open;  // reference (without '+') -> batch
    std::uint64_t max_messages = 1024;
    std::uint64_t max_open = 64;
    std::uint64_t held = 0;  // lines held by all open batches together

    std::uint64_t max_held() const { return max_open * max_messages; }
    // Drops every open batch with its held lines, unapplied.
    void drop_open();
};

// Holds the message in the open batch its "batch" tag names and returns nothing; returns
// the message when no open batch takes it. A held message may also be dropped: a duplicate
// msgid, or one past the batch's own limit or the store's; either limit sets the batch's
// `overflow`, so that it keeps the unbroken run of its first lines.
std::optional<protocol::IrcMessage> buffer_batched_message(BatchStore& store,
                                                           protocol::IrcMessage message);

// True when a batch that has just closed (and left `store.open`) replays chat history: it
// is a "chathistory" batch, or one of the open batches that enclose it is. The walk up the
// parents stops at a reference that is not open, and after one batch more than are open,
// so parents that name each other end it.
bool replays_as_history(const Batch& closed, const BatchStore& store);

// The held lines of a multi-line message batch, with every run of consecutive PRIVMSG (or
// NOTICE) lines to one target joined into its first line: each further text is appended
// after a line feed, or directly when its line carries "draft/multiline-concat". Every
// other line stays as it is.
std::vector<protocol::IrcMessage> merge_multiline(std::vector<protocol::IrcMessage> lines);

}  // namespace tamber::engine
