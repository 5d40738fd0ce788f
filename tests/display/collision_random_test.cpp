// Randomized comparison of the word-wide mask builder and plane writes with their per-pixel
// references: every depth, alpha planes and run-encoded images, odd widths, bottom-up rows,
// shifted stamps, clips and origins that cut at every edge.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/collision_build.h"
#include "display/collision_fixtures.h"
#include "display/collision_planes.h"
#include "korvos/display/collision.h"
#include "support/guard_buffer.h"
#include "support/prng.h"
#include "support/test_surface.h"

namespace korvo {
namespace {

using collision::MaskSource;
using test::GuardedBuffer;
using test::Prng;
using test::SeedList;
using test::TestSurface;

// Half of the widths are spread over the full range. The rest favour very short rows and rows
// around multiples of 64, where code that works a word at a time has to handle a partial last
// word.
int32_t RandomWidth(Prng& rng) {
  switch (rng.Below(4)) {
    case 0: return rng.Range(1, 9);
    case 1: return 64 * rng.Range(1, 3) + rng.Range(-1, 1);
    default: return rng.Range(1, 400);
  }
}

// A run block of random runs, the pixel area empty; long runs are split at 255 as stored
// images have them.
std::vector<uint8_t> RandomRunBlock(Prng& rng, int32_t width, int32_t height) {
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
  for (auto& counts : rows) {
    int32_t x = 0;
    bool visible = false;
    // Counts alternate between hidden and visible pixels, starting with hidden. The second
    // condition keeps going at the row's end until a visible count has been written, if need be
    // one of 0, so the counts come in pairs.
    while (x < width || visible) {
      int32_t run = rng.Chance(10) ? rng.Range(200, 700) : rng.Range(0, 12);
      if (run > width - x) run = width - x;
      // A count is one byte. The 0 after each 255 is an empty run of the other kind, which keeps
      // the alternation in step: a run of 700 becomes 255, 0, 255, 0, 190.
      while (run >= 256) {
        counts.push_back(255);
        counts.push_back(0);
        run -= 255;
      }
      counts.push_back(static_cast<uint8_t>(run));
      x += run;
      visible = !visible;
    }
  }
  size_t countBytes = 0;
  for (const auto& r : rows) countBytes += r.size();
  // The layout is a 4-byte total size, two 4-byte offsets per row, then the counts of all rows.
  std::vector<uint8_t> block(4 + 8 * rows.size() + countBytes, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(block.data() + at, &v, 4); };
  put(0, static_cast<uint32_t>(block.size()));
  // Offsets are measured from just after the size word, hence the 4 added when the counts are
  // copied. Two rows with 4 counts each make a block of 28 bytes, with counts at offsets 16 and
  // 20. Both pixel offsets are 24, the end of the block.
  size_t at = 8 * rows.size();
  for (size_t y = 0; y < rows.size(); ++y) {
    put(4 + 8 * y, static_cast<uint32_t>(at));
    put(8 + 8 * y, static_cast<uint32_t>(8 * rows.size() + countBytes));
    std::memcpy(block.data() + 4 + at, rows[y].data(), rows[y].size());
    at += rows[y].size();
  }
  return block;
}

TEST(CollisionRandom, MaskBuilderMatchesTheReference) {
  const SeedList seeds(0x3A5C, 600);
  for (int i = 0; i < seeds.size(); ++i) {
    const uint64_t seed = seeds[i];
    KORVO_SEED_TRACE(seed);
    Prng rng(seed);
    test::SurfaceShape shape;
    shape.depthClass = static_cast<int32_t>(rng.Below(5));
    shape.width = RandomWidth(rng);
    shape.height = rng.Range(1, 8);
    shape.bottomUp = rng.Chance(30);
    shape.padding = rng.Chance(50) ? rng.Range(0, 9) : 0;
    shape.guarded = true;
    shape.guardBefore = rng.Chance(50);
    TestSurface s(shape);
    const MaskSource source = static_cast<MaskSource>(rng.Below(3));
    // The key is cut to the bits a pixel has at this depth; a wider key could not match any pixel
    // and the transparent case would go untested.
    const uint32_t key = rng.Next32() & (shape.depthClass == 0 ? 0xFFu
                                         : shape.depthClass <= 2 ? 0xFFFFu
                                         : shape.depthClass == 3 ? 0xFFFFFFu
                                                                 : 0xFFFFFFFFu);
    s.FillRandomWith(rng, key, rng.Below(101));
    s.desc.transparentNative = static_cast<int32_t>(key);
    s.desc.transparentColour = static_cast<int32_t>(MakeRGB(key >> 16, key >> 8, key));
    // Both holders are declared outside the branches because the surface description keeps plain
    // pointers into them until both builders have run.
    std::unique_ptr<GuardedBuffer> alpha;
    std::vector<uint8_t> runs;
    if (source == MaskSource::Alpha) {
      const int32_t pitch = shape.width + rng.Range(0, 5);
      alpha = std::make_unique<GuardedBuffer>(static_cast<size_t>(pitch) * shape.height);
      const uint32_t zeros = rng.Below(101);
      for (size_t b = 0; b < alpha->size(); ++b) alpha->data()[b] = rng.Chance(zeros) ? 0 : static_cast<uint8_t>(rng.Next32());
      const bool up = rng.Chance(50);
      // For a bottom-up plane the first row is the last in memory and the pitch is negative. With
      // a pitch of 12 and 3 rows it starts at byte 24 and steps back by 12.
      s.desc.alphaFirstRow = up ? alpha->data() + static_cast<size_t>(pitch) * (shape.height - 1) : alpha->data();
      s.desc.alphaPitch = up ? -pitch : pitch;
    } else if (source == MaskSource::Runs) {
      runs = RandomRunBlock(rng, shape.width, shape.height);
      s.desc.firstRow = runs.data();
    }
    const int32_t flags = rng.Chance(50) ? MASK_TOP_EDGE : 0;
    // Blocks end at a guard page, rounded up to the header's 4-byte alignment.
    const size_t size = static_cast<size_t>(CollisionMaskBytes(shape.width, shape.height));
    // A block of 46 bytes, for example, is held in 48. The extra bytes lie before the guard page,
    // so a write into them would not fault and is checked for separately at the end.
    const size_t held = (size + 3) & ~size_t{3};
    GuardedBuffer optimized(held), reference(held);
    // The two blocks start with different bytes, so anything within the block that either builder
    // leaves unwritten makes the comparison fail.
    std::memset(optimized.data(), 0xA5, held);
    std::memset(reference.data(), 0x5A, held);
    ASSERT_TRUE(collision::BuildMask(s.desc, source, reinterpret_cast<CollisionMask*>(optimized.data()), flags))
        << s.Describe() << " source " << static_cast<int>(source);
    ASSERT_TRUE(collision::BuildMaskReference(s.desc, source, reinterpret_cast<CollisionMask*>(reference.data()), flags));
    ASSERT_EQ(std::memcmp(optimized.data(), reference.data(), size), 0)
        << s.Describe() << " source " << static_cast<int>(source) << " flags " << flags;
    for (size_t b = size; b < held; ++b) ASSERT_EQ(optimized.data()[b], 0xA5) << "written past the block";
  }
}

// A random mask; its padding bits are random too, and must never be written.
test::TextMask RandomMask(Prng& rng) {
  const int32_t w = RandomWidth(rng) % 150 + 1, h = rng.Range(1, 20);
  // The share of solid pixels runs from 0 to 100 percent, so fully empty and fully solid masks
  // occur as well.
  const uint32_t density = rng.Below(101);
  std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
  for (auto& row : rows)
    for (auto& c : row)
      if (rng.Chance(density)) c = '#';
  return test::TextMask(rows, static_cast<uint8_t>(rng.Next32()));
}

// Two windows with the same planes and contents: one written by the operations, the other by
// the references.
struct WindowPair {
  explicit WindowPair(Prng& rng) : a(rng.Range(1, 300), rng.Range(1, 40)), b(a->displayWidth, a->displayHeight) {
    // Flags of 0 are left out because they would give no buffer to compare.
    const int32_t flags = rng.Range(1, 3);
    if (rng.Chance(50)) {
      const int32_t mx = rng.Range(0, 40), my = rng.Range(0, 10);
      EXPECT_EQ(CreateCollisionPlanes(a.get(), mx, my, flags), 1);
      EXPECT_EQ(CreateCollisionPlanes(b.get(), mx, my, flags), 1);
    } else {
      // No spare word past the right edge here.
      const int32_t l = rng.Range(-40, 40), t = rng.Range(-10, 10);
      EXPECT_EQ(CreateCollisionPlanesRect(a.get(), l, t, l + 16, t + 1, flags), 1);
      EXPECT_EQ(CreateCollisionPlanesRect(b.get(), l, t, l + 16, t + 1, flags), 1);
    }
    // Both windows get the same random contents, spare bytes included, so a stray write shows
    // whether it sets or clears bits.
    for (size_t i = 0; i < a.BufferBytes(); ++i) a->maskBuffer[i] = b->maskBuffer[i] = static_cast<uint8_t>(rng.Next32());
  }
  void Clip(const Rect* clip) {
    SetCollisionClip(a.get(), clip);
    SetCollisionClip(b.get(), clip);
  }
  void Origin(int32_t x, int32_t y) {
    SetCollisionOrigin(a.get(), x, y);
    SetCollisionOrigin(b.get(), x, y);
  }
  // The order matters: members are initialised in the order declared, and b takes its display size
  // from a.
  test::TestWindow a, b;
};

TEST(CollisionRandom, PlaneWritesMatchTheReferences) {
  const SeedList seeds(0x57A3, 300);
  for (int i = 0; i < seeds.size(); ++i) {
    const uint64_t seed = seeds[i];
    KORVO_SEED_TRACE(seed);
    Prng rng(seed);
    WindowPair p(rng);
    const WindowContext& w = p.a.w;
    // The operations build on one another's results, under whatever clip and origin were set last,
    // instead of starting from a fresh window.
    for (int op = 0; op < 24; ++op) {
      SCOPED_TRACE(op);
      if (rng.Chance(25)) {
        Rect clip{rng.Range(w.maskLeft - 20, w.maskRight + 5), rng.Range(w.maskTop - 5, w.maskBottom + 2), 0, 0};
        // A negative addition puts right before left, so empty clips are covered too. Other clips
        // reach past the extent, where the extent must still do the cutting.
        clip.right = clip.left + rng.Range(-2, w.maskRight - w.maskLeft + 20);
        clip.bottom = clip.top + rng.Range(-1, w.maskBottom - w.maskTop + 5);
        p.Clip(rng.Chance(20) ? nullptr : &clip);
      }
      if (rng.Chance(20)) p.Origin(rng.Range(-9, 9), rng.Range(-3, 3));
      // Masks are at most 150 wide and 20 high, so starting up to 160 columns left or 22 rows
      // above gives stamps that miss the planes completely as well as ones that are cut.
      const int32_t x = rng.Range(w.maskLeft - 160, w.maskRight + 2);
      const int32_t y = rng.Range(w.maskTop - 22, w.maskBottom + 2);
      switch (rng.Below(3)) {
        case 0: {
          test::TextMask m = RandomMask(rng);
          const int32_t select = rng.Range(0, 3), values = rng.Range(0, 3);
          StampMask(p.a.get(), m.get(), x, y, select, values);
          collision::StampMaskReference(p.b.get(), m.get(), x, y, select, values);
          break;
        }
        case 1: {
          test::TextMask m = RandomMask(rng);
          StampMaskTopEdge(p.a.get(), m.get(), x, y);
          collision::StampMaskTopEdgeReference(p.b.get(), m.get(), x, y);
          break;
        }
        default: {
          // The end can lie before the start, which gives reversed rectangles. The results are
          // compared as well as the pixels, so both sides must agree on whether anything was
          // written.
          const int32_t x2 = x + rng.Range(-2, 200), y2 = y + rng.Range(-2, 30), values = rng.Range(0, 3);
          ASSERT_EQ(FillCollisionRect(p.a.get(), x, y, x2, y2, values),
                    collision::FillCollisionRectReference(p.b.get(), x, y, x2, y2, values));
          break;
        }
      }
      // Comparing whole buffers after each operation stops at the first difference, so the trace
      // names the operation that caused it.
      ASSERT_EQ(p.a.Buffer(), p.b.Buffer());
    }
  }
}

}  // namespace
}  // namespace korvo
