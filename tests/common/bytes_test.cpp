/*
 * Tests that the byte reader and writer stick to a failure once it has happened, and that Vector
 * loses nothing when it cannot grow.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

#include <numeric>

#include "common/memory.h"
#include "tests/support/allocations.h"
#include "tests/support/scratch.h"

namespace qz::test {

TEST(ByteReader, RemembersAReadPastTheEnd) {
    const std::string bytes = from_hex("01 0203 04050607 08");
    ByteReader in{bytes_of(bytes)};
    EXPECT_EQ(in.u8(), 1);
    EXPECT_EQ(in.be16(), 0x0203);
    EXPECT_EQ(in.be32(), 0x04050607u);
    EXPECT_TRUE(in.ok());
    // Seven bytes are read by now, so a check that added SIZE_MAX to the position would wrap round
    // to 6 and pass.
    EXPECT_TRUE(in.take(SIZE_MAX).empty());
    in.seek(0);
    EXPECT_EQ(in.u8(), 0);
    EXPECT_FALSE(in.ok());
}

TEST(ByteWriter, WritesNothingOnceSomethingDidNotFit) {
    uint8_t room[6] = {};
    ByteWriter out{room};
    out.be32(0x01020304);
    out.be32(0x05060708);
    // Two bytes are still free and this one would fit, but the failed write before it bars it.
    out.u8(9);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(to_hex(room, sizeof room), "010203040000");
}

TEST(Vector, KeepsItsElementsWhetherOrNotItCanGrow) {
    const auto fill = [] {
        Vector<int, 4> numbers;
        for (int i = 1; i <= 20 && numbers.push_back(i);) ++i;
        return std::pair{numbers.size(), std::accumulate(numbers.begin(), numbers.end(), size_t{0})};
    };
    const auto check = [](auto filled, bool failed) {
        EXPECT_EQ(filled.first < 20, failed);
        // The numbers 1 to n add up to n(n+1)/2, so a lost or damaged element shows.
        EXPECT_EQ(filled.second, filled.first * (filled.first + 1) / 2);
    };
    EXPECT_EQ(fail_each_allocation(fill, check), 3u);
}

}  // namespace qz::test
