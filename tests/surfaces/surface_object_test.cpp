/*
 * Exercises the surface object as the owner of one replaceable backend. Create takes its depth
 * from a prototype surface and installs a backend, the accessors forward to it, and Clear,
 * SetImplementation or the destructor lets it go. An empty surface still has a backend, one shared
 * between empty objects, so calls on it must store nothing. Further tests follow that state
 * outward: lastError after failures, logical coordinates against the pixel clip, colours against
 * native pixel values, and who owns an attached alpha plane. A recording backend makes the release
 * order visible.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "support/prototypes.h"

namespace korvo {
namespace {

using test::Proto;

TEST(SurfaceObject, CreateClampsSizeAndClonesThePrototype) {
  cGfxSurface s;
  EXPECT_FALSE(s.IsValid());
  // Zero and negative sizes are raised to 1 instead of being refused, so Create(0, -5) succeeds
  // with a 1 by 1 surface. The depth comes from the prototype, as no depth is passed.
  ASSERT_NE(s.Create(0, -5, Proto(16)), nullptr);
  EXPECT_TRUE(s.IsValid());
  EXPECT_EQ(s.GetWidth(), 1);
  EXPECT_EQ(s.GetHeight(), 1);
  EXPECT_EQ(s.GetDepth(), 16);
  EXPECT_EQ(s.GetLastError(), 0);

  // Rows are padded to a multiple of four bytes: 17 pixels at 15 bits take 34 bytes and get a
  // stride of 36, while 5 pixels at 24 bits take 15 and get 16.
  const struct { int32_t depth, width, stride; } layouts[] = {
      {8, 5, 8}, {15, 17, 36}, {16, 3, 8}, {24, 5, 16}, {32, 3, 12},
  };
  // The same object is created again for each layout, so Create must also work on a surface that
  // already holds pixels.
  for (const auto& l : layouts) {
    ASSERT_NE(s.Create(l.width, 4, Proto(l.depth)), nullptr);
    cSurfaceImplementation* d = cGfxSurface::GetImplementation(&s);
    EXPECT_EQ(d->stride, l.stride) << l.depth;
    EXPECT_EQ(s.GetPitch(), l.stride) << l.depth;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d->firstRow) % 8, 0u) << l.depth;
    EXPECT_EQ(s.GetDibSize(), DibImageSize(l.width, 4, l.depth));
    EXPECT_EQ(s.IsPaletted(), l.depth == 8 ? 1 : 0);
    EXPECT_EQ(s.GetPalette() != nullptr, l.depth == 8);
    EXPECT_EQ(s.GetSurfaceType(), ST_MEMORY);
    EXPECT_EQ(s.GetDriverKind(), DK_NONE);
  }
}

TEST(SurfaceObject, FailuresAndLastError) {
  cGfxSurface s;
  // An empty prototype (the null backend) cannot make surfaces.
  cGfxSurface empty;
  EXPECT_EQ(s.Create(10, 10, &empty), nullptr);
  EXPECT_EQ(s.GetLastError(), KS_OUT_OF_MEMORY);
  EXPECT_FALSE(s.IsValid());
  // Success does not clear lastError, except in Create and Clear.
  ASSERT_NE(s.Create(4, 4, Proto(24)), nullptr);
  EXPECT_EQ(s.GetLastError(), 0);
  // A 24-bit surface has no palette to replace, so both palette setters return 0 and leave
  // KS_NOT_POSSIBLE behind.
  EXPECT_EQ(s.SetPalette(Proto(8)->GetPalette(), 0), 0);
  EXPECT_EQ(s.GetLastError(), KS_NOT_POSSIBLE);
  LogPalette lp{};
  lp.version = kPaletteVersion;
  lp.count = 256;
  EXPECT_EQ(s.SetPaletteEntries(&lp, 0), 0);
  EXPECT_EQ(s.GetLastError(), KS_NOT_POSSIBLE);
  // SetOrigin works on this surface, and the error read after it is still the one left by the
  // palette call.
  s.SetOrigin(1, 1);
  EXPECT_EQ(s.GetLastError(), KS_NOT_POSSIBLE);
  EXPECT_EQ(s.Clear(), 0);
  EXPECT_EQ(s.GetLastError(), 0);
  EXPECT_FALSE(s.IsValid());
  EXPECT_EQ(s.ReleaseImplementation(), 0);
  // A huge request fails as out of memory instead of wrapping its size.
  EXPECT_EQ(s.Create(0x7FFFFFFF, 0x7FFFFFFF, Proto(32)), nullptr);
  EXPECT_EQ(s.GetLastError(), KS_OUT_OF_MEMORY);
  // Copies of an empty surface fail the same way.
  cGfxSurface copy;
  EXPECT_EQ(copy.CreateExactCopy(&empty), 0);
  EXPECT_EQ(copy.GetLastError(), KS_OUT_OF_MEMORY);
}

TEST(SurfaceObject, EmptySurfaceIsHarmless) {
  cGfxSurface s;
  uint32_t raw = 123;
  RGBColour rgb = 456;
  s.SetPixel(0, 0, 0xFFFFFF);
  s.SetPixelRaw(0, 0, 1);
  EXPECT_EQ(s.GetPixel(0, 0, &rgb), 0);
  EXPECT_EQ(s.GetPixelRaw(0, 0, &raw), 0);
  // A failed read leaves the caller's variable as it was, so the return value has to be tested
  // before the output is used. GetInfo differs: it returns 0 but still writes zeros.
  EXPECT_EQ(raw, 123u);
  EXPECT_EQ(s.LockBits(), nullptr);
  EXPECT_EQ(s.GetWidth(), 0);
  EXPECT_EQ(s.GetDepth(), 0);
  int32_t w = 9, h = 9, d = 9;
  EXPECT_EQ(s.GetInfo(&w, &h, &d), 0);
  EXPECT_EQ(w + h + d, 0);
  EXPECT_EQ(s.IsFullyTransparent(), 0);
  EXPECT_EQ(s.ReplaceColour(1, 2), 0);
  EXPECT_EQ(s.GetDarkestIndex(), 0);
  s.SetTransparent(0x123456);
  EXPECT_EQ(s.GetTransparentColour(), 0u);
  // The shared null backend never takes an alpha plane.
  uint8_t plane[16] = {};
  s.AttachAlpha(plane, 4);
  s.CreateAlpha();
  EXPECT_EQ(s.HasAlpha(), 0);
  EXPECT_EQ(s.GetAlphaSurface(), nullptr);
  cGfxSurface other;
  // Both empty objects point to the same backend. A plane stored there through one of them would
  // show up in the other, and would dangle once the caller's array went away.
  EXPECT_EQ(cGfxSurface::GetImplementation(&s), cGfxSurface::GetImplementation(&other));
  EXPECT_EQ(cGfxSurface::GetImplementation(&s)->alphaFirstRow, nullptr);
}

TEST(SurfaceObject, OriginTranslatesClipCoordinates) {
  cGfxSurface s;
  ASSERT_NE(s.Create(40, 30, Proto(32)), nullptr);
  s.SetOrigin(100, 50);
  int32_t x, y, w, h;
  s.GetClipRect(&x, &y, &w, &h);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  // Logical (110, 55) is pixel (10, 5); the clip is cut at the surface edges.
  s.SetClipRect(110, 55, 100, 100);
  cSurfaceImplementation* d = cGfxSurface::GetImplementation(&s);
  EXPECT_EQ(d->clipLeft, 10);
  EXPECT_EQ(d->clipTop, 5);
  EXPECT_EQ(d->clipRight, 40);
  EXPECT_EQ(d->clipBottom, 30);
  s.SetClipRect(90, 40, 5, 5);  // entirely left of and above the surface
  // The checks use differences because an empty clip is defined by equal edges, wherever those
  // edges lie.
  EXPECT_EQ(d->clipRight - d->clipLeft, 0);
  EXPECT_EQ(d->clipBottom - d->clipTop, 0);
  s.ResetClipRect();
  EXPECT_EQ(d->clipRight, 40);
  // The return value 0 speaks of the device origin alone. The logical origin still moves, from
  // (100, 50) to (0, 0).
  EXPECT_EQ(s.OffsetOrigin(-100, -50), 0);  // no device origin to move
  int32_t xy[2];
  s.GetOrigin(xy);
  EXPECT_EQ(xy[0], 0);
  EXPECT_EQ(xy[1], 0);
}

TEST(SurfaceObject, TransparentColourPerDepth) {
  // Colours hold red in the low byte, native values hold blue there. At 16 bits green 0xFF keeps
  // six bits, giving 0x3F << 5 = 0x07E0, and reads back as 0xFC because the lost low bits return
  // as zeros.
  const struct {
    int32_t depth;
    RGBColour in, colour;
    uint32_t native;
  } cases[] = {
      {15, 0x00FFFFFF, 0x00F8F8F8, 0x7FFF}, {16, 0x0000FF00, 0x0000FC00, 0x07E0},
      {16, 0x00FFFFFF, 0x00F8FCF8, 0xFFFF}, {15, 0x000000FF, 0x000000F8, 0x7C00},
      {24, 0x00123456, 0x00123456, 0x00563412}, {32, 0x00FF0000, 0x00FF0000, 0x000000FF},
      {32, 0, 0, 0},
  };
  for (const auto& c : cases) {
    cGfxSurface s;
    ASSERT_NE(s.Create(2, 2, Proto(c.depth)), nullptr);
    s.SetTransparent(static_cast<int32_t>(c.in));
    EXPECT_EQ(s.GetTransparentColour(), c.colour) << c.depth << " " << std::hex << c.in;
    EXPECT_EQ(s.GetTransparentNative(), c.native) << c.depth << " " << std::hex << c.in;
  }
  // 8 bits: the nearest palette entry, and its colour.
  cGfxSurface s;
  ASSERT_NE(s.Create(2, 2, Proto(8)), nullptr);
  s.SetTransparent(0x00FE00FE);  // nearest to entry 253, magenta
  EXPECT_EQ(s.GetTransparentNative(), 253u);
  EXPECT_EQ(s.GetTransparentColour(), 0x00FF00FFu);
}

// Records what the surface object does to a backend it releases.
class ReleaseProbe final : public cSurfaceImplementation {
 public:
  explicit ReleaseProbe(std::vector<std::string>* log) : log_(log) {}
  void OnRelease(uintptr_t, cGfxSurface* surface, uintptr_t) override {
    log_->push_back(surface != nullptr ? "release" : "release-null");
  }
  void SetNoTransparentColour(int32_t flag) override { log_->push_back("none" + std::to_string(flag)); }
  void SetTransparentColour(RGBColour) override { log_->push_back("colour"); }
  cSurfaceImplementation* Destroy(int32_t f) override {
    log_->push_back("destroy" + std::to_string(f));
    BaseCleanup();
    if (f & 1) delete this;
    return this;
  }

 private:
  ~ReleaseProbe() = default;
  std::vector<std::string>* log_;
};

TEST(SurfaceObject, OwnsAndReleasesItsBackend) {
  // The log is declared outside the block because the probe still writes to it while the surface
  // is being destroyed.
  std::vector<std::string> log;
  {
    cGfxSurface s;
    auto* probe = new ReleaseProbe(&log);
    cGfxSurface::SetImplementation(&s, probe);
    s.SetTransparent(-1);
    s.SetTransparent(0x10);
    cGfxSurface::SetImplementation(&s, probe);  // the same backend is kept, not released
    EXPECT_EQ(cGfxSurface::GetImplementation(&s), probe);
  }
  // SetTransparent(-1) gives "none1". A real colour first turns that state off with "none0" and
  // then sets the colour. Setting the same probe again adds no entry, and the destructor adds the
  // last two.
  const std::vector<std::string> expected = {"none1", "none0", "colour", "release", "destroy1"};
  EXPECT_EQ(log, expected);

  log.clear();
  cGfxSurface s;
  cGfxSurface::SetImplementation(&s, new ReleaseProbe(&log));
  cGfxSurface::SetImplementation(&s, nullptr);  // releases and leaves the object empty
  EXPECT_FALSE(s.IsValid());
  EXPECT_EQ(log.size(), 2u);

  cGfxSurface* heap = cGfxSurface::NewSurface();
  ASSERT_NE(heap, nullptr);
  // Passing the object itself must do nothing, or the next line would delete the same surface
  // twice.
  heap->DeleteOtherSurface(heap);  // not itself
  s.DeleteOtherSurface(heap);
  cGfxSurface::DeleteSurface(nullptr);
}

TEST(SurfaceObject, AlphaPlaneOperations) {
  cGfxSurface s;
  ASSERT_NE(s.Create(5, 3, Proto(32)), nullptr);
  cSurfaceImplementation* d = cGfxSurface::GetImplementation(&s);
  s.CreateAlpha();
  ASSERT_TRUE(s.HasAlpha());
  EXPECT_EQ(s.GetAlphaPitch(), 8);  // width rounded up to 4
  EXPECT_EQ(d->flags & SFLAG_OWNS_ALPHA, SFLAG_OWNS_ALPHA);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(s.GetAlphaBits()[y * 8 + x], 0);

  // The caller's block, bottom-up: alphaBuffer is its lowest address.
  uint8_t block[3 * 6];
  for (int i = 0; i < 18; ++i) block[i] = uint8_t(i);
  // With pitch -6 the rows start at 12, 6 and 0, so the first row is the highest one and the block
  // begins at 12 - 2 * 6 = 0. The owning flag is cleared because the array belongs to the caller
  // and must not be freed.
  s.AttachAlpha(block + 12, -6);
  EXPECT_EQ(d->alphaBuffer, block);
  EXPECT_EQ(d->alphaFirstRow, block + 12);
  EXPECT_EQ(d->alphaStride, 6);
  EXPECT_EQ(d->flags & SFLAG_OWNS_ALPHA, 0);

  // The view is a new surface that the caller deletes. It reads the same rows through the same
  // negative pitch, and deleting it leaves the plane attached, as DetachAlpha shows next.
  cGfxSurface* view = s.GetAlphaSurface();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDepth(), 8);
  EXPECT_EQ(view->GetPitch(), -6);
  ASSERT_NE(view->GetPalette(), nullptr);
  EXPECT_EQ(view->IndexToColour(200), MakeRGB(200, 200, 200));
  cGfxSurface::DeleteSurface(view);

  int32_t pitch = 0;
  EXPECT_EQ(s.DetachAlpha(&pitch), block + 12);
  EXPECT_EQ(pitch, -6);
  EXPECT_FALSE(s.HasAlpha());

  // Copy rows in from a source with a wider pitch; the plane is created on demand.
  uint8_t source[3 * 10];
  for (int i = 0; i < 30; ++i) source[i] = uint8_t(100 + i);
  s.SetAlphaFromBuffer(source, 10);
  ASSERT_TRUE(s.HasAlpha());
  EXPECT_EQ(s.GetAlphaBits()[8 + 4], 100 + 10 + 4);
  // Column 7 lies beyond the width of 5, so this proves that padding bytes are copied too. The
  // value is source[27], which is 127.
  EXPECT_EQ(s.GetAlphaBits()[16 + 7], 100 + 20 + 7);  // min(10, stride 8) bytes per row
}

}  // namespace
}  // namespace korvo
