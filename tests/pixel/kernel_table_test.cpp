// The kernel tables themselves: no empty slot, one opaque blit for all depths, stable table
// addresses, the test-only switch, and what the slots of later work do until it arrives.
#include <gtest/gtest.h>

#include "korvos/pixel/kernels.h"
#include "pixel/kernel_sets.h"
#include "random_cases.h"

namespace korvo::test {
namespace {

using pixel::KernelPath;

TEST(KernelTables, EverySlotOfEveryPathIsFilled) {
  for (KernelPath path : {KernelPath::Reference, KernelPath::Baseline, KernelPath::Wide}) {
    const PixelKernelTable* tables = pixel::PathTables(path);
    // A path may lack tables only if it is the wide one and the processor cannot run it; skipping
    // it here keeps the null pointer from being indexed below.
    if (tables == nullptr) {
      EXPECT_EQ(path, KernelPath::Wide);
      EXPECT_FALSE(pixel::WidePathAvailable());
      continue;
    }
    for (int32_t c = 0; c < 5; ++c) {
      SCOPED_TRACE(::testing::Message() << PathName(path) << " class " << c);
      // Reads the table as a plain array of 14 pointers, so a null slot is reported by number. The
      // count must follow the struct: a slot added there goes unchecked until the bound grows, and
      // a removed one makes the last class read past the array.
      const void* const* slots = reinterpret_cast<const void* const*>(&tables[c]);
      for (int s = 0; s < 14; ++s) EXPECT_NE(slots[s], nullptr) << "slot " << s;
      EXPECT_EQ(tables[c].BlitOpaque, tables[0].BlitOpaque);
    }
    const pixel::DirectRoutines* direct = pixel::PathDirect(path);
    for (int b = 0; b < 4; ++b) {
      EXPECT_NE(direct[b].FlipRows, nullptr);
      EXPECT_NE(direct[b].MoveBlock, nullptr);
      EXPECT_NE(direct[b].AllPixelsTransparent, nullptr);
      EXPECT_NE(direct[b].NoPixelTransparent, nullptr);
      EXPECT_NE(direct[b].OpaqueBounds, nullptr);
    }
  }
}

TEST(KernelTables, ReferenceSwitchChangesContentsNotAddresses) {
  // Taken before the switch, to show that a table pointer obtained earlier sees the new contents.
  const PixelKernelTable* before[5];
  for (int32_t c = 0; c < 5; ++c) before[c] = GetKernelTable(c);
  const KernelPath startup = pixel::ActiveKernelPath();
  EXPECT_NE(startup, KernelPath::Reference);
  EXPECT_EQ(startup, pixel::WidePathAvailable() ? KernelPath::Wide : KernelPath::Baseline);
  pixel::UseReferenceKernels(true);
  for (int32_t c = 0; c < 5; ++c) {
    EXPECT_EQ(GetKernelTable(c), before[c]);
    EXPECT_EQ(GetKernelTable(c)->FillBlock, pixel::PathTables(KernelPath::Reference)[c].FillBlock);
    EXPECT_EQ(GetKernelTable(c)->ConvertRows, pixel::PathTables(KernelPath::Reference)[c].ConvertRows);
  }
  // The checks above are non-fatal, so this restore runs even when they fail and later tests get
  // the startup kernels back.
  pixel::UseReferenceKernels(false);
  EXPECT_EQ(pixel::ActiveKernelPath(), startup);
  for (int32_t c = 0; c < 5; ++c)
    EXPECT_EQ(GetKernelTable(c)->BlitTransparent, pixel::PathTables(startup)[c].BlitTransparent);
  // Classes outside 0 to 4 clamp to the nearest end: -3 gives table 0, 9 gives table 4.
  EXPECT_EQ(GetKernelTable(-3), GetKernelTable(0));
  EXPECT_EQ(GetKernelTable(9), GetKernelTable(4));
}


}  // namespace
}  // namespace korvo::test
