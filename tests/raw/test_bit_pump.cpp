/*
 * Tests the bit pumps against BitWriter. Random fields packed in each bit order must read back
 * exactly. Reads past the end give zeros for a bounded slack and then throw RawError. The JPEG
 * pump must unstuff 0xFF00, stop at markers, and restart only after a restart marker.
 */
#include "raw/io/bit_pump.h"

#include "support/bit_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using raw::BitPumpJPEG;
using raw::BitPumpLSB;
using raw::BitPumpMSB;
using raw::BitPumpMSB32;
using raw::ByteView;
using raw::RawError;
using rawtest::BitOrder;
using rawtest::BitWriter;

struct Field {
    std::uint32_t value;
    unsigned bits;
};

// Random fields of 1..32 bits; with allOnes every field is all ones, which makes many 0xFF bytes.
std::vector<Field> makeFields(std::uint32_t seed, std::size_t count, bool allOnes) {
    std::mt19937 rng(seed);
    std::vector<Field> fields;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned bits = 1 + rng() % 32;
        // A width of 32 needs its own mask, since shifting 1u by 32 is undefined.
        const std::uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        fields.push_back({allOnes ? mask : (rng() & mask), bits});
    }
    return fields;
}

template <class Pump>
void expectRoundTrip(BitOrder order, const std::vector<Field>& fields) {
    BitWriter w(order);
    // For Lsb this loop passes width 0; those fields are written bit by bit below instead.
    for (const Field& f : fields)
        w.put(order == BitOrder::Lsb ? 0 : f.value, order == BitOrder::Lsb ? 0 : f.bits);
    if (order == BitOrder::Lsb) {
        // Low bit first: a field's lowest bit is written first.
        for (const Field& f : fields)
            for (unsigned i = 0; i < f.bits; ++i)
                w.put((f.value >> i) & 1u, 1);
    }
    const std::vector<std::uint8_t> bytes = w.finish();
    Pump pump(ByteView(bytes.data(), bytes.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Alternate peek+skip and get so that both paths are exercised.
        std::uint32_t got;
        if (i % 2 == 0) {
            got = pump.peek(fields[i].bits);
            pump.skip(fields[i].bits);
        } else {
            got = pump.get(fields[i].bits);
        }
        // ASSERT stops at the first mismatch, so one misread width does not flood the log with
        // every later field.
        ASSERT_EQ(got, fields[i].value) << "field " << i << " of " << fields[i].bits << " bits";
    }
}

struct PumpCase {
    const char* name;
    BitOrder order;
    bool allOnes;
};

// gtest shows each case by its name field.
void PrintTo(const PumpCase& c, std::ostream* os) { *os << c.name; }

class BitPumpRoundTrip : public ::testing::TestWithParam<PumpCase> {};

TEST_P(BitPumpRoundTrip, ReadsBackWhatTheWriterPacked) {
    const PumpCase& c = GetParam();
    // Three seeds of 3001 fields each; at an average width of 16.5 bits, that is about 6 KB of
    // packed data per seed.
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const auto fields = makeFields(seed, 3001, c.allOnes);
        switch (c.order) {
        case BitOrder::Msb: expectRoundTrip<BitPumpMSB>(c.order, fields); break;
        case BitOrder::Msb32: expectRoundTrip<BitPumpMSB32>(c.order, fields); break;
        case BitOrder::Lsb: expectRoundTrip<BitPumpLSB>(c.order, fields); break;
        case BitOrder::Jpeg: expectRoundTrip<BitPumpJPEG>(c.order, fields); break;
        }
    }
}

// jpeg_stuffed reruns the JPEG pump on all-ones fields, whose many 0xFF bytes exercise its
// stuffing.
INSTANTIATE_TEST_SUITE_P(
    Orders, BitPumpRoundTrip,
    ::testing::Values(PumpCase{"msb", BitOrder::Msb, false}, PumpCase{"msb32", BitOrder::Msb32, false},
                      PumpCase{"lsb", BitOrder::Lsb, false}, PumpCase{"jpeg", BitOrder::Jpeg, false},
                      PumpCase{"jpeg_stuffed", BitOrder::Jpeg, true}),
    [](const ::testing::TestParamInfo<PumpCase>& p) { return std::string(p.param.name); });

template <class Pump>
void expectZerosThenTruncated() {
    const std::vector<std::uint8_t> bytes = {0xA5, 0xA5, 0xA5, 0xA5};
    Pump pump(ByteView(bytes.data(), bytes.size()));
    EXPECT_EQ(pump.get(32), 0xA5A5A5A5u);
    EXPECT_EQ(pump.get(32), 0u); // the slack past the end reads as zeros
    EXPECT_TRUE(pump.pastEnd());
    // At most eight more 32-bit reads may succeed, so the zero slack past the end is bounded.
    EXPECT_THROW(
        {
            for (int i = 0; i < 8; ++i)
                (void)pump.get(32);
        },
        RawError);
}

TEST(BitPump, PastTheEndGivesZerosThenThrows) {
    expectZerosThenTruncated<BitPumpMSB>();
    expectZerosThenTruncated<BitPumpMSB32>();
    expectZerosThenTruncated<BitPumpLSB>();
    expectZerosThenTruncated<BitPumpJPEG>();
}

TEST(BitPump, EmptyInputNeverLoopsForever) {
    // The loop can end only by a throw, so a pump that kept returning zeros on empty input would
    // hang here.
    BitPumpMSB pump(ByteView(nullptr, 0));
    EXPECT_THROW(
        {
            for (;;)
                (void)pump.get(16);
        },
        RawError);
}

TEST(BitPumpJPEG, StopsAtAMarkerAndRestartsAfterIt) {
    // 0xFF00 is a data byte 0xFF; FFD0 is a restart marker; the data after it starts afresh.
    const std::vector<std::uint8_t> bytes = {0xAB, 0xFF, 0x00, 0xCD, 0xFF, 0xD0, 0x12, 0x34,
                                             0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22};
    BitPumpJPEG pump(ByteView(bytes.data(), bytes.size()));
    // FF 00 reads as one data byte FF, so the three data bytes give 0xABFFCD.
    EXPECT_EQ(pump.get(24), 0xABFFCDu);
    EXPECT_EQ(pump.get(16), 0u); // the marker ends the data: zeros follow
    EXPECT_TRUE(pump.atMarker());
    // The pump stops at the marker's first byte, offset 4.
    EXPECT_EQ(pump.bytePosition(), 4u);
    // restart steps over FF D0, so the next reads start at offset 6.
    pump.restart();
    EXPECT_EQ(pump.get(32), 0x12345678u);
    EXPECT_EQ(pump.get(32), 0x9ABCDEF0u);
    EXPECT_EQ(pump.get(16), 0x1122u);
}

TEST(BitPumpJPEG, RestartWithoutAMarkerIsCorrupt) {
    const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0xFF, 0xD9};
    BitPumpJPEG pump(ByteView(bytes.data(), bytes.size()));
    (void)pump.get(16);
    (void)pump.get(8);
    // The 8-bit read reaches FF D9 at offset 2.
    EXPECT_THROW(pump.restart(), RawError); // FFD9 ends the image; it is no restart marker
}

} // namespace
