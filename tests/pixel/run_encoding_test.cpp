// The run-encoded block byte for byte, optimized encoders against the references, and the
// check that decides whether a block from outside can be blitted.
#include <gtest/gtest.h>

#include <memory>

#include "pixel/run_block.h"
#include "random_cases.h"
#include "run_test_util.h"

namespace korvo::test {
namespace {

using pixel::KernelPath;
using Bytes = std::vector<uint8_t>;

// The low byte comes first, so Le32(300) is 2C 01 00 00 in hex.
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An 8-bit one-row image: 'T' transparent (0), any other letter a visible index.
std::unique_ptr<TestSurface> Row8(const std::string& pixels) {
  SurfaceShape shape;
  shape.depthClass = 0;
  shape.width = static_cast<int32_t>(pixels.size());
  auto s = std::make_unique<TestSurface>(shape);
  for (size_t i = 0; i < pixels.size(); ++i)
    s->Set(static_cast<int32_t>(i), 0, pixels[i] == 'T' ? 0 : static_cast<uint8_t>(pixels[i]));
  return s;
}

TEST(RunEncoding, KnownBlocks) {
  const struct {
    const char* what;
    std::string pixels;
    // Pairs of transparent and visible run lengths, one byte each. A run above 255 goes on in the
    // next pair, with a zero for the other kind between: 300 transparent then 2 visible is (255,
    // 0), (45, 2).
    Bytes counts;
  } cases[] = {
      {"three pixels", "T" "\x05" "T", {1, 1, 1, 0}},
      {"300 transparent then 2 visible", std::string(300, 'T') + "ab", {255, 0, 45, 2}},
      {"no transparent pixel", std::string(300, 'a'), {0, 255, 0, 45}},
      {"fully transparent", std::string(300, 'T'), {255, 0, 45, 0}},
      {"a run of exactly 255", std::string(255, 'a'), {0, 255}},
      {"a run of 256", std::string(256, 'T') + "a", {255, 0, 1, 1}},
      {"a run of 511 splits twice", std::string(511, 'a'), {0, 255, 0, 255, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto raw = Row8(c.pixels);
    Bytes visible;
    for (char p : c.pixels)
      if (p != 'T') visible.push_back(static_cast<uint8_t>(p));
    // Size word, one eight-byte row entry, counts, visible pixels: the three-pixel case gives 4 +
    // 8 + 4 + 1 = 17.
    const uint32_t total = static_cast<uint32_t>(4 + 8 + c.counts.size() + visible.size());
    // The offsets in the row entry count from the byte after the size word, so the counts start at
    // 8, just past the entry itself.
    const Bytes expected = Cat({Le32(total), Le32(8), Le32(8 + static_cast<uint32_t>(c.counts.size())), c.counts, visible});
    for (KernelPath path : {KernelPath::Reference, KernelPath::Baseline}) {
      EXPECT_EQ(Encode(raw->desc, 0, path), expected) << PathName(path);
    }
  }
  // The documented 3 x 1 example: size 17, row entry (8, 12).
  EXPECT_EQ(Encode(Row8("T\x05T")->desc, 0, KernelPath::Baseline).size(), 17u);
}

TEST(RunEncoding, WholeWordsDecideTransparency) {
  // 32 bits: a pixel differing from the key only in the fourth byte is visible; 24 bits: the
  // three bytes are the value.
  SurfaceShape shape;
  shape.depthClass = 4;
  shape.width = 2;
  TestSurface s32(shape);
  s32.Set(0, 0, 0x00123456);
  s32.Set(1, 0, 0xFF123456);
  EXPECT_EQ(Encode(s32.desc, 0x00123456, KernelPath::Baseline),
            Cat({Le32(4 + 8 + 2 + 4), Le32(8), Le32(10), {1, 1}, Le32(0xFF123456)}));
  shape.depthClass = 3;
  TestSurface s24(shape);
  s24.Set(0, 0, 0x123456);
  s24.Set(1, 0, 0x123457);
  // The key's top byte plays no part for three-byte pixels: 0x123456 matches 0xFF123456 and is
  // dropped, while 0x123457 is stored low byte first.
  EXPECT_EQ(Encode(s24.desc, 0xFF123456, KernelPath::Baseline),
            Cat({Le32(4 + 8 + 2 + 3), Le32(8), Le32(10), {1, 1}, {0x57, 0x34, 0x12}}));
}

TEST(RunEncoding, OptimizedEncodersMatchTheReferences) {
  for (int32_t dc = 0; dc < 5; ++dc) {
    const SeedList seeds(710 + static_cast<uint64_t>(dc), 150);
    for (int i = 0; i < seeds.size(); ++i) {
      KORVO_SEED_TRACE(seeds[i]);
      SCOPED_TRACE(::testing::Message() << "depth class " << dc);
      Prng rng(seeds[i]);
      TestSurface raw(RandomShape(rng, dc));
      // A random key is cut to the depth's width because FillSprite compares it with pixel values
      // cut the same way.
      const uint32_t key = rng.Chance(50) ? 0 : rng.Next32() & NativeMask(dc);
      FillSprite(rng, raw, key);
      const Bytes reference = Encode(raw.desc, key, KernelPath::Reference);
      for (KernelPath path : OptimizedPaths()) ASSERT_EQ(Encode(raw.desc, key, path), reference) << PathName(path);
      uint32_t used = 0;
      // The check also runs on real encoder output: it has to accept the block and report its
      // whole length as used.
      ASSERT_TRUE(pixel::RunBlockValid(reference.data(), reference.size(), raw.desc.width, raw.desc.height,
                                       raw.desc.bytesPerPixel, &used));
      EXPECT_EQ(used, reference.size());
    }
  }
}

TEST(RunEncoding, BlockCheckRefusesDamage) {
  // A 2 x 2 8-bit image: row 0 (T, 7), row 1 (8, 9).
  const Bytes good = Cat({Le32(4 + 16 + 4 + 3), Le32(16), Le32(20), Le32(18), Le32(21), {1, 1, 0, 2}, {7, 8, 9}});
  // The block is 27 bytes: size word at 0, row entries at 4 and 12, counts at 20, pixels at 24.
  // Row 1's offsets 18 and 21 thus mean bytes 22 and 25.
  ASSERT_TRUE(pixel::RunBlockValid(good.data(), good.size(), 2, 2, 1));
  // Each case overwrites the valid block at offset and passes size as the data length. Row offset
  // 23 lands on byte 27, one past the last; size word 19 is below the 4 + 16 bytes that two row
  // entries need; counts {1, 2} cover 3 pixels in a row of 2.
  const struct {
    const char* what;
    size_t offset;
    Bytes bytes;
    size_t size;
  } cases[] = {
      {"size word above the data", 0, Le32(28), 27},
      {"size word below the row table", 0, Le32(19), 27},
      {"row count offset outside", 4, Le32(23), 27},
      {"row pixel offset outside", 8, Le32(23), 27},
      {"runs longer than the width", 20, {1, 2}, 27},
      {"runs shorter than the width, no more pairs", 22, {0, 1}, 27},
      {"empty pair", 20, {0, 0}, 27},
      {"block shorter than its header", 0, Le32(27), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<ptrdiff_t>(c.offset));
    EXPECT_FALSE(pixel::RunBlockValid(bad.data(), c.size, 2, 2, 1));
  }
  // Three visible pixels at 2 bytes each need 6 bytes, and the block holds 3.
  EXPECT_FALSE(pixel::RunBlockValid(good.data(), good.size(), 2, 2, 2)) << "pixels for 2 bytes per pixel";
  EXPECT_FALSE(pixel::RunBlockValid(good.data(), good.size(), 3, 2, 1)) << "another width";
  // Three row entries would end at 4 + 24 = 28, past the 27 bytes.
  EXPECT_FALSE(pixel::RunBlockValid(good.data(), good.size(), 2, 3, 1)) << "another height";
}

TEST(RunEncoding, MeasureRefusesBlocksBeyond32Bits) {
  // 40000 rows of 16384 visible 32-bit pixels would need more than 2^31 bytes; the measure
  // runs on one real row read again and again (row step 0).
  std::vector<uint32_t> row(16384, 0x01020304);
  // The fields start non-zero, so the zero checked below must have been written by MeasureRuns.
  RunSizes sizes{1, 2, 3};
  // The pixels alone come to 40000 * 16384 * 4 = 2,621,440,000 bytes; key 0 differs from
  // 0x01020304, so all of them are visible.
  const uint32_t total = GetKernelTable(4)->MeasureRuns(&sizes, reinterpret_cast<const uint8_t*>(row.data()), 16384,
                                                        40000, 0, 0);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(sizes.totalSize, 0u);
}

}  // namespace
}  // namespace korvo::test
