/*
 * Tests ByteStream and ByteView over a fixed eight-byte buffer. It covers values read in either
 * byte order, range checks that refuse rather than wrap on size_t overflow, failed reads that
 * leave the position alone, substreams held to their cut, magic checks, float reads and the
 * checked arithmetic helpers.
 */
#include "raw/io/byte_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using raw::ByteOrder;
using raw::ByteStream;
using raw::ByteView;
using raw::RawError;
using raw::RawErrorKind;

const std::vector<std::uint8_t> kBytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

struct OrderCase {
    ByteOrder order;
    std::uint16_t u16;
    std::uint32_t u32;
    // Bytes 4..7 read as one signed value, negative in both orders because the top byte is 0xF0 or
    // 0x9A.
    std::int32_t i32At4;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << (c.order == ByteOrder::Little ? "little-endian" : "big-endian");
}

class ByteStreamOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ByteStreamOrder, ReadsValuesInItsOrder) {
    const OrderCase& c = GetParam();
    ByteStream s(ByteView(kBytes.data(), kBytes.size()), c.order);
    // peekU16 does not advance, so getU32 still starts at 0.
    EXPECT_EQ(s.peekU16(), c.u16);
    EXPECT_EQ(s.position(), 0u);
    EXPECT_EQ(s.getU32(), c.u32);
    EXPECT_EQ(s.getI32(), c.i32At4);
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_THROW(s.getU8(), RawError);
}

INSTANTIATE_TEST_SUITE_P(Orders, ByteStreamOrder,
                         ::testing::Values(OrderCase{ByteOrder::Little, 0x3412, 0x78563412u,
                                                     static_cast<std::int32_t>(0xF0DEBC9Au)},
                                           OrderCase{ByteOrder::Big, 0x1234, 0x12345678u,
                                                     static_cast<std::int32_t>(0x9ABCDEF0u)}));

TEST(ByteView, SubRangesAreCheckedWithoutOverflow) {
    const ByteView v(kBytes.data(), kBytes.size());
    EXPECT_EQ(v.sub(2, 6).size(), 6u);
    // An empty range at the very end is allowed.
    EXPECT_EQ(v.sub(8, 0).size(), 0u);
    struct Bad {
        std::size_t offset, size;
    };
    // Each bad range ends past the 8 bytes, or overflows size_t when offset and size are added,
    // and must be refused as Truncated rather than wrap.
    for (Bad b : {Bad{2, 7}, Bad{9, 0}, Bad{1, std::numeric_limits<std::size_t>::max()},
                  Bad{std::numeric_limits<std::size_t>::max(), 2}}) {
        try {
            (void)v.sub(b.offset, b.size);
            ADD_FAILURE() << "accepted " << b.offset << "+" << b.size;
        } catch (const RawError& e) {
            EXPECT_EQ(e.kind(), RawErrorKind::Truncated);
        }
    }
    // clip trims instead of throwing: from 6 only 2 bytes remain, and from 100 none.
    EXPECT_EQ(v.clip(6, 100).size(), 2u);
    EXPECT_EQ(v.clip(100, 1).size(), 0u);
}

TEST(ByteStream, FailedReadLeavesThePositionAlone) {
    ByteStream s(ByteView(kBytes.data(), kBytes.size()));
    s.seek(6);
    // Only 2 bytes remain at 6, so the 4-byte read fails and the position stays at 6.
    EXPECT_THROW(s.getU32(), RawError);
    EXPECT_EQ(s.position(), 6u);
    // The default order is little-endian: DE F0 read as 0xF0DE.
    EXPECT_EQ(s.getU16(), 0xF0DE);
    EXPECT_THROW(s.seek(9), RawError);
    // At position 8 nothing is left to skip.
    EXPECT_THROW(s.skip(1), RawError);
}

TEST(ByteStream, SubstreamCannotReadPastItsCut) {
    ByteStream s(ByteView(kBytes.data(), kBytes.size()), ByteOrder::Big);
    s.skip(1);
    // Takes bytes 1..3 and moves the parent past them.
    ByteStream sub = s.substream(3);
    EXPECT_EQ(s.position(), 4u);
    EXPECT_EQ(sub.order(), ByteOrder::Big);
    EXPECT_EQ(sub.getU16(), 0x3456);
    // After its first read, the 3-byte substream has only one byte left.
    EXPECT_THROW(sub.getU16(), RawError);
    // 4 bytes remain at position 4, so 5 are refused.
    EXPECT_THROW(s.substream(5), RawError);
    // The two-argument form takes 2 bytes at offset 2 of the whole stream, not of the current
    // position.
    EXPECT_EQ(s.substream(2, 2).getU16(), 0x5678);
}

TEST(ByteStream, MagicAndFloats) {
    const std::vector<std::uint8_t> bytes = {'F', 'U', 'J', 'I', 0x00, 0x00, 0x80, 0x3F,
                                             0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    ByteStream s(ByteView(bytes.data(), bytes.size()));
    // The 5-byte magic does not match, and the failed check leaves the stream at its start for the
    // checks that follow.
    EXPECT_THROW(s.expectMagic("FUJIX"), RawError);
    EXPECT_TRUE(s.hasMagic("FUJI"));
    // hasMagic only tests; expectMagic also consumes the four bytes.
    s.expectMagic("FUJI");
    // 00 00 80 3F read little-endian is the IEEE 754 single 1.0, and the next eight bytes are the
    // double 1.0.
    EXPECT_FLOAT_EQ(s.getFloat(), 1.0f);
    EXPECT_DOUBLE_EQ(s.getDouble(), 1.0);
}

TEST(CheckedArithmetic, RefusesOverflowAsTooLarge) {
    EXPECT_EQ(raw::checkedMul(1u << 20, 1u << 10), std::size_t(1) << 30);
    try {
        (void)raw::checkedMul(std::numeric_limits<std::size_t>::max() / 2, 3, "frame");
        ADD_FAILURE();
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), RawErrorKind::TooLarge);
    }
    EXPECT_THROW((void)raw::checkedAdd(std::numeric_limits<std::size_t>::max(), 1), RawError);
}

} // namespace
