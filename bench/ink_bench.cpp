// The hot ink effects (semi-transparency, add, subtract, XOR) on whole surfaces, and sprites
// through the whole blit front-end, measured in the same run as pixman and SDL2 doing the
// nearest same work on the same bytes, the physical limit (memcpy) and, for subtract, our own
// scalar reference.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korvos/pixel/kernels.h"
#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "pixel/kernel_sets.h"
#include "support/bench_surface.h"

namespace korvo::bench {
namespace {

struct Size {
  int32_t width, height;
};
// At 32 bits the large size is about 8 MB for each surface and the small one about 300 KB, so the
// small one fits processor caches far more easily while the large one leans more on memory speed.
constexpr Size kSizes[] = {{1920, 1080}, {320, 240}};

// The formats are chosen so that SDL reads the bench surface's bytes as they lie, without a
// conversion that would distort the comparison.
uint32_t SdlFormat(int32_t depth) {
  switch (depth) {
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;  // bytes blue, green, red
    default: return SDL_PIXELFORMAT_XRGB8888;
  }
}

// pixman names its channels from the highest bits down, so on a little-endian machine r8g8b8 means
// the bytes blue, green, red in memory, the same layout as SDL's BGR24.
pixman_format_code_t PixmanFormat(int32_t depth) {
  switch (depth) {
    case 16: return PIXMAN_r5g6b5;
    case 24: return PIXMAN_r8g8b8;
    default: return PIXMAN_x8r8g8b8;
  }
}

// Wraps the bench surface's own memory and copies nothing. The bytes must therefore outlive the
// view, and freeing the SDL surface leaves them alone.
struct SdlView {
  explicit SdlView(const BenchSurface& s) {
    surface = SDL_CreateRGBSurfaceWithFormatFrom(s.bytes(), s.desc.width, s.desc.height, s.desc.depth,
                                                 s.desc.stride, SdlFormat(s.desc.depth));
  }
  ~SdlView() { SDL_FreeSurface(surface); }
  SDL_Surface* surface = nullptr;
};

struct PixmanView {
  explicit PixmanView(const BenchSurface& s) {
    // pixman takes the row step in bytes here, but it must be a multiple of 4 because the data is
    // addressed as 32-bit words.
    image = pixman_image_create_bits(PixmanFormat(s.desc.depth), s.desc.width, s.desc.height,
                                     reinterpret_cast<uint32_t*>(s.bytes()), s.desc.stride);
  }
  ~PixmanView() {
    // Unlike SDL_FreeSurface, pixman's release function does not accept a null image, so a failed
    // creation has to be tested for.
    if (image != nullptr) pixman_image_unref(image);
  }
  pixman_image_t* image = nullptr;
};

// Uses the top byte of the state, where the generator's bits are best mixed. The same seed gives
// the same bytes in each run.
void FillRandom(BenchSurface& s, uint32_t seed) {
  for (size_t i = 0; i < s.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.bytes()[i] = static_cast<uint8_t>(seed >> 24);
  }
  if (s.desc.depth == 32)  // pixels as conversions write them, fourth byte 0
    for (size_t i = 3; i < s.size(); i += 4) s.bytes()[i] = 0;
}

std::string Name(const char* op, int32_t depth, Size size, const char* who) {
  return std::string(op) + "/" + std::to_string(depth) + "/" + SizeName(size.width, size.height) + "/" + who;
}

void Pixels(benchmark::State& state, int64_t perIteration) { state.SetItemsProcessed(state.iterations() * perIteration); }

// One source and one destination serve all contenders of an effect at a given depth and size. The
// destination is not reset between them, so each starts from the pixels the previous one left.
// Different seeds keep the two images from being equal.
struct Pair {
  Pair(int32_t depth, Size size) : src(depth, size.width, size.height), dst(depth, size.width, size.height) {
    FillRandom(src, 11);
    FillRandom(dst, 12);
    dst.desc.flags = SFLAG_MMX;  // as surfaces on this processor have it
  }
  BenchSurface src, dst;
};

// The contender's name also selects the code: "ours" takes the table the library would choose by
// itself and ignores the path, while a different name takes the table of the given path. The
// lambda keeps only the name's pointer, so it must be a literal or live as long as the benchmark.
void RegisterOurs(const char* op, int32_t depth, Size size, const std::shared_ptr<Pair>& p, int32_t ink,
                  uint32_t param, const char* who = "ours", pixel::KernelPath path = pixel::KernelPath::Wide) {
  benchmark::RegisterBenchmark(Name(op, depth, size, who).c_str(), [=](benchmark::State& state) {
    const PixelKernelTable* t = std::strcmp(who, "ours") == 0 ? GetKernelTable(p->src.desc.depthClass)
                                                              : &pixel::PathTables(path)[p->src.desc.depthClass];
    for (auto _ : state) {
      // The destination is an input as well, so each pass works on the result of the one before
      // it.
      t->BlitOpaqueInk(&p->dst.desc, 0, 0, &p->src.desc, 0, 0, size.width, size.height, ink, param);
      benchmark::ClobberMemory();
    }
    Pixels(state, int64_t(size.width) * size.height);
  });
}

// The lambda holds the two views but not the Pair whose bytes they wrap. Those bytes stay alive
// because RegisterOurs captures the same Pair, so an effect that uses this function must register
// one of our own contenders too.
void RegisterPixman(const char* op, int32_t depth, Size size, const std::shared_ptr<Pair>& p, pixman_op_t pop,
                    bool halfMask, const char* who = "pixman") {
  auto src = std::make_shared<PixmanView>(p->src);
  auto dst = std::make_shared<PixmanView>(p->dst);
  std::shared_ptr<pixman_image_t> mask;
  // Without the half mask the pointer stays null, which pixman takes as no mask at all.
  if (halfMask) {
    // Channels have 16 bits here, so an alpha of 0x8000 out of 0xFFFF is one half. Only the alpha
    // of this solid image takes part in masking.
    const pixman_color_t half{0, 0, 0, 0x8000};
    mask.reset(pixman_image_create_solid_fill(&half), pixman_image_unref);
  }
  benchmark::RegisterBenchmark(Name(op, depth, size, who).c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      pixman_image_composite32(pop, src->image, mask.get(), dst->image, 0, 0, 0, 0, 0, 0, size.width, size.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, int64_t(size.width) * size.height);
  });
}

// SDL reads the blend mode and the alpha modulation from the source surface, so they are set once
// before timing. The formats used have no alpha channel, so the modulation alone decides the
// source's weight: 255 leaves it whole and 128 is about half. As in RegisterPixman, the views do
// not keep the Pair alive.
void RegisterSdl(const char* op, int32_t depth, Size size, const std::shared_ptr<Pair>& p, SDL_BlendMode mode,
                 int alphaMod) {
  auto src = std::make_shared<SdlView>(p->src);
  auto dst = std::make_shared<SdlView>(p->dst);
  SDL_SetSurfaceBlendMode(src->surface, mode);
  SDL_SetSurfaceAlphaMod(src->surface, static_cast<Uint8>(alphaMod));
  benchmark::RegisterBenchmark(Name(op, depth, size, "sdl").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      // The rectangles are rebuilt in each pass because SDL writes the clipped result back into
      // the destination rectangle.
      SDL_Rect from{0, 0, size.width, size.height}, to{0, 0, size.width, size.height};
      SDL_BlitSurface(src->surface, &from, dst->surface, &to);
      benchmark::ClobberMemory();
    }
    Pixels(state, int64_t(size.width) * size.height);
  });
}

// The "sse2" contender is our baseline path: where the wide path runs, the line shows what it
// gains over it.
// Weight 64: half of each, against OVER through a 50% mask and a 128 alpha modulation.
void RegisterInk1(int32_t depth, Size size) {
  auto p = std::make_shared<Pair>(depth, size);
  RegisterOurs("ink1", depth, size, p, InkSemiTransparent, 64);
  RegisterOurs("ink1", depth, size, p, InkSemiTransparent, 64, "sse2", pixel::KernelPath::Baseline);
  RegisterPixman("ink1", depth, size, p, PIXMAN_OP_OVER, true);
  RegisterSdl("ink1", depth, size, p, SDL_BLENDMODE_BLEND, 128);
}

// Both peers add each channel and stop at its maximum. The alpha modulation of 255 makes SDL add
// the source at full strength.
void RegisterInk9(int32_t depth, Size size) {
  auto p = std::make_shared<Pair>(depth, size);
  RegisterOurs("ink9", depth, size, p, InkAdd, 0);
  RegisterOurs("ink9", depth, size, p, InkAdd, 0, "sse2", pixel::KernelPath::Baseline);
  RegisterPixman("ink9", depth, size, p, PIXMAN_OP_ADD, false);
  RegisterSdl("ink9", depth, size, p, SDL_BLENDMODE_ADD, 255);
}

// No peer subtracts; pixman's DIFFERENCE (|d - s| per channel) is the nearest operation.
void RegisterInk11(int32_t depth, Size size) {
  auto p = std::make_shared<Pair>(depth, size);
  RegisterOurs("ink11", depth, size, p, InkSubtract, 0);
  // The name differs from "ours", which is what makes RegisterOurs use the scalar reference path
  // given here.
  RegisterOurs("ink11", depth, size, p, InkSubtract, 0, "reference", pixel::KernelPath::Reference);
  if (depth == 32) RegisterPixman("ink11", depth, size, p, PIXMAN_OP_DIFFERENCE, false, "pixman_difference_nearest");
}

void RegisterInk3(int32_t depth, Size size) {
  auto p = std::make_shared<Pair>(depth, size);
  RegisterOurs("ink3", depth, size, p, InkXor, 0);
  // A plain copy moves the same source bytes into the same destination, but unlike XOR it does not
  // need to read the destination first, so it marks a ceiling for the effect.
  benchmark::RegisterBenchmark(Name("ink3", depth, size, "memcpy").c_str(), [=](benchmark::State& state) {
    const size_t row = static_cast<size_t>(p->src.rowBytes());
    for (auto _ : state) {
      // Rows are copied one at a time because the row step may be larger than the visible bytes of
      // a row.
      for (int32_t y = 0; y < size.height; ++y)
        std::memcpy(p->dst.bytes() + size_t(y) * p->dst.desc.stride, p->src.bytes() + size_t(y) * p->src.desc.stride,
                    row);
      benchmark::ClobberMemory();
    }
    Pixels(state, int64_t(size.width) * size.height);
  });
}

// ---- blit: 1000 colour-keyed 64 x 64 sprites at random positions through the front-end ----

constexpr int kSprites = 8, kBlits = 1000, kSide = 64;
constexpr RGBColour kKey = 0x00FF00FF;

// Holds the screen, eight sprites and a fixed list of 1000 positions. The generator continues from
// the sprites into the positions, so a change to the sprite drawing also moves the blits.
struct SpriteScene {
  SpriteScene() {
    cGfxSurface* proto = nullptr;
    GetPrototype(&proto, 32, ST_MEMORY, DK_NONE);
    screen = std::make_unique<cGfxSurface>();
    screen->Create(1920, 1080, proto);
    screen->FillAll(0x00302010);
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < kSprites; ++i) {
      sprites[i] = std::make_unique<cGfxSurface>();
      sprites[i]->Create(kSide, kSide, proto);
      sprites[i]->SetTransparent(static_cast<int32_t>(kKey));
      // A disc on the key colour, as a sprite drawn on its transparent background.
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const int cx = x - kSide / 2, cy = y - kSide / 2;
          // The radius is 30, which leaves a margin of about two pixels of key colour at the edges
          // of the 64-pixel square.
          const bool inside = cx * cx + cy * cy < (kSide / 2 - 2) * (kSide / 2 - 2);
          // Clearing the lowest bit of each channel means that a disc pixel cannot equal the key
          // 0x00FF00FF, so the disc has no accidental holes.
          sprites[i]->SetPixelFast(x, y, inside ? (next() >> 8) & 0x00FEFEFE : kKey);
        }
    }
    // The shift leaves 24 bits, so the signed value cannot be negative. x is at most 1855 and 1855
    // + 64 = 1919, so each sprite lies wholly on the screen and clipping does not reduce the work.
    for (int n = 0; n < kBlits; ++n) {
      positions.push_back({static_cast<int32_t>(next() >> 8) % (1920 - kSide),
                           static_cast<int32_t>(next() >> 8) % (1080 - kSide)});
    }
  }
  std::unique_ptr<cGfxSurface> screen;
  std::unique_ptr<cGfxSurface> sprites[kSprites];
  std::vector<Point> positions;
};

// Registers our front-end and then SDL over the same screen and sprite memory. Both lambdas
// capture the scene, which keeps that memory alive for as long as they are registered.
void RegisterBlit() {
  auto scene = std::make_shared<SpriteScene>();
  const Size sprite{kSide, kSide};
  benchmark::RegisterBenchmark(Name("blit", 32, sprite, "ours").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      for (int n = 0; n < kBlits; ++n) {
        const Point& at = scene->positions[n];
        // The eight sprites take turns, so successive blits read different source memory.
        scene->sprites[n % kSprites]->Blit(scene->screen.get(), at.x, at.y, 0, 0, kSide, kSide, BLIT_TRANSPARENT,
                                           InkNone, 0, 0);
      }
      benchmark::ClobberMemory();
    }
    // One pass counts 1000 * 64 * 64 = 4,096,000 pixels, with the transparent ones included for
    // both contenders.
    Pixels(state, int64_t(kBlits) * kSide * kSide);
  });
  if (scene->screen->GetPitch() <= 0) return;  // SDL needs row 0 first
  auto views = std::make_shared<std::vector<SDL_Surface*>>();
  // SDL works on the very same pixels (memory surfaces are top-down: row 0 first, positive pitch).
  auto bitsOf = [](cGfxSurface& s) {
    // The address is used after the unlock, so this depends on a memory surface keeping its pixels
    // in one place while the scene exists.
    uint8_t* bits = s.LockBits();
    s.UnlockBits();
    return bits;
  };
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormatFrom(bitsOf(*scene->screen), 1920, 1080, 32,
                                                           scene->screen->GetPitch(), SDL_PIXELFORMAT_XRGB8888);
  for (int i = 0; i < kSprites; ++i) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(bitsOf(*scene->sprites[i]), kSide, kSide, 32,
                                                        scene->sprites[i]->GetPitch(), SDL_PIXELFORMAT_XRGB8888);
    // Without blending SDL copies the pixels that pass the key test unchanged, which matches our
    // transparent blit with no ink.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_SetColorKey(s, SDL_TRUE, 0x00FF00FF);  // XRGB: the same magenta
    views->push_back(s);
  }
  benchmark::RegisterBenchmark(Name("blit", 32, sprite, "sdl").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      for (int n = 0; n < kBlits; ++n) {
        const Point& at = scene->positions[n];
        SDL_Rect from{0, 0, kSide, kSide}, to{at.x, at.y, kSide, kSide};
        SDL_BlitSurface((*views)[n % kSprites], &from, screen, &to);
      }
      benchmark::ClobberMemory();
    }
    Pixels(state, int64_t(kBlits) * kSide * kSide);
  });
}

// The initialiser runs before main, so the benchmarks are registered by the time the library looks
// for them. The blit scene has a fixed size of its own and is registered once, outside the size
// loop.
const bool kRegistered = [] {
  for (Size size : kSizes) {
    for (int32_t depth : {16, 24, 32}) RegisterInk1(depth, size);
    for (int32_t depth : {16, 32}) RegisterInk9(depth, size);
    for (int32_t depth : {16, 32}) RegisterInk11(depth, size);
    RegisterInk3(32, size);
  }
  RegisterBlit();
  return true;
}();

}  // namespace
}  // namespace korvo::bench
