#include <cstring>
#include <string>
#include <string_view>

#include "engine/engine.hpp"
#include "engine/timers.hpp"
#include "protocol/unicode.hpp"
#include "protocol/utf8.hpp"

namespace tamber::engine {
namespace {

// An incomplete line that has gathered this many bytes at the end of a call is dropped.
constexpr std::size_t max_incomplete_line = 17 * 512;

// The received message keeps its storage for the next line, but not after a line longer than
// this: one huge line would otherwise stay held for the life of the engine.
constexpr std::size_t max_kept_line = 64 * 1024;

bool is_ascii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; n > 0; ++p, --n) {
        if (static_cast<unsigned char>(*p) & 0x80) return false;
    }
    return true;
}

// The line as valid UTF-8: itself when it already is, else a copy in `scratch` with each
// maximal ill-formed subsequence replaced by one U+FFFD.
std::string_view decode_utf8_lossy(std::string_view raw, std::string& scratch) {
    if (is_ascii(raw) || protocol::is_valid_utf8(raw)) return raw;
    scratch.clear();
    scratch.reserve(raw.size() + 8);
    for (std::size_t pos = 0; pos < raw.size();) {
        const protocol::Utf8Step step = protocol::decode_utf8(raw, pos);
        if (step.valid) {
            scratch.append(raw.substr(pos, step.length));
        } else {
            protocol::append_utf8(scratch, step.code_point);
        }
        pos += step.length;
    }
    return scratch;
}

}  // namespace

void Engine::handle_bytes(std::string_view bytes) {
    const auto line_feed_after = [&](std::size_t from) -> std::size_t {
        const void* found = std::memchr(bytes.data() + from, '\n', bytes.size() - from);
        return found == nullptr ? std::string_view::npos
                                : static_cast<const char*>(found) - bytes.data();
    };
    const auto take_line = [&](std::string_view line) {
        if (discard_until_newline) {
            discard_until_newline = false;
            return;
        }
        handle_line(line);
    };

    // A line begun in an earlier call is completed in the buffer; every later line is framed
    // straight out of the input, and only the input's incomplete tail is kept.
    std::size_t pos = 0;
    if (!read_buffer.empty()) {
        const std::size_t lf = line_feed_after(0);
        if (lf == std::string_view::npos) {
            // Checked before appending, so that a large chunk never grows the buffer.
            if (read_buffer.size() + bytes.size() >= max_incomplete_line) {
                std::string().swap(read_buffer);
                discard_until_newline = true;
            } else {
                read_buffer.append(bytes);
            }
            return;
        }
        read_buffer.append(bytes.substr(0, lf + 1));
        const std::string line = std::move(read_buffer);
        read_buffer.clear();
        take_line(line);
        pos = lf + 1;
    }

    for (std::size_t lf;
         pos < bytes.size() && (lf = line_feed_after(pos)) != std::string_view::npos;
         pos = lf + 1) {
        take_line(bytes.substr(pos, lf + 1 - pos));
    }

    const std::string_view rest = bytes.substr(pos);
    if (rest.size() >= max_incomplete_line) {
        discard_until_newline = true;
    } else {
        read_buffer.assign(rest);
    }
}

void Engine::handle_line(std::string_view raw_line) {
    std::string scratch;
    // Parsed into the engine's own message, whose texts and lists keep their storage from
    // line to line.
    protocol::IrcMessage& message = received;
    if (!protocol::IrcMessage::parse_into(decode_utf8_lossy(raw_line, scratch), message)) return;

    // Any line shows the link alive: re-arm the keep-alive and drop a PONG deadline.
    timers.rearm_keepalive(saturating_add(monotonic_ms, keepalive_delay_ms));

    // Only a line that answers a pending label, or opens or closes a labeled batch, can
    // settle anything.
    if (!pending.empty() || !labeled_batches.empty()) settle_label(message);
    dispatch(message);
    if (raw_line.size() > max_kept_line) received = protocol::IrcMessage();
}

}  // namespace tamber::engine
