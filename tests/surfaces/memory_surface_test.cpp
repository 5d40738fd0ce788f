/*
 * Exercises memory-backed surfaces below the cGfxSurface interface: reallocating the buffer in
 * place, and moving raw pixels to a file and back. Both tests fetch the implementation object from
 * a surface and call it directly.
 */
#include <gtest/gtest.h>

#include "korvos/files/file_handles.h"
#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "support/temp_folder.h"
#include "support/prototypes.h"

namespace korvo {
namespace {

using test::Proto;

TEST(BufferSurface, AllocateKeepsFormatAndLayoutRules) {
  cGfxSurface s;
  ASSERT_NE(s.Create(3, 3, Proto(15)), nullptr);
  cSurfaceImplementation* d = cGfxSurface::GetImplementation(&s);
  s.CreateAlpha();
  ASSERT_EQ(d->Allocate(17, 2), 1);
  // 17 pixels of 2 bytes take 34, rounded up to 36.
  EXPECT_EQ(d->stride, 36);
  EXPECT_EQ(d->width, 17);
  EXPECT_EQ(d->clipRight, 17);
  EXPECT_EQ(d->depth, 15);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d->firstRow) % 8, 0u);
  EXPECT_EQ(d->alphaFirstRow, nullptr);  // the old plane no longer fits
  EXPECT_EQ(d->Allocate(0, 2), 0);
  // The refused zero width must leave the earlier 17-pixel layout in place.
  EXPECT_EQ(d->width, 17);

  cGfxSurface eight;
  ASSERT_NE(eight.Create(3, 3, Proto(8)), nullptr);
  SharedPalette* palette = eight.GetPalette();
  ASSERT_EQ(cGfxSurface::GetImplementation(&eight)->Allocate(9, 9), 1);
  // Compares pointers: reallocation has to keep the same palette object, not an equal one.
  EXPECT_EQ(eight.GetPalette(), palette);
}

TEST(BufferSurface, PixelsThroughFileHandles) {
  test::TempFolder folder;
  cGfxSurface s;
  ASSERT_NE(s.Create(5, 3, Proto(24)), nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) s.SetPixelFast(x, y, MakeRGB(x, y, 7));
  const std::string path = folder.File("pixels.bin");
  FileHandle out = FileCreate(path.c_str());
  ASSERT_NE(out, INVALID_FILE_HANDLE);
  ASSERT_EQ(cGfxSurface::GetImplementation(&s)->WritePixels(out), 1);
  FileClose(out);
  // Each row is 5 x 3 = 15 bytes padded to 16, and the file holds three such rows with no header.
  EXPECT_EQ(test::TempFolder::Read(path).size(), 16u * 3);

  cGfxSurface t;
  ASSERT_NE(t.Create(5, 3, Proto(24)), nullptr);
  FileHandle in = FileOpen(path.c_str(), 0);
  ASSERT_NE(in, INVALID_FILE_HANDLE);
  // Takes all 48 bytes, leaving the handle at the end for the next read.
  ASSERT_EQ(cGfxSurface::GetImplementation(&t)->ReadPixels(in), 1);
  // A second read finds the end of the file.
  EXPECT_EQ(cGfxSurface::GetImplementation(&t)->ReadPixels(in), 0);
  FileClose(in);
  EXPECT_EQ(t.GetPixelFast(4, 2), MakeRGB(4, 2, 7));
}

}  // namespace
}  // namespace korvo
