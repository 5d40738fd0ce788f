// The image bank's hot paths: blitting a sprite from its run encoding against the colour-keyed
// blit of the raw image, and adding 1000 images that are already stored (AI_SHARE, into a
// bank of 1000) against adding 1000 distinct ones to an empty bank.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "korvos/files/bank.h"
#include "korvos/pixel/kernels.h"
#include "korvos/surfaces/startup.h"
#include "support/bench_surface.h"
#include "surfaces/run_tables.h"

namespace korvo::bench {
namespace {

// The square sprite is 256 by 256, 65,536 pixels in total, and this constant sizes both surfaces,
// the encoding calls and the blits, so they cannot disagree.
constexpr int32_t kSide = 256;

// A sprite with 60% transparent pixels in runs: a disc covering 40% of the square (the
// shape of a typical sprite), its visible pixels varied, and its run encoding.
struct Sprite {
  explicit Sprite(int32_t depth) : raw(depth, kSide, kSide), dst(depth, kSide, kSide) {
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const int32_t bpp = raw.desc.bytesPerPixel;
    // A disc of area 0.4 * 65,536 = 26,214 has a squared radius of about 8,344, so a radius near
    // 91. That is below the half side of 128, so the square's edges do not cut the disc and the
    // 40% holds.
    const double r2 = 0.4 * kSide * kSide / 3.14159265358979;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) {
        // The half-pixel offset centres the disc between pixels 127 and 128: column 0 lies at
        // -127.5 and column 255 at 127.5.
        const double dx = x - kSide / 2 + 0.5, dy = y - kSide / 2 + 0.5;
        const bool visible = dx * dx + dy * dy < r2;
        uint8_t* p = raw.desc.PixelAddress(x, y);
        // Setting the lowest bit makes each byte of a visible pixel odd, so no visible pixel can
        // be 0, the value given to the run encoder as transparent. The generator advances only for
        // visible bytes.
        for (int32_t b = 0; b < bpp; ++b) p[b] = visible ? static_cast<uint8_t>((next() >> 8) | 1) : 0;
      }
    const PixelKernelTable* t = GetKernelTable(raw.desc.depthClass);
    // Encoding takes two passes over the image. Measuring gives the section sizes and the total
    // byte count, and the block is allocated from that total. The sizes are then copied to the
    // block's start before EncodeRuns is called, since it receives only the block and not the
    // sizes.
    RunSizes sizes{};
    const uint32_t total = t->MeasureRuns(&sizes, raw.desc.firstRow, kSide, kSide, raw.desc.pitch, 0);
    block.resize(total);
    std::memcpy(block.data(), &sizes, sizeof sizes);
    t->EncodeRuns(block.data(), raw.desc.firstRow, kSide, kSide, raw.desc.pitch, 0);
    // The encoded sprite has the same geometry and format as the raw one and differs only in where
    // its data starts. Its pointers lead into the block, so the block must not be resized after
    // this, and a copied Sprite would still point into the first one's block.
    encoded = raw.desc;
    encoded.buffer = encoded.firstRow = block.data();
  }
  BenchSurface raw, dst;
  std::vector<uint8_t> block;
  SurfaceDesc encoded{};
};

// Both variants draw the same picture at the same place, so only the source's form and the kernel
// table that reads it differ. The sprite is built before the loop, which leaves encoding out of
// the measured time.
void RunBlit(benchmark::State& state, int32_t depth, bool fromRuns) {
  Sprite s(depth);
  const PixelKernelTable* runs = GetRunKernelTable(s.raw.desc.depthClass);
  const PixelKernelTable* plain = GetKernelTable(s.raw.desc.depthClass);
  for (auto _ : state) {
    if (fromRuns)
      runs->BlitTransparent(&s.dst.desc, 0, 0, &s.encoded, 0, 0, kSide, kSide);
    else
      plain->BlitTransparent(&s.dst.desc, 0, 0, &s.raw.desc, 0, 0, kSide, kSide);
    benchmark::DoNotOptimize(s.dst.bytes());
  }
  // Transparent pixels count as well, 65,536 for each blit, so that the two rates can be compared
  // directly.
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

constexpr int32_t kImages = 1000, kImageSide = 64;

struct ImageSet {
  ImageSet() : pixels(kImages, std::vector<uint8_t>(kImageSide * kImageSide * 4)) {
    uint32_t seed = 99;
    // The seed runs on from one image to the next, which is what gives the images different
    // contents. The fourth byte of each pixel stays 0 and does not advance the generator.
    for (auto& p : pixels)
      for (size_t i = 0; i < p.size(); ++i) p[i] = (i % 4 == 3) ? 0 : static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  }
  std::vector<std::vector<uint8_t>> pixels;
};

struct BenchApp {
  BenchApp() {
    cGfxSurface* prototype = nullptr;
    GetPrototype(&prototype, 32, ST_MEMORY, DK_NONE);
    // A 32-bit display matches the four bytes per pixel that ImageSet stores.
    app.displayMode = DF_32BIT;
  }
  // The image table is released here, so in AddImages the cost falls inside the paused stretch
  // around the delete.
  ~BenchApp() { BankFreeTable(&app, BANK_IMAGES); }
  int32_t Add(const std::vector<uint8_t>& p, uint32_t flags) {
    return AddImage(&app, kImageSide, kImageSide, 0, 0, 0, 0, 0, flags, p.data(), p.size(), nullptr);
  }
  AppContext app{};
};

// Each pass starts from a new application, so the bank does not grow from pass to pass. Building,
// preloading and deleting it happen with the clock stopped, and only the 1000 adds of the second
// loop are timed.
void AddImages(benchmark::State& state, bool duplicates) {
  static const ImageSet set;
  for (auto _ : state) {
    state.PauseTiming();
    auto* app = new BenchApp;
    if (duplicates)
      for (const auto& p : set.pixels) app->Add(p, AI_SHARE);
    state.ResumeTiming();
    for (const auto& p : set.pixels) benchmark::DoNotOptimize(app->Add(p, duplicates ? AI_SHARE : 0));
    state.PauseTiming();
    // The clock has to run again at the end of the body, because the next pass begins by pausing
    // it and the library expects a running timer there.
    delete app;
    state.ResumeTiming();
  }
  // The library divides a rate counter by the elapsed time, so this reports images added per
  // second: 20 passes count as 20,000 images.
  state.counters["per_second"] = benchmark::Counter(static_cast<double>(state.iterations() * kImages),
                                                    benchmark::Counter::kIsRate);
}

// Registered at start-up under <operation>/<depth>/<size>/<who> names.
const bool kRegistered = [] {
  // The depth is captured by value because the benchmarks run long after this loop has ended.
  for (int32_t depth : {16, 32}) {
    const std::string d = std::to_string(depth);
    benchmark::RegisterBenchmark(("runblit/" + d + "/256x256/ours").c_str(),
                                 [=](benchmark::State& s) { RunBlit(s, depth, true); });
    benchmark::RegisterBenchmark(("runblit/" + d + "/256x256/blittransparent").c_str(),
                                 [=](benchmark::State& s) { RunBlit(s, depth, false); });
  }
  benchmark::RegisterBenchmark("addimage/32/64x64/ours", [](benchmark::State& s) { AddImages(s, true); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("addimage/32/64x64/distinct", [](benchmark::State& s) { AddImages(s, false); })
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace korvo::bench
