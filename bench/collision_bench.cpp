// Collision masks and planes: building the mask of a colour-keyed 256 x 256 image, against
// pygame.mask.from_surface on the same pixels (timed by bench/pygame_mask.py and fed in as
// manual time) and against our per-pixel reference; stamping a 64 x 64 mask at 10 000
// positions into 1920 x 1080 planes, against the per-pixel reference stamp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/collision_build.h"
#include "display/collision_planes.h"
#include "korvos/display/collision.h"
#include "korvos/surfaces/startup.h"

namespace korvo::bench {
namespace {

// At one bit per pixel, a row of 256 pixels fills exactly 32 bytes with no bits left over.
constexpr int32_t kImageSize = 256;
constexpr uint32_t kKey = 0x00FF00FF;  // native 32-bit transparent pixel

// Advances the caller's state and returns its upper 24 bits. The low bits of such a generator
// repeat after short periods, so they are dropped before callers take a remainder or a mask.
uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// A sprite-like image: a disc of varied colours with a few transparent holes, transparent
// around it.
struct KeyedImage {
  KeyedImage() {
    cGfxSurface* proto = nullptr;
    GetPrototype(&proto, 32, ST_MEMORY, DK_NONE);
    surface.Create(kImageSize, kImageSize, proto);
    // The key is written straight into the implementation object, in native pixel form, because
    // the mask builders are called on that object too.
    backend = cGfxSurface::GetImplementation(&surface);
    backend->transparentNative = static_cast<int32_t>(kKey);
    uint32_t state = 12345;
    for (int32_t y = 0; y < kImageSize; ++y)
      for (int32_t x = 0; x < kImageSize; ++x) {
        const int32_t dx = x - 128, dy = y - 128;
        // The radius is 110, and about one pixel in ten inside it becomes a hole. The test stops
        // early outside the disc, so those pixels draw no random number; changing the order of the
        // two conditions would change the whole image.
        const bool inside = dx * dx + dy * dy < 110 * 110 && NextRandom(state) % 10 != 0;
        // The mask clears the fourth byte, as in the key, so solid and transparent pixels differ
        // only in their colour bits.
        const uint32_t pixel = inside ? NextRandom(state) & 0x00FFFFFF : kKey;
        std::memcpy(backend->PixelAddress(x, y), &pixel, 4);
      }
    // One block holds the header and the bits behind it. It is sized once here, and each builder
    // writes over it.
    block.resize(static_cast<size_t>(CollisionMaskBytes(kImageSize, kImageSize)));
  }
  // The pointer refers to memory owned by the vector, so it holds only as long as the block is not
  // resized.
  CollisionMask* mask() { return reinterpret_cast<CollisionMask*>(block.data()); }
  // Counts the set bits from the end of the header to the end of the block. It does not look at
  // the width, so the result is the number of solid pixels only while any padding bits are 0.
  int64_t SolidCount() {
    int64_t n = 0;
    for (size_t i = kMaskHeaderBytes; i < block.size(); ++i) n += __builtin_popcount(block[i]);
    return n;
  }

  cGfxSurface surface;
  cSurfaceImplementation* backend = nullptr;
  std::vector<uint8_t> block;
};

// The image is built on the first call and shared by the mask benchmarks and the pygame run, so
// they work on the same pixels. They also share its mask block, each overwriting the previous
// result.
KeyedImage& Image() {
  static KeyedImage image;
  return image;
}

void MaskOurs(benchmark::State& state) {
  KeyedImage& image = Image();
  for (auto _ : state) {
    // A return value of 0 means that no mask was made, and the run is then reported as an error
    // instead of as a very fast result.
    if (image.backend->CreateMask(image.mask(), 0) == 0) state.SkipWithError("CreateMask failed");
    benchmark::DoNotOptimize(image.block.data());
  }
  state.SetItemsProcessed(state.iterations() * kImageSize * kImageSize);
}

void MaskReference(benchmark::State& state) {
  KeyedImage& image = Image();
  for (auto _ : state) {
    collision::BuildMaskReference(*image.backend, collision::MaskSource::Pixels, image.mask(), 0);
    benchmark::DoNotOptimize(image.block.data());
  }
  state.SetItemsProcessed(state.iterations() * kImageSize * kImageSize);
}

// pygame's timings of the same image, measured once by the helper script; empty with a
// reason when it could not run or disagreed with our mask.
struct PygameTimings {
  // Holds one entry for each positive time the helper printed. It is non-empty whenever the error
  // text is empty, and MaskPygame relies on that when it takes a remainder by its size.
  std::vector<double> seconds;
  std::string error;
};

// Writes the pixels to a temporary file, lets the helper script time pygame on them and reads its
// output back. The times count only if pygame found as many solid pixels as our mask, since
// otherwise the two would not be doing the same work.
PygameTimings RunPygame() {
  PygameTimings t;
  KeyedImage& image = Image();
  if (image.backend->CreateMask(image.mask(), 0) == 0) return {{}, "CreateMask failed"};
  const int64_t solid = image.SolidCount();
  // The helper lives beside this source file; Debian's pygame is installed for the system
  // interpreter.
  const std::filesystem::path script = std::filesystem::path(__FILE__).parent_path() / "pygame_mask.py";
  if (!std::filesystem::exists(script)) return {{}, "bench/pygame_mask.py not found"};
  // mkstemp replaces the six X characters in place and creates the file, so the name must be a
  // writable array and not a pointer to a literal.
  char name[] = "/tmp/korvo_mask_bench_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {{}, "no temporary file"};
  const size_t bytes = static_cast<size_t>(kImageSize) * kImageSize * 4;
  std::vector<uint8_t> pixels(bytes);
  // Copying row by row through PixelAddress gives the helper rows from top to bottom with no gaps,
  // 1,024 bytes each and 262,144 in all, whatever the surface's own row step is.
  for (int32_t y = 0; y < kImageSize; ++y)
    std::copy_n(image.backend->PixelAddress(0, y), kImageSize * 4, pixels.data() + static_cast<size_t>(y) * kImageSize * 4);
  // A short write counts as a failure, and the helper is then not started on a partial image.
  const bool written = write(fd, pixels.data(), bytes) == static_cast<ssize_t>(bytes);
  close(fd);
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  char command[1024];
  std::snprintf(command, sizeof command, "%s '%s' '%s' %d %d %x 30 2>/dev/null", python, script.c_str(), name,
                kImageSize, kImageSize, kKey);
  FILE* out = written ? popen(command, "r") : nullptr;
  if (out != nullptr) {
    char line[256];
    // No real count is negative, so output without a "solid" line cannot pass the comparison
    // below.
    long long theirs = -1;
    while (std::fgets(line, sizeof line, out) != nullptr) {
      double s;
      // The two kinds of line may come in any order, and a line that matches neither is ignored.
      if (std::sscanf(line, "solid %lld", &theirs) == 1) continue;
      if (std::sscanf(line, "seconds %lf", &s) == 1 && s > 0) t.seconds.push_back(s);
    }
    pclose(out);
    if (theirs != solid) t.error = "pygame found " + std::to_string(theirs) + " solid pixels, ours " + std::to_string(solid);
  }
  // pclose has waited for the helper to end, so the file is no longer needed. The earlier returns
  // all happen before the file exists and have nothing to remove.
  std::remove(name);
  // An earlier error is kept, because it says more than this general one.
  if (t.seconds.empty() && t.error.empty()) t.error = "python3 with pygame not available";
  return t;
}

void MaskPygame(benchmark::State& state) {
  // The library may call this function several times while it looks for a suitable iteration
  // count; the static keeps the helper from being started again each time.
  static const PygameTimings timings = RunPygame();
  if (!timings.error.empty()) {
    state.SkipWithError(timings.error.c_str());
    for (auto _ : state) {
    }
    return;
  }
  size_t i = 0;
  // Replays the recorded times in turn and starts over when they run out: with 5 of them, the
  // eighth pass has i = 7 and uses entry 2.
  for (auto _ : state) state.SetIterationTime(timings.seconds[i++ % timings.seconds.size()]);
  state.SetItemsProcessed(state.iterations() * kImageSize * kImageSize);
}

// 1920 x 1080 planes, a 64 x 64 disc, 10 000 positions that reach past every edge.
struct StampScene {
  StampScene() {
    // The display size is filled in before the planes are created from this window.
    window.displayWidth = 1920;
    window.displayHeight = 1080;
    CreateCollisionPlanes(&window, 0, 0, PLANE_FULL | PLANE_TOP);
    // The bits must start at 0, because the loop below only sets bits and does not clear any.
    block.assign(static_cast<size_t>(CollisionMaskBytes(64, 64)), 0);
    CollisionMask* m = mask();
    // The header is filled in by hand since this mask does not come from an image. The offset
    // places the first row directly behind the header.
    m->dataOffset = kMaskHeaderBytes;
    m->width = m->height = 64;
    m->lineBytes = MaskLineBytes(64);
    // Sixty-four pixels take 8 bytes a row, and the lowest bit of a byte is its leftmost pixel: x
    // = 10 sets bit 2 of byte 1. The disc has radius 30 around (32, 32), so the corners stay
    // clear.
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x)
        if ((x - 32) * (x - 32) + (y - 32) * (y - 32) < 30 * 30) m->Rows()[y * 8 + (x >> 3)] |= uint8_t(1u << (x & 7));
    uint32_t state = 777;
    // x runs from -32 to 1951 and y from -32 to 1111, so some stamps are cut by an edge and some
    // lie wholly outside. The casts come before the subtraction so that it is signed. Braces
    // evaluate from left to right, which fixes the order in which x and y are drawn.
    for (int i = 0; i < 10000; ++i)
      positions.push_back({static_cast<int32_t>(NextRandom(state) % 1984) - 32,
                           static_cast<int32_t>(NextRandom(state) % 1144) - 32});
  }
  ~StampScene() { FreeCollisionPlanes(&window); }
  CollisionMask* mask() { return reinterpret_cast<CollisionMask*>(block.data()); }

  WindowContext window{};
  std::vector<uint8_t> block;
  std::vector<Point> positions;
};

// Both stamp benchmarks use this one scene, and so the same mask, positions and planes.
StampScene& Scene() {
  static StampScene scene;
  return scene;
}

void StampOurs(benchmark::State& state) {
  StampScene& s = Scene();
  // The value alternates between 1 and 0 from pass to pass, so a pass stamps the opposite of what
  // the one before it stamped at the same positions.
  int32_t values = 1;
  for (auto _ : state) {
    for (const Point& p : s.positions) StampMask(&s.window, s.mask(), p.x, p.y, PLANE_FULL, values);
    values ^= 1;
    benchmark::DoNotOptimize(s.window.maskBuffer);
  }
  state.counters["per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * static_cast<int64_t>(s.positions.size())), benchmark::Counter::kIsRate);
}

void StampReference(benchmark::State& state) {
  StampScene& s = Scene();
  int32_t values = 1;
  for (auto _ : state) {
    // The same walk over the positions as in StampOurs, so the two rates differ only by the
    // stamping routine.
    for (const Point& p : s.positions)
      collision::StampMaskReference(&s.window, s.mask(), p.x, p.y, PLANE_FULL, values);
    values ^= 1;
    benchmark::DoNotOptimize(s.window.maskBuffer);
  }
  state.counters["per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * static_cast<int64_t>(s.positions.size())), benchmark::Counter::kIsRate);
}

BENCHMARK(MaskOurs)->Name("mask/32/256x256/ours");
// Manual time makes the library use the values given to SetIterationTime; the loop itself does
// almost nothing, and its own duration would be meaningless.
BENCHMARK(MaskPygame)->Name("mask/32/256x256/pygame")->UseManualTime();
BENCHMARK(MaskReference)->Name("mask/32/256x256/reference");
BENCHMARK(StampOurs)->Name("stamp/1/64x64/ours");
BENCHMARK(StampReference)->Name("stamp/1/64x64/reference");

}  // namespace
}  // namespace korvo::bench
