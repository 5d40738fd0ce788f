// Blits from run-encoded images: encode, then blit from the runs, must equal blitting the raw
// image, byte for byte over whole destination buffers, for every depth, with and without
// inks, on the optimized and the reference run kernels. The slots that do not draw from the
// runs must never change the block.
#include <gtest/gtest.h>

#include "korvos/surfaces/blit.h"
#include "pixel/run_block.h"
#include "random_cases.h"
#include "run_test_util.h"

namespace korvo::test {
namespace {

using pixel::KernelPath;

// Both run paths go through the same test bodies and are compared with one yardstick, the
// reference kernels on the raw image, so a fault common to both still shows.
constexpr KernelPath kRunPaths[] = {KernelPath::Baseline, KernelPath::Reference};
const char* RunPathName(KernelPath p) { return p == KernelPath::Reference ? "reference runs" : "optimized runs"; }

const PixelKernelTable& RunTable(KernelPath path, int32_t dc) { return pixel::RunTables(path)[dc]; }
const PixelKernelTable& RawReference(int32_t dc) { return pixel::PathTables(KernelPath::Reference)[dc]; }

// A rectangle of the source; a quarter of them whole rows, which take the unclipped path.
Area PickArea(Prng& rng, const SurfaceDesc& d) {
  Area a = RandomArea(rng, d, d.width, d.height);
  // Only the columns are widened. The row range of the random area is kept, so the rectangle still
  // lies inside the image.
  if (rng.Chance(25)) a = {0, a.y, d.width, a.height};
  return a;
}

// A random sprite, its encoding, a random source rectangle and a destination position.
struct Case {
  // The comma expression for area first fills the sprite, which needs raw and key, and only then
  // picks the rectangle. dst comes last because its shape is requested with the size of that
  // rectangle. Reordering these draws also changes which case a given seed produces.
  Case(Prng& rng, int32_t dc)
      : raw(RandomShape(rng, dc)),
        key(rng.Chance(50) ? 0 : rng.Next32() & NativeMask(dc)),
        area((FillSprite(rng, raw, key), PickArea(rng, raw.desc))),
        dst(RandomShape(rng, dc, area.width, area.height)) {
    // The raw blits take no colour argument, so the descriptor has to carry the transparent colour
    // before any kernel or EncodedDesc sees it.
    raw.desc.transparentNative = static_cast<int32_t>(key);
    block = Encode(raw.desc, key, KernelPath::Reference);
    encoded = EncodedDesc(raw.desc, block);
    // Both destinations start from the same noise, so a stray write outside the target rectangle
    // shows up in the buffer comparison just like a wrong pixel inside it.
    dst.actual.FillRandom(rng);
    dst.expected.CopyFrom(dst.actual);
    // The upper bounds keep the rectangle inside the destination. With a destination 10 wide and
    // an area 4 wide, dx is at most 6 and the last column written is 9.
    dx = rng.Range(0, dst.actual.desc.width - area.width);
    dy = rng.Range(0, dst.actual.desc.height - area.height);
  }
  std::string Describe() const {
    return raw.Describe() + " key " + std::to_string(key) + " area " + AreaText(area) + " to (" +
           std::to_string(dx) + ", " + std::to_string(dy) + ") of " + dst.actual.Describe();
  }
  // Takes one shape for both surfaces. Calling RandomShape separately for each would give buffers
  // that cannot be compared byte for byte.
  struct Pair {
    Pair(const SurfaceShape& s) : actual(s), expected(s) {}
    TestSurface actual, expected;
  };
  // Members are initialised in the order declared here, whatever the constructor's list says, so
  // raw, key, area and dst must keep this order. The blits receive only encoded, so block has to
  // live as long as it does.
  TestSurface raw;
  uint32_t key;
  Area area;
  Pair dst;
  std::vector<uint8_t> block;
  SurfaceDesc encoded{};
  int32_t dx = 0, dy = 0;
};

template <class Body>
void ForEachRunCase(uint64_t base, int count, Body body) {
  for (KernelPath path : kRunPaths) {
    for (int32_t dc = 0; dc < 5; ++dc) {
      // Multiplying by ten gives each depth class its own seed base: 81 yields 810 to 814 and 82
      // yields 820 to 824. The path is not part of it, so both paths meet the same cases.
      const SeedList seeds(base * 10 + static_cast<uint64_t>(dc), count);
      for (int i = 0; i < seeds.size(); ++i) {
        KORVO_SEED_TRACE(seeds[i]);
        SCOPED_TRACE(::testing::Message() << RunPathName(path) << ", depth class " << dc);
        Prng rng(seeds[i]);
        body(rng, path, dc);
        // A failed ASSERT inside body leaves only the body, not this loop. Without this check the
        // later seeds, classes and paths would still run and bury the first failure.
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(RunBlit, TransparentAndOpaqueEqualRawBlits) {
  ForEachRunCase(81, 150, [](Prng& rng, KernelPath path, int32_t dc) {
    Case c(rng, dc);
    SCOPED_TRACE(c.Describe());
    const bool opaque = rng.Chance(50);
    const Area& a = c.area;
    // The opaque blit must also write the key-coloured pixels, whereas the transparent one must
    // leave the destination's noise showing there.
    if (opaque) {
      RunTable(path, dc).BlitOpaque(c.dst.actual.d(), c.dx, c.dy, &c.encoded, a.x, a.y, a.width, a.height);
      RawReference(dc).BlitOpaque(c.dst.expected.d(), c.dx, c.dy, c.raw.d(), a.x, a.y, a.width, a.height);
    } else {
      RunTable(path, dc).BlitTransparent(c.dst.actual.d(), c.dx, c.dy, &c.encoded, a.x, a.y, a.width, a.height);
      RawReference(dc).BlitTransparent(c.dst.expected.d(), c.dx, c.dy, c.raw.d(), a.x, a.y, a.width, a.height);
    }
    ASSERT_TRUE(SameBuffer(c.dst.actual, c.dst.expected)) << (opaque ? "opaque" : "transparent");
  });
}

TEST(RunBlit, PartOfARowIsCutAtBothEnds) {
  // One 8-bit row encoded as (1, 3): pixels T, 1, 2, 3. Columns 1 to 2 copy pixels 1 and 2 only.
  SurfaceShape shape;
  shape.depthClass = 0;
  shape.width = 4;
  TestSurface raw(shape);
  for (int32_t x = 1; x < 4; ++x) raw.Set(x, 0, static_cast<uint32_t>(x));
  std::vector<uint8_t> block = Encode(raw.desc, 0, KernelPath::Baseline);
  const SurfaceDesc src = EncodedDesc(raw.desc, block);
  for (KernelPath path : kRunPaths) {
    shape.width = 4;
    TestSurface dst(shape);
    // 0xEE occurs nowhere in the source row, so a changed byte in column 0 or 3 can only come from
    // a write outside the two requested columns.
    for (int32_t x = 0; x < 4; ++x) dst.Set(x, 0, 0xEE);
    RunTable(path, 0).BlitTransparent(dst.d(), 1, 0, &src, 1, 0, 2, 1);
    EXPECT_EQ(dst.Get(0, 0), 0xEEu);
    EXPECT_EQ(dst.Get(1, 0), 1u);
    EXPECT_EQ(dst.Get(2, 0), 2u);
    EXPECT_EQ(dst.Get(3, 0), 0xEEu) << RunPathName(path);
  }
}

// A stand-in ink set that depends on both pixels (Row) and marks every pixel a transparent
// run reaches (Run), so that the walk of the ink blits is checked whatever the real inks do.
template <int Bytes>
void TestRow(pixel::InkState* s, const uint8_t* src, uint8_t* dst, int32_t n) {
  // The sum wraps to a byte: dst 0x0F, src 0xF0 and parameter 5 give 0xFF + 5, stored as 0x04.
  for (int32_t i = 0; i < n * Bytes; ++i) dst[i] = static_cast<uint8_t>((dst[i] ^ src[i]) + s->parameter);
}
template <int Bytes>
void TestRun(pixel::InkState*, uint8_t* dst, int32_t n) {
  // Complementing changes a byte whatever its value, so a transparent pixel that the walk misses
  // or wrongly reaches is visible.
  for (int32_t i = 0; i < n * Bytes; ++i) dst[i] = static_cast<uint8_t>(~dst[i]);
}
template <int Bytes>
constexpr pixel::InkRoutines kTestInk = {nullptr, nullptr, TestRow<Bytes>, TestRun<Bytes>};

// Ignores the ink code and the flag. Only the pixel size matters, which is why classes 1 and 2
// share the two-byte routines.
const pixel::InkRoutines* TestInkLookup(int32_t dc, int32_t, bool) {
  switch (dc) {
    case 0: return &kTestInk<1>;
    case 1:
    case 2: return &kTestInk<2>;
    case 3: return &kTestInk<3>;
    default: return &kTestInk<4>;
  }
}

// The lookup is shared state outside this test. The destructor puts the previous one back even
// when an assertion ends the test early.
struct TestInkScope {
  TestInkScope() { previous = pixel::SetRunInkLookup(TestInkLookup); }
  ~TestInkScope() { pixel::SetRunInkLookup(previous); }
  pixel::InkLookupFn previous;
};

TEST(RunBlit, InkBlitsApplyRowToVisibleRunsAndRunToTransparentOnes) {
  TestInkScope scope;
  ForEachRunCase(82, 100, [](Prng& rng, KernelPath path, int32_t dc) {
    Case c(rng, dc);
    SCOPED_TRACE(c.Describe());
    const bool opaque = rng.Chance(50);
    // XOR leaves transparent runs of a zero transparent colour alone; semi-transparency never.
    const int32_t code = rng.Chance(50) ? InkXor : InkSemiTransparent;
    const uint32_t param = rng.Below(128);
    const Area& a = c.area;
    if (opaque)
      RunTable(path, dc).BlitOpaqueInk(c.dst.actual.d(), c.dx, c.dy, &c.encoded, a.x, a.y, a.width, a.height, code,
                                       param);
    else
      RunTable(path, dc).BlitTransparentInk(c.dst.actual.d(), c.dx, c.dy, &c.encoded, a.x, a.y, a.width, a.height,
                                            code, param);
    const int32_t bytes = c.raw.desc.bytesPerPixel;
    const bool untouched = code == InkXor && c.key == 0;
    pixel::InkState state{};
    state.parameter = param;
    const pixel::InkRoutines* ink = TestInkLookup(dc, code, false);
    for (int32_t j = 0; j < a.height; ++j)
      for (int32_t i = 0; i < a.width; ++i) {
        const uint8_t* in = c.raw.desc.PixelAddress(a.x + i, a.y + j);
        uint8_t* out = c.dst.expected.desc.PixelAddress(c.dx + i, c.dy + j);
        if (c.raw.Get(a.x + i, a.y + j) != c.key) ink->Row(&state, in, out, 1);
        else if (opaque && !untouched) ink->Run(&state, out, 1);
      }
    ASSERT_TRUE(SameBuffer(c.dst.actual, c.dst.expected))
        << (opaque ? "opaque" : "transparent") << " ink " << code << " bytes " << bytes;
  });
}

TEST(RunBlit, OtherSlotsReadButNeverChangeTheBlock) {
  ForEachRunCase(83, 40, [](Prng& rng, KernelPath path, int32_t dc) {
    TestPalette palette;
    palette.Randomize(rng);
    SurfaceShape shape = RandomShape(rng, dc);
    shape.width += rng.Chance(50) ? 300 : 0;  // decoded in several pieces
    TestSurface raw(shape, palette.get());
    const uint32_t key = rng.Chance(50) ? 0 : rng.Next32() & NativeMask(dc);
    FillSprite(rng, raw, key);
    raw.desc.transparentNative = static_cast<int32_t>(key);
    std::vector<uint8_t> block = Encode(raw.desc, key, KernelPath::Reference);
    // One copy taken before any slot is called lets a single comparison cover the writing slots
    // below together with the reads.
    const std::vector<uint8_t> original = block;
    SurfaceDesc enc = EncodedDesc(raw.desc, block);
    const PixelKernelTable& t = RunTable(path, dc);
    const PixelKernelTable& plain = RawReference(dc);

    for (int k = 0; k < 20; ++k) {
      const int32_t x = rng.Range(0, shape.width - 1), y = rng.Range(0, shape.height - 1);
      ASSERT_EQ(t.ReadPixel(&enc, x, y), plain.ReadPixel(raw.d(), x, y)) << "pixel " << x << ", " << y;
    }
    t.WritePixel(&enc, 0, 0, 0x123456);
    t.FillBlock(&enc, 0, 0, enc.pitch, 1, 1, 0x654321);
    // Mirroring a single pixel changes nothing, so only rows of two or more pixels test this slot.
    if (shape.width >= 2) t.MirrorRows(&enc, 0, 0, enc.pitch, shape.width, 1);
    t.ReplaceColourPixels(&enc, 0, 0, shape.width, shape.height, 0, 0x111111, 0);
    ASSERT_EQ(block, original);

    // Blend and conversion decode the runs and must match the plain kernels on the raw image.
    const Area a = RandomArea(rng, raw.desc, shape.width, shape.height);
    // The result depends on both colours, so a wrongly decoded source pixel changes the output.
    const BlendFunction blend = [](RGBColour d, RGBColour s, uintptr_t) { return (d ^ s) & 0xFFFFFF; };
    const bool transparent = rng.Chance(50);
    SurfaceShape same = shape;
    // The destination is exactly as large as the area, so the blits can start at 0, 0.
    same.width = a.width;
    same.height = a.height;
    same.guarded = false;
    TestSurface blendActual(same, palette.get()), blendExpected(same, palette.get());
    blendActual.FillRandom(rng);
    blendExpected.CopyFrom(blendActual);
    (transparent ? t.BlitTransparentBlend : t.BlitOpaqueBlend)(blendActual.d(), 0, 0, &enc, a.x, a.y, a.width,
                                                               a.height, blend, 0);
    (transparent ? plain.BlitTransparentBlend : plain.BlitOpaqueBlend)(blendExpected.d(), 0, 0, raw.d(), a.x, a.y,
                                                                       a.width, a.height, blend, 0);
    ASSERT_TRUE(SameBuffer(blendActual, blendExpected)) << "blend";

    // Adding 1 to 4 before taking the remainder never gives back dc itself: class 3 leads to 4, 0,
    // 1 or 2.
    const int32_t toClass = (dc + 1 + static_cast<int32_t>(rng.Below(4))) % 5;
    same.depthClass = toClass;
    TestSurface convActual(same, palette.get()), convExpected(same, palette.get());
    convActual.FillRandom(rng);
    convExpected.CopyFrom(convActual);
    // The byte count uses the destination's pixel size, since the source's class differs.
    t.ConvertRows(convActual.d(), 0, 0, a.width * convActual.desc.bytesPerPixel, &enc, a.x, a.y, a.width, a.height);
    plain.ConvertRows(convExpected.d(), 0, 0, a.width * convExpected.desc.bytesPerPixel, raw.d(), a.x, a.y, a.width,
                      a.height);
    ASSERT_TRUE(SameBuffer(convActual, convExpected)) << "conversion to class " << toClass;
  });
}

}  // namespace
}  // namespace korvo::test
