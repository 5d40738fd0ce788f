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
    if (tables == nullptr) {
      EXPECT_EQ(path, KernelPath::Wide);
      EXPECT_FALSE(pixel::WidePathAvailable());
      continue;
    }
    for (int32_t c = 0; c < 5; ++c) {
      SCOPED_TRACE(::testing::Message() << PathName(path) << " class " << c);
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
  pixel::UseReferenceKernels(false);
  EXPECT_EQ(pixel::ActiveKernelPath(), startup);
  for (int32_t c = 0; c < 5; ++c)
    EXPECT_EQ(GetKernelTable(c)->BlitTransparent, pixel::PathTables(startup)[c].BlitTransparent);
  EXPECT_EQ(GetKernelTable(-3), GetKernelTable(0));
  EXPECT_EQ(GetKernelTable(9), GetKernelTable(4));
}

#ifdef NDEBUG
// Release builds: the slots of later work draw without the ink effect and report no run
// encoding (size 0, which no real block has).
TEST(PendingKernels, FallBackToPlainBlitsAndNoEncoding) {
  TestSurface src(SurfaceShape{2, 3, 1}), inked(SurfaceShape{2, 3, 1}), plain(SurfaceShape{2, 3, 1});
  src.Set(0, 0, 0x1111);
  src.Set(1, 0, 0);
  src.Set(2, 0, 0x2222);
  for (int x = 0; x < 3; ++x) inked.Set(x, 0, 0x7777), plain.Set(x, 0, 0x7777);
  const PixelKernelTable* t = GetKernelTable(2);
  t->BlitTransparentInk(inked.d(), 0, 0, src.d(), 0, 0, 3, 1, 3, 0);
  t->BlitTransparent(plain.d(), 0, 0, src.d(), 0, 0, 3, 1);
  EXPECT_TRUE(SameBuffer(inked, plain));
  t->BlitOpaqueInk(inked.d(), 0, 0, src.d(), 0, 0, 3, 1, 3, 0);
  EXPECT_EQ(inked.Get(1, 0), 0u);
  RunSizes sizes{7, 7, 7};
  EXPECT_EQ(t->MeasureRuns(&sizes, src.bytes(), 3, 1, 6, 0), 0u);
  EXPECT_EQ(sizes.totalSize, 0u);
}
#else
// Debug builds: reaching a slot of later work stops at once with the kernel's name.
TEST(PendingKernelsDeathTest, StopWithTheKernelName) {
  TestSurface src(SurfaceShape{4, 2, 1}), dst(SurfaceShape{4, 2, 1});
  const PixelKernelTable* t = GetKernelTable(4);
  EXPECT_DEATH(t->BlitTransparentInk(dst.d(), 0, 0, src.d(), 0, 0, 2, 1, 1, 64), "BlitTransparentInk");
  EXPECT_DEATH(t->BlitOpaqueInk(dst.d(), 0, 0, src.d(), 0, 0, 2, 1, 1, 64), "BlitOpaqueInk");
  RunSizes sizes{};
  EXPECT_DEATH(t->MeasureRuns(&sizes, src.bytes(), 2, 1, 8, 0), "MeasureRuns");
  EXPECT_DEATH(t->EncodeRuns(dst.bytes(), src.bytes(), 2, 1, 8, 0), "EncodeRuns");
  uint8_t alpha[2] = {255, 255};
  src.desc.alphaFirstRow = alpha;
  src.desc.alphaPitch = 2;
  EXPECT_DEATH(t->BlitTransparent(dst.d(), 0, 0, src.d(), 0, 0, 2, 1), "alpha plane");
}
#endif

}  // namespace
}  // namespace korvo::test
