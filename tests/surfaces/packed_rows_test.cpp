// Packed-row format byte for byte, round trips at every element size, the checksum, the block
// comparison, and unpacking of damaged streams within the buffers it is given.
#include <gtest/gtest.h>

#include <vector>

#include "korvos/surfaces/packed_rows.h"
#include "support/guard_buffer.h"
#include "support/prng.h"

namespace korvo {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pack(const Bytes& src, int32_t flags) {
  Bytes out(PackedSize(src.data(), src.size(), flags) + 16, 0xEE);
  const size_t n = PackRows(out.data(), src.data(), src.size(), flags);
  EXPECT_EQ(n, PackedSize(src.data(), src.size(), flags));
  EXPECT_EQ(out[n], 0xEE) << "PackRows wrote past the size it reported";
  out.resize(n);
  return out;
}

TEST(PackedRows, KnownStreams) {
  const struct {
    Bytes source;
    int32_t flags;
    Bytes packed;
  } cases[] = {
      {{5, 5, 5, 5}, PACK_1BYTE, {0x04, 0x05, 0x00}},
      {{1, 2, 3}, PACK_1BYTE, {0x83, 1, 2, 3, 0}},
      {{1, 2, 2, 3}, PACK_1BYTE, {0x84, 1, 2, 2, 3, 0}},           // two equal bytes stay literal
      {{1, 2, 2, 3}, PACK_2BYTE, {0x82, 1, 2, 2, 3, 0}},
      {{1, 2, 2, 2, 3}, PACK_1BYTE, {0x81, 1, 0x03, 2, 0x81, 3, 0}},  // three equal bytes end it
      {{1, 2, 1, 2, 7, 7}, PACK_2BYTE, {0x02, 1, 2, 0x81, 7, 7, 0}},
      {{1, 2, 3, 4, 5}, PACK_3BYTE, {0x81, 1, 2, 3, 0}},           // the last 2 bytes are ignored
      {{1, 2, 3, 1, 2, 3, 9, 9}, PACK_3BYTE | PACK_1BYTE, {0x02, 1, 2, 3, 0}},  // 3-byte wins
      {{9}, PACK_2BYTE, {0}},
      {{}, PACK_1BYTE, {0}},
      {{1, 2, 3}, 0, {0}},                                          // no element flag
      {{4, 4, 4, 4}, 8, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags << ", " << c.source.size() << " bytes");
    EXPECT_EQ(Pack(c.source, c.flags), c.packed);
  }
}

TEST(PackedRows, LongRunsSplitAt127) {
  EXPECT_EQ(Pack(Bytes(200, 9), PACK_1BYTE), (Bytes{0x7F, 9, 0x49, 9, 0}));
  // 128 equal elements: a full run, then the single remaining element as a literal.
  EXPECT_EQ(Pack(Bytes(128, 3), PACK_1BYTE), (Bytes{0x7F, 3, 0x81, 3, 0}));
  // 130 different bytes: a literal of 127 and one of 3.
  Bytes distinct(130);
  for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<uint8_t>(i);
  const Bytes p = Pack(distinct, PACK_1BYTE);
  ASSERT_EQ(p.size(), 1 + 127 + 1 + 3 + 1u);
  EXPECT_EQ(p[0], 0xFF);
  EXPECT_EQ(p[128], 0x83);
}

TEST(PackedRows, RandomRoundTripsAtEveryElementSize) {
  const test::SeedList seeds(61, 300);
  for (int s = 0; s < seeds.size(); ++s) {
    KORVO_SEED_TRACE(seeds[s]);
    test::Prng rng(seeds[s]);
    const int32_t flags = (int32_t[]){PACK_1BYTE, PACK_2BYTE, PACK_3BYTE}[rng.Below(3)];
    const size_t size = static_cast<size_t>(PackElementSize(flags));
    Bytes src(rng.Below(700));
    // Runs of random lengths over a small alphabet, so that repeats and literals mix.
    for (size_t i = 0; i < src.size();) {
      const size_t run = 1 + rng.Below(rng.Chance(20) ? 300 : 4);
      const uint8_t v = static_cast<uint8_t>(rng.Below(4));
      for (size_t k = 0; k < run * size && i < src.size(); ++k, ++i) src[i] = static_cast<uint8_t>(v + (k % size));
    }
    const Bytes packed = Pack(src, flags);
    const size_t whole = src.size() / size * size;
    test::GuardedBuffer out(whole == 0 ? 1 : whole);
    ASSERT_EQ(UnpackRows(out.data(), whole, packed.data(), packed.size(), flags), whole);
    EXPECT_EQ(Bytes(out.data(), out.data() + whole), Bytes(src.begin(), src.begin() + whole));
  }
}

TEST(PackedRows, UnpackStopsWithinBothBuffers) {
  const struct {
    const char* what;
    Bytes packed;
    int32_t flags;
    size_t capacity;
    Bytes expected;
  } cases[] = {
      {"starts with the end mark", {0, 5, 5}, PACK_1BYTE, 8, {}},
      {"no element flag", {0x02, 5, 0}, 0, 8, {}},
      {"repeat of one accepted", {0x01, 7, 0}, PACK_1BYTE, 8, {7}},
      {"literal control 128 carries nothing", {0x80, 0x02, 4, 0}, PACK_1BYTE, 8, {4, 4}},
      {"no end mark: stops at the data's end", {0x02, 6}, PACK_1BYTE, 8, {6, 6}},
      {"repeat element cut off", {0x02, 6, 0x03}, PACK_1BYTE, 8, {6, 6}},
      {"2-byte repeat element cut off", {0x05, 1}, PACK_2BYTE, 8, {}},
      {"literal longer than the data", {0x82, 1, 2, 0x85, 1, 2}, PACK_1BYTE, 8, {1, 2}},
      {"repeat longer than the destination", {0x7F, 9, 0}, PACK_1BYTE, 5, {9, 9, 9, 9, 9}},
      {"literal longer than the destination", {0x84, 1, 2, 3, 4, 0x02, 8, 0}, PACK_1BYTE, 3, {1, 2, 3}},
      {"3-byte elements: only whole ones fit", {0x03, 1, 2, 3, 0}, PACK_3BYTE, 7, {1, 2, 3, 1, 2, 3}},
      {"zero capacity", {0x02, 6, 0}, PACK_1BYTE, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The packed bytes end at a guard page, and so does the destination.
    test::GuardedBuffer in(c.packed.size() == 0 ? 1 : c.packed.size());
    std::copy(c.packed.begin(), c.packed.end(), in.data());
    test::GuardedBuffer out(c.capacity == 0 ? 1 : c.capacity);
    const size_t n = UnpackRows(out.data() + (c.capacity == 0 ? 1 : 0), c.capacity, in.data(), c.packed.size(),
                                c.flags);
    ASSERT_EQ(n, c.expected.size());
    EXPECT_EQ(Bytes(out.data(), out.data() + n), c.expected);
  }
}

TEST(PackedRows, Checksum16) {
  EXPECT_EQ(Checksum16("abc", 3), 0x0556u);
  EXPECT_EQ(Checksum16("ab", 2), 0x0248u);
  EXPECT_EQ(Checksum16("", 0), 0u);
  // Nine bytes of 0x80 reach 0xFF80 before the last rotation, whose top bit comes back as bit 0;
  // the rotation keeps every later sum inside 16 bits.
  EXPECT_EQ(Checksum16(Bytes(9, 0x80).data(), 9), 0xFF01u);
  EXPECT_EQ(Checksum16(Bytes(11, 0x80).data(), 11), 0xFF07u);
  const Bytes big(100000, 0xFF);
  EXPECT_LE(Checksum16(big.data(), big.size()), 0xFFFFu);
}

TEST(PackedRows, BlocksDifferInEveryPosition) {
  for (size_t length : {0u, 1u, 3u, 4u, 5u, 8u, 11u}) {
    Bytes a(length, 0x5A);
    Bytes b = a;
    EXPECT_EQ(BlocksDiffer(a.data(), b.data(), length), 0) << length;
    for (size_t i = 0; i < length; ++i) {
      b = a;
      b[i] ^= 0x01;
      EXPECT_EQ(BlocksDiffer(a.data(), b.data(), length), 1) << "length " << length << " byte " << i;
    }
  }
}

}  // namespace
}  // namespace korvo
