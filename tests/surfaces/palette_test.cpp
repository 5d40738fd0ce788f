/*
 * Checks the built-in palettes and the reference-counted records that equal colours share, along
 * with the lookup cache and platform handle a record can carry. The sharing tests fill a plain
 * LogPalette and pass it to PaletteCreate, which returns a new record or another reference to one
 * the calling thread already holds. Every successful PaletteCreate or PaletteGetDefault here is
 * matched by one PaletteRelease; a reference left over would raise the counts seen by a later
 * request for the same colours.
 */
#include <gtest/gtest.h>

#include <thread>

#include "korvos/surfaces/palette.h"
#include "korvos/surfaces/startup.h"
#include "pixel/palette_match.h"
#include "platform/gdi/palette.h"
#include "surfaces/library_state.h"

namespace korvo {
namespace {

LogPalette Ramp(uint8_t seed) {
  LogPalette p{};
  p.version = kPaletteVersion;
  p.count = 256;
  // Red equals the index, so no entry after 0 is black, and the seed alters only blue: Ramp(3)
  // gives entry 5 as (5, 250, 6). Tests use different seeds so that their palettes don't match
  // each other. The nonzero flags show whether creation clears them.
  for (int i = 0; i < 256; ++i) p.entries[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i ^ seed), 7};
  p.entries[0] = {0, 0, 0, 0};
  return p;
}

TEST(DefaultPalette, EntriesAsBuiltIn) {
  const PaletteEntry* e = DefaultPaletteEntries();
  // The rows include both sides of the 9/10 and 245/246 borders, where the flags change between 0
  // and 4.
  const struct { int index; uint8_t r, g, b, flags; } cases[] = {
      {0, 0, 0, 0, 0},         {1, 128, 0, 0, 0},      {8, 192, 220, 192, 0}, {9, 166, 202, 240, 0},
      {10, 0xFF, 0xA7, 0, 4},  {48, 0xFF, 0xFF, 1, 4}, {245, 8, 0, 0, 4},     {246, 255, 251, 240, 0},
      {248, 128, 128, 128, 0}, {255, 255, 255, 255, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e[c.index].red, c.r) << c.index;
    EXPECT_EQ(e[c.index].green, c.g) << c.index;
    EXPECT_EQ(e[c.index].blue, c.b) << c.index;
    EXPECT_EQ(e[c.index].flags, c.flags) << c.index;
  }
  // Entry 0 is the only black entry.
  for (int i = 1; i < 256; ++i) EXPECT_FALSE(e[i].red == 0 && e[i].green == 0 && e[i].blue == 0) << i;
  EXPECT_EQ(SystemPalette256()->version, kPaletteVersion);
  EXPECT_EQ(SystemPalette256()->count, 256);
  EXPECT_EQ(SystemPalette16()->count, 16);
  EXPECT_EQ(SystemPalette16()->entries[7].red, 192);
}

TEST(SharedPalette, SameColoursShareOneRecord) {
  LogPalette a = Ramp(3);
  LogPalette b = a;
  b.entries[5] = {0, 0, 0, 0};   // black at 5 ...
  a.entries[5] = {8, 0, 0, 9};   // ... equals (8,0,0), and flags take no part
  SharedPalette* p = PaletteCreate(&a);
  SharedPalette* q = PaletteCreate(&b);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, q);
  EXPECT_EQ(p->references, 2);
  // Stored normalised: flags 0, black outside entry 0 held as (8,0,0).
  EXPECT_EQ(p->entries[5].red, 8);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(p->entries[i].flags, 0) << i;
  EXPECT_EQ(p->version, kPaletteVersion);

  LogPalette c = a;
  // One changed bit in one channel, blue 203 to 202, must be enough to get a separate record.
  c.entries[200].blue ^= 1;
  SharedPalette* r = PaletteCreate(&c);
  EXPECT_NE(r, p);
  EXPECT_EQ(r->references, 1);
  PaletteRelease(r);
  // q and p are the same pointer, so this drops the count from 2 to 1 and the record stays
  // readable through p.
  PaletteRelease(q);
  EXPECT_EQ(p->references, 1);
  PaletteRelease(p);
  // Released to zero: a new request makes a fresh record.
  SharedPalette* again = PaletteCreate(&a);
  EXPECT_EQ(again->references, 1);
  PaletteRelease(again);
}

TEST(SharedPalette, EntryZeroBlackIsNotAnAlias) {
  LogPalette a = Ramp(5);
  LogPalette b = a;
  // Outside entry 0 this colour and black count as equal. Entry 0 keeps true black, so the two
  // palettes must stay apart.
  b.entries[0] = {8, 0, 0, 0};
  SharedPalette* p = PaletteCreate(&a);
  SharedPalette* q = PaletteCreate(&b);
  EXPECT_NE(p, q);
  PaletteRelease(p);
  PaletteRelease(q);
}

TEST(SharedPalette, DarkestIndexSkipsEntryZero) {
  LogPalette a = Ramp(0);
  for (int i = 1; i < 256; ++i) a.entries[i] = {200, 200, 200, 0};
  // Entry 0 is still black from Ramp and would win if the search included it. Entry 77 is at
  // zero-based position 76 in the searched range, and adding 1 gives back its palette index.
  a.entries[77] = {3, 2, 1, 0};
  SharedPalette* p = PaletteCreate(&a);
  EXPECT_EQ(p->darkestIndex, 77);  // 1 + its position among entries 1..count-1
  PaletteRelease(p);
}

TEST(SharedPalette, CountIsBoundedAndNullInputsAreHarmless) {
  LogPalette a = Ramp(9);
  a.count = 4000;
  SharedPalette* p = PaletteCreate(&a);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, 256);
  PaletteRelease(p);
  EXPECT_EQ(PaletteCreate(nullptr), nullptr);
  EXPECT_EQ(PaletteAddRef(nullptr), nullptr);
  PaletteRelease(nullptr);
  EXPECT_EQ(PaletteBuildCache(nullptr), 0);
  EXPECT_EQ(PaletteGetHandle(nullptr), nullptr);
}

TEST(SharedPalette, DefaultIsTheSystemPalette) {
  SharedPalette* d = PaletteGetDefault();
  ASSERT_NE(d, nullptr);
  LogPalette system = *SystemPalette256();
  // An unchanged copy of the system colours must find the default's record, which then holds two
  // references and needs both releases below.
  SharedPalette* same = PaletteCreate(&system);
  EXPECT_EQ(same, d);
  PaletteRelease(same);
  PaletteRelease(d);
}

TEST(SharedPalette, CacheSeedsEntriesLaterOnesWining) {
  LogPalette a = Ramp(1);
  a.entries[20] = {100, 100, 100, 0};
  a.entries[30] = {101, 102, 103, 0};  // same 15-bit cell as entry 20
  SharedPalette* p = PaletteCreate(&a);
  ASSERT_EQ(PaletteBuildCache(p), 1);
  ASSERT_NE(p->colourCache, nullptr);
  uint8_t* cache = p->colourCache;
  EXPECT_EQ(PaletteBuildCache(p), 1);
  EXPECT_EQ(p->colourCache, cache);
  // 100 to 103 all have 12 as their top five bits, so both entries claim this cell and the later
  // one stays. The lookup below therefore answers 30 even though entry 20 is the exact match.
  EXPECT_EQ(cache[PaletteCacheCell(100, 100, 100)], 30);
  EXPECT_EQ(PaletteLookup(p, MakeRGB(100, 100, 100)), 30);

  // An empty cell is filled by the nearest-colour search over the palette's entries.
  const RGBColour odd = MakeRGB(17, 250, 3);
  const uint32_t cell = PaletteCacheCell(17, 250, 3);
  // Zero marks a cell as empty. Writing it here forces the search whatever the build left in the
  // cell, and the last check shows that the answer is stored for the next lookup.
  cache[cell] = 0;
  const int32_t expected = NearestPaletteIndex(p->entries, p->count, odd);
  EXPECT_EQ(PaletteLookup(p, odd), expected);
  EXPECT_EQ(cache[cell], expected);
  PaletteRelease(p);
}

TEST(SharedPalette, PlatformHandleMarksMiddleEntriesNoCollapse) {
  LogPalette a = Ramp(2);
  SharedPalette* p = PaletteCreate(&a);
  PaletteHandle h = PaletteGetHandle(p);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(PaletteGetHandle(p), h);
  PaletteEntry out[256];
  ASSERT_EQ(platform::GetPaletteEntries(h, 0, 256, out), 256);
  EXPECT_EQ(out[9].flags, 0);
  // The record itself stores flags 0, so the 4 on entries 10 to 245 is added when the handle is
  // made.
  EXPECT_EQ(out[10].flags, 4);
  EXPECT_EQ(out[245].flags, 4);
  EXPECT_EQ(out[246].flags, 0);
  EXPECT_EQ(out[100].red, p->entries[100].red);
  PaletteRelease(p);
}

TEST(SharedPalette, ListsArePerThread) {
  LogPalette a = Ramp(11);
  SharedPalette* mine = PaletteCreate(&a);
  SharedPalette* theirs = nullptr;
  int32_t theirRefs = 0;
  std::thread t([&] {
    // A new thread gets its own list on its first call; the same colours give another record.
    theirs = PaletteCreate(&a);
    // The count is read before the release, because the record may not be touched after its last
    // reference goes. After the join the main thread only compares the pointer, and mine is still
    // held, so the two addresses can't coincide.
    theirRefs = theirs ? theirs->references : 0;
    PaletteRelease(theirs);
  });
  t.join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(theirRefs, 1);
  EXPECT_EQ(mine->references, 1);
  PaletteRelease(mine);
}

TEST(SharedPalette, PaletteOutlivesItsThreadWhileReferenced) {
  LogPalette a = Ramp(13);
  SharedPalette* kept = nullptr;
  // The thread ends without releasing, so its one reference passes to the main thread, which must
  // release it.
  std::thread t([&] { kept = PaletteCreate(&a); });
  t.join();
  ASSERT_NE(kept, nullptr);
  // The thread's list is gone; the record stays valid for its holder until the last release.
  EXPECT_EQ(kept->references, 1);
  EXPECT_EQ(kept->entries[100].red, 100);
  PaletteRelease(kept);
}

}  // namespace
}  // namespace korvo
