// The kernels of the path chosen at start-up ("ours": AVX2 where the processor has it)
// against the SSE2 baseline ("sse2"), on the same buffers: a ratio at or below 1 means the
// wide variant of that kernel earns nothing on this machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korvos/pixel/kernels.h"
#include "pixel/kernel_sets.h"
#include "support/bench_surface.h"

namespace korvo::bench {
namespace {

using pixel::KernelPath;

// Pixel dimensions of a surface, held in 32 bits; products of the two are widened to int64_t where
// pixels are counted.
struct Size {
  int32_t width, height;
};
constexpr Size kSizes[] = {{1920, 1080}, {320, 240}};

// One palette serves every surface. Each call rewrites the same values into the static record, so
// repeated calls change nothing. The loop starts at 1, which leaves entry 0 zeroed, and the casts
// wrap: for i = 100 the parts are 100, 44 (300 - 256) and 188 (700 - 512).
SharedPalette* Palette() {
  static SharedPalette record{};
  static std::vector<uint8_t> cache(kPaletteCacheSize, 0);
  record.version = kPaletteVersion;
  record.count = 256;
  for (int i = 1; i < 256; ++i)
    record.entries[i] = PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 7), 0};
  // The vector is static and is not resized after construction, so this raw pointer stays valid
  // for the surfaces.
  record.colourCache = cache.data();
  return &record;
}

// A linear congruential generator with 32-bit wrap-around. The top byte is taken because the low
// bits of such a sequence repeat quickly; equal seeds give equal bytes.
void FillRandom(BenchSurface& s, uint32_t seed) {
  for (size_t i = 0; i < s.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.bytes()[i] = static_cast<uint8_t>(seed >> 24);
  }
}

using Body = void (*)(const PixelKernelTable& t, BenchSurface& dst, BenchSurface& src);

void Register(const std::string& op, const std::string& depth, Size size, int32_t dstDepth, int32_t srcDepth,
              Body body) {
  auto dst = std::make_shared<BenchSurface>(dstDepth, size.width, size.height, Palette());
  auto src = std::make_shared<BenchSurface>(srcDepth, size.width, size.height, Palette());
  FillRandom(*src, 5);
  FillRandom(*dst, 6);
  // Has to follow FillRandom, since the key, a value from 0 to 255, is read from the filled
  // source.
  src->desc.transparentNative = static_cast<int32_t>(src->bytes()[0]);
  const std::string base = op + "/" + depth + "/" + SizeName(size.width, size.height) + "/";
  // Without the wide path both contenders run the baseline, and the ratio should stay near 1.
  const KernelPath ours = pixel::WidePathAvailable() ? KernelPath::Wide : KernelPath::Baseline;
  for (auto [who, path] : {std::pair{"ours", ours}, std::pair{"sse2", KernelPath::Baseline}}) {
    benchmark::RegisterBenchmark((base + who).c_str(), [=](benchmark::State& state) {
      // The source's depth class picks the table, which matters for conversions, where the two
      // depths differ.
      const PixelKernelTable& t = pixel::PathTables(path)[src->desc.depthClass];
      for (auto _ : state) {
        body(t, *dst, *src);
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * int64_t(size.width) * size.height);
    });
  }
}

// Initialising this constant registers everything before main runs the benchmarks.
const bool kRegistered = [] {
  for (Size size : kSizes) {
    for (int32_t depth : {8, 16, 24, 32}) {
      Register("fill", std::to_string(depth), size, depth, depth, [](const PixelKernelTable& t, BenchSurface& d, BenchSurface&) {
        t.FillBlock(&d.desc, 0, 0, d.desc.pitch, d.desc.width, d.desc.height, 0x336699);
      });
      Register("copy", std::to_string(depth), size, depth, depth, [](const PixelKernelTable& t, BenchSurface& d, BenchSurface& s) {
        t.BlitOpaque(&d.desc, 0, 0, &s.desc, 0, 0, d.desc.width, d.desc.height);
      });
      Register("keycopy", std::to_string(depth), size, depth, depth,
               [](const PixelKernelTable& t, BenchSurface& d, BenchSurface& s) {
                 t.BlitTransparent(&d.desc, 0, 0, &s.desc, 0, 0, d.desc.width, d.desc.height);
               });
    }
    const std::pair<int32_t, int32_t> pairs[] = {{32, 16}, {16, 32}, {24, 32}, {8, 32}};
    for (auto [from, to] : pairs) {
      // Register takes the destination depth first, hence "to" before "from": the pair {32, 16} is
      // named "32to16" and reads a 32-bit source.
      Register("convert", std::to_string(from) + "to" + std::to_string(to), size, to, from,
               [](const PixelKernelTable& t, BenchSurface& d, BenchSurface& s) {
                 t.ConvertRows(&d.desc, 0, 0, d.rowBytes(), &s.desc, 0, 0, d.desc.width, d.desc.height);
               });
    }
  }
  return true;
}();

}  // namespace
}  // namespace korvo::bench
