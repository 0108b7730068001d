#include "protocol/casemap.hpp"

#include <gtest/gtest.h>

namespace tamber::protocol {
namespace {

TEST(CaseMapping, FoldsEachMappingsCharacters) {
    EXPECT_EQ(CaseMapping(CaseMapping::Rfc1459).fold("Nick[A]~\\"), "nick{a}^|");
    EXPECT_EQ(CaseMapping(CaseMapping::Rfc1459Strict).fold("Nick[A]~\\"), "nick{a}~|");
    EXPECT_EQ(CaseMapping(CaseMapping::Ascii).fold("Nick[A]~\\"), "nick[a]~\\");
    for (const CaseMapping mapping :
         {CaseMapping::Ascii, CaseMapping::Rfc1459, CaseMapping::Rfc1459Strict}) {
        // The mapping goes one way: the targets ^ { | } are already folded and stay as they are.
        EXPECT_EQ(mapping.fold("^{|}"), "^{|}");
        // Bytes at or above 0x80 are never lowered, so non-ASCII capitals keep their case.
        EXPECT_EQ(mapping.fold("\xc3\x89t\xc3\xa9"), "\xc3\x89t\xc3\xa9");  // "Été"
        EXPECT_EQ(mapping.fold("@#Chan_Z"), "@#chan_z");
        EXPECT_EQ(mapping.fold(""), "");
    }
}

TEST(CaseMapping, DefaultsToRfc1459InOneByte) {
    // The static_assert turns the one-byte size into a build requirement.
    static_assert(sizeof(CaseMapping) == 1);
    EXPECT_EQ(CaseMapping(), CaseMapping::Rfc1459);
    // The enumerator values are pinned: Ascii is 0 and Rfc1459Strict is 2.
    EXPECT_EQ(static_cast<int>(CaseMapping::Ascii), 0);
    EXPECT_EQ(static_cast<int>(CaseMapping::Rfc1459Strict), 2);
}

TEST(CaseMapping, EqualsComparesFoldedNames) {
    for (const CaseMapping mapping :
         {CaseMapping::Ascii, CaseMapping::Rfc1459, CaseMapping::Rfc1459Strict}) {
        EXPECT_TRUE(mapping.equals("Nick", "NICK"));
        EXPECT_FALSE(mapping.equals("a", "ab"));
        EXPECT_FALSE(mapping.equals("ab", "a"));
        EXPECT_TRUE(mapping.equals("", ""));
    }
    const CaseMapping rfc = CaseMapping::Rfc1459;
    EXPECT_TRUE(rfc.equals("a[", "A{"));
    EXPECT_TRUE(rfc.equals("x~", "X^"));
    // Strict does not pair ~ with ^, so this pair is equal only under Rfc1459.
    EXPECT_FALSE(CaseMapping(CaseMapping::Rfc1459Strict).equals("x~", "X^"));
    EXPECT_TRUE(CaseMapping(CaseMapping::Rfc1459Strict).equals("a\\]", "A|}"));
    EXPECT_FALSE(CaseMapping(CaseMapping::Ascii).equals("a[", "A{"));
}

}  // namespace
}  // namespace tamber::protocol
