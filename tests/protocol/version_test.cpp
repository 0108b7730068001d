/*
 * Checks that the protocol version constant kVersion is a non-empty string.
 */
#include "protocol/version.hpp"

#include <gtest/gtest.h>

#include <string_view>

TEST(Version, IsSet) {
    EXPECT_FALSE(std::string_view(tamber::protocol::kVersion).empty());
}
