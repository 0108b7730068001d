#pragma once
// A model, an ISUPPORT store and a clock to apply received lines to directly, for the tests
// of the message handler. The own nick is "me".

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/apply.hpp"
#include "engine/model.hpp"
#include "protocol/isupport.hpp"
#include "protocol/message.hpp"

namespace tamber::engine {

class ApplyTest : public ::testing::Test {
  protected:
    ApplyTest() {
        model.me.nick = "me";
        model.retention = 5000;
    }

    // Parses the line and applies it; the line must parse.
    Changes apply(std::string_view line, bool historical = false) {
        auto message = protocol::IrcMessage::parse(line);
        EXPECT_TRUE(message.has_value()) << line;
        if (!message) return {};
        InboundContext context{model, isupport, now, historical};
        return apply_message(context, *message);
    }

    std::string fold(std::string_view name) const { return isupport.casemapping.fold(name); }

    // The own user joins the channel; returns its record.
    Channel& join(std::string_view name) {
        apply(":me!u@h JOIN " + std::string(name));
        return model.channels.at(fold(name));
    }

    // A channel with the given members (NAMES entries, status symbols included).
    Channel& join_with(std::string_view name, std::string_view names) {
        Channel& channel = join(name);
        apply(":srv 353 me = " + std::string(name) + " :" + std::string(names));
        return channel;
    }

    Channel& channel(std::string_view name) { return model.channels.at(fold(name)); }

    Model model;
    protocol::Isupport isupport;
    std::uint64_t now = 1000;
};

}  // namespace tamber::engine
