// Colour-to-index lookups, remap tables, palette copies and index remapping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "korvos/pixel/conversions.h"
#include "pixel/direct.h"
#include "pixel/palette_match.h"
#include "support/test_surface.h"

namespace korvo::test {
namespace {

bool CacheIsEmpty(SharedPalette* p) {
  for (int i = 0; i < kPaletteCacheSize; ++i)
    if (p->colourCache[i] != 0) return false;
  return true;
}

// Entries 1..255 far from the test colours, so that the ones a test sets decide.
void FarPalette(TestPalette& p) {
  p.Set(0, 0, 0, 0);
  for (int i = 1; i < 256; ++i) p.Set(i, 255, 255, static_cast<uint8_t>(i));
}

TEST(ColourToIndex, BlackIsZeroWithoutSearching) {
  TestPalette p;
  FarPalette(p);
  EXPECT_EQ(ColourToIndex(p.get(), 0x00000000), 0);
  EXPECT_EQ(ColourToIndex(p.get(), 0x01000000), 0);
  EXPECT_EQ(ColourToIndex(p.get(), 0xFF000000), 0);
  EXPECT_TRUE(CacheIsEmpty(p.get()));
  EXPECT_EQ(ColourToIndex(nullptr, 0x00123456), 0);
}

TEST(ColourToIndex, FillsTheCacheCellOnDemand) {
  TestPalette p;
  FarPalette(p);
  p.Set(40, 100, 100, 100);
  p.Set(41, 104, 104, 104);
  // (101, 101, 101) is nearest to entry 40 and lands in the cell of (96..103).
  EXPECT_EQ(ColourToIndex(p.get(), MakeRGB(101, 101, 101)), 40);
  EXPECT_EQ(p.get()->colourCache[PaletteCacheCell(101, 101, 101)], 40);
  // A colour of the same cell now gets the cell's index, though it is nearer to entry 41
  // (it is not entry 41's own colour, so the quick check does not answer).
  EXPECT_EQ(ColourToIndex(p.get(), MakeRGB(103, 103, 103)), 40);
  // Without a cache every lookup searches.
  TestPalette bare(false);
  FarPalette(bare);
  bare.Set(40, 100, 100, 100);
  bare.Set(41, 104, 104, 104);
  EXPECT_EQ(ColourToIndex(bare.get(), MakeRGB(101, 101, 101)), 40);
  EXPECT_EQ(ColourToIndex(bare.get(), MakeRGB(103, 103, 103)), 41);
}

TEST(NearestPaletteIndex, ReservesIndexZeroForBlack) {
  TestPalette p;
  FarPalette(p);
  p.Set(7, 1, 1, 1);
  const PaletteEntry* e = p.get()->entries;
  EXPECT_EQ(NearestPaletteIndex(e, 256, MakeRGB(1, 1, 1)), 7);
  EXPECT_EQ(NearestPaletteIndex(e, 256, MakeRGB(0, 0, 0)), 0);
  EXPECT_EQ(NearestPaletteIndex(e, 256, MakeRGB(0, 0, 1)), 7);  // nearer to black, still not 0
  Prng rng(11);
  for (int i = 0; i < 2000; ++i) {
    const RGBColour c = rng.Next32() & 0xFFFFFF;
    if (c == 0) continue;
    ASSERT_NE(NearestPaletteIndex(e, 256, c), 0) << std::hex << c;
  }
  // With fewer than 256 entries index 0 takes part like any other.
  EXPECT_EQ(NearestPaletteIndex(e, 16, MakeRGB(0, 0, 1)), 0);
}

TEST(NearestPaletteIndex, TiesGoToTheLastNearestAndTheFirstExact) {
  TestPalette p;
  FarPalette(p);
  p.Set(20, 50, 50, 50);
  p.Set(30, 54, 50, 50);  // both at distance 4 from (52, 50, 50)
  EXPECT_EQ(NearestPaletteIndex(p.get()->entries, 256, MakeRGB(52, 50, 50)), 30);
  p.Set(25, 60, 60, 60);
  p.Set(35, 60, 60, 60);
  EXPECT_EQ(NearestPaletteIndex(p.get()->entries, 256, MakeRGB(60, 60, 60)), 25);
}

TEST(BuildRemapTable, EqualPalettesNeedNoTable) {
  TestPalette a, b;
  Prng rng(5);
  a.Randomize(rng);
  std::memcpy(b.get()->entries, a.get()->entries, sizeof a.get()->entries);
  b.get()->entries[17].flags = 4;  // flags take no part
  uint8_t table[256];
  std::memset(table, 0xEE, sizeof table);
  EXPECT_EQ(BuildRemapTable(table, b.get(), a.get(), 1), 0);
  for (uint8_t v : table) ASSERT_EQ(v, 0xEE);
  EXPECT_EQ(BuildRemapTable(table, nullptr, a.get(), 0), 0);
  EXPECT_EQ(BuildRemapTable(table, a.get(), nullptr, 0), 0);
  for (uint8_t v : table) ASSERT_EQ(v, 0xEE);
}

TEST(BuildRemapTable, MapsEveryEntryAndKeepsZeroForEntryZeroOnly) {
  TestPalette source, target;
  FarPalette(source);
  FarPalette(target);
  source.Set(1, 101, 101, 101);
  source.Set(2, 0, 0, 0);  // a second black: only entry 0 may keep index 0
  target.Set(200, 100, 100, 100);
  target.get()->count = 16;  // so that index 0 can be the nearest of a non-black colour
  target.Set(3, 90, 90, 90);
  source.Set(3, 2, 2, 2);
  uint8_t plain[256], keep[256];
  ASSERT_EQ(BuildRemapTable(plain, target.get(), source.get(), 0), 1);
  ASSERT_EQ(BuildRemapTable(keep, target.get(), source.get(), 0x10000 | 1), 1);
  EXPECT_EQ(plain[0], 0);
  EXPECT_EQ(plain[2], 0);
  EXPECT_EQ(plain[3], 0);  // (2,2,2) is nearest to black among 16 entries
  EXPECT_EQ(plain[1], 3);  // entry 200 is beyond the target's 16 entries
  EXPECT_EQ(keep[0], 0);
  EXPECT_EQ(keep[2], 3);
  EXPECT_EQ(keep[3], 3);
  // Only the low 16 bits of the flag count.
  uint8_t high[256];
  ASSERT_EQ(BuildRemapTable(high, target.get(), source.get(), 0x10000), 1);
  EXPECT_EQ(high[2], 0);
}

TEST(CopyPaletteEntries, CopiesOnlyEntriesInsideThePalette) {
  TestPalette p;
  for (int i = 0; i < 256; ++i) p.Set(i, static_cast<uint8_t>(i), 1, 2);
  const PaletteEntry mark{9, 9, 9, 9};
  std::vector<PaletteEntry> out(5, mark);
  CopyPaletteEntries(p.get(), out.data(), -2, 5);
  EXPECT_EQ(out[0].red, 9);
  EXPECT_EQ(out[1].red, 9);
  EXPECT_EQ(out[2].red, 0);
  EXPECT_EQ(out[4].red, 2);
  out.assign(5, mark);
  CopyPaletteEntries(p.get(), out.data(), 254, 4);
  EXPECT_EQ(out[0].red, 254);
  EXPECT_EQ(out[1].red, 255);
  EXPECT_EQ(out[2].red, 9);
  out.assign(5, mark);
  CopyPaletteEntries(nullptr, out.data(), 0, 5);
  CopyPaletteEntries(p.get(), out.data(), 0x7FFFFFFF, 5);
  for (const PaletteEntry& e : out) EXPECT_EQ(e.red, 9);
}

TEST(RemapIndices, ReplacesTheTopLeftRectangleOnly) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  for (bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    TestSurface s(SurfaceShape{0, 5, 4, bottomUp, 3});
    Prng rng(3);
    s.FillRandom(rng);
    TestSurface before(SurfaceShape{0, 5, 4, bottomUp, 3});
    before.CopyFrom(s);
    RemapIndices(s.d(), s.desc.pitch, 3, 2, nullptr);
    EXPECT_TRUE(SameBuffer(s, before));
    RemapIndices(s.d(), s.desc.pitch, 3, 2, table);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        const uint32_t old = before.Get(x, y);
        EXPECT_EQ(s.Get(x, y), (x < 3 && y < 2) ? 255 - old : old) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace korvo::test
