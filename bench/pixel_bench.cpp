// Fills, copies, colour-keyed copies and depth conversions of the pixel engine, measured in
// the same run as the physical limit (memset, memcpy of the same bytes) and as pixman and
// SDL2 doing the same work on the same buffers.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korvos/pixel/kernels.h"
#include "support/bench_surface.h"

namespace korvo::bench {
namespace {

struct Size {
  int32_t width, height;
};
// These are 2,073,600 and 76,800 pixels. The rates are given per pixel, so the two sizes can be
// compared with each other.
constexpr Size kSizes[] = {{1920, 1080}, {320, 240}};

// A palette record of 256 varied colours with its colour cache, as 8-bit surfaces have.
struct BenchPalette {
  BenchPalette() {
    record.version = kPaletteVersion;
    record.count = 256;
    // The casts keep the low byte: entry 10 has red 370 - 256 = 114, green 917 - 768 = 149 and
    // blue 245. Blue falls by one with each step, so no two of these colours are equal.
    for (int i = 0; i < 256; ++i)
      record.entries[i] = PaletteEntry{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91 + 7),
                                       static_cast<uint8_t>(255 - i), 0};
    // Replaces the computed entry 0 with black.
    record.entries[0] = PaletteEntry{0, 0, 0, 0};
    // The members are initialised before the constructor body, so the cache already exists
    // although it is declared after the record. The record points into this object, so a copy of
    // the palette would refer to the first one's cache.
    record.colourCache = cache.data();
  }
  SharedPalette record{};
  std::vector<uint8_t> cache = std::vector<uint8_t>(kPaletteCacheSize, 0);
};
// One static palette serves all the benchmarks. Surfaces receive the record's address, which stays
// valid until the program ends.
BenchPalette& Palette() {
  static BenchPalette p;
  return p;
}

uint32_t SdlFormat(int32_t depth) {
  switch (depth) {
    case 8: return SDL_PIXELFORMAT_INDEX8;
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;  // bytes blue, green, red
    default: return SDL_PIXELFORMAT_XRGB8888;
  }
}

// The 8-bit format carries palette indexes, so an image of that format also needs the table that
// PixmanView attaches.
pixman_format_code_t PixmanFormat(int32_t depth) {
  switch (depth) {
    case 8: return PIXMAN_c8;
    case 16: return PIXMAN_r5g6b5;
    case 24: return PIXMAN_r8g8b8;
    default: return PIXMAN_x8r8g8b8;
  }
}

// An SDL surface over a bench surface's bytes (8-bit ones get the bench palette).
struct SdlView {
  explicit SdlView(const BenchSurface& s) {
    surface = SDL_CreateRGBSurfaceWithFormatFrom(s.bytes(), s.desc.width, s.desc.height, s.desc.depth,
                                                 s.desc.stride, SdlFormat(s.desc.depth));
    // SDL gives a new 8-bit surface a palette of its own, so the bench colours have to be loaded
    // into it, or conversions would produce other colours than ours. SDL copies the entries, so a
    // local array is enough.
    if (surface != nullptr && s.desc.depth == 8) {
      SDL_Color colours[256];
      for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = Palette().record.entries[i];
        colours[i] = SDL_Color{e.red, e.green, e.blue, 255};
      }
      SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
    }
    // With blending off, a blit is a plain copy or conversion, which is the work our kernels are
    // measured on.
    if (surface != nullptr) SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
  }
  ~SdlView() { SDL_FreeSurface(surface); }
  SDL_Surface* surface = nullptr;
};

// A pixman image over a bench surface's bytes (8-bit ones indexed through the bench palette).
struct PixmanView {
  explicit PixmanView(const BenchSurface& s) {
    image = pixman_image_create_bits(PixmanFormat(s.desc.depth), s.desc.width, s.desc.height,
                                     reinterpret_cast<uint32_t*>(s.bytes()), s.desc.stride);
    if (image != nullptr && s.desc.depth == 8) {
      // pixman keeps the pointer and does not copy the table, so the view must own it. The
      // destructor's body releases the image first, and the member holding the table is destroyed
      // after that.
      indexed = std::make_unique<pixman_indexed_t>();
      std::memset(indexed.get(), 0, sizeof(pixman_indexed_t));
      for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = Palette().record.entries[i];
        // Packs an opaque colour with red above green above blue: entry 1 is red 37, green 98,
        // blue 254 and becomes 0xFF2562FE. The reverse table from colours to indexes stays 0,
        // which is enough because 8-bit images are only read here.
        indexed->rgba[i] = 0xFF000000u | (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue;
      }
      pixman_image_set_indexed(image, indexed.get());
    }
  }
  ~PixmanView() {
    if (image != nullptr) pixman_image_unref(image);
  }
  pixman_image_t* image = nullptr;
  std::unique_ptr<pixman_indexed_t> indexed;
};

// Fills the whole buffer, including the fourth byte of 32-bit pixels; RegisterKeyCopy clears that
// byte itself where it matters.
void FillRandom(BenchSurface& s, uint32_t seed) {
  for (size_t i = 0; i < s.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.bytes()[i] = static_cast<uint8_t>(seed >> 24);
  }
}

std::string Name(const char* op, int32_t depth, Size size, const char* who) {
  return std::string(op) + "/" + std::to_string(depth) + "/" + SizeName(size.width, size.height) + "/" + who;
}

void Pixels(benchmark::State& state, Size size) {
  // The width is widened first so that the product is computed in 64 bits.
  state.SetItemsProcessed(state.iterations() * int64_t(size.width) * size.height);
}

// ---- fill ----

void RegisterFill(int32_t depth, Size size) {
  // The contenders share one surface, and its earlier contents do not matter because a fill does
  // not depend on them.
  auto surface = std::make_shared<BenchSurface>(depth, size.width, size.height, &Palette().record);
  const uint32_t colour = 0x00336699;
  benchmark::RegisterBenchmark(Name("fill", depth, size, "ours").c_str(), [=](benchmark::State& state) {
    const PixelKernelTable* t = GetKernelTable(surface->desc.depthClass);
    for (auto _ : state) {
      // At 8 bits a pixel is a palette index, so the fill uses index 77 in place of a packed
      // colour.
      t->FillBlock(&surface->desc, 0, 0, surface->desc.pitch, size.width, size.height, depth == 8 ? 77 : colour);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
  benchmark::RegisterBenchmark(Name("fill", depth, size, "memset").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      uint8_t* row = surface->bytes();
      // Clears only the visible bytes of each row, stepping by the stride, so any padding is left
      // out as it is for the other contenders.
      for (int32_t y = 0; y < size.height; ++y, row += surface->desc.stride) std::memset(row, 0x5A, surface->rowBytes());
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
  if (depth != 24) {  // pixman fills 8, 16 and 32 bits only
    benchmark::RegisterBenchmark(Name("fill", depth, size, "pixman").c_str(), [=](benchmark::State& state) {
      for (auto _ : state) {
        // pixman counts the row step in 32-bit words, hence the division: a row of 7,680 bytes is
        // 1,920 words. It also wants storage bits, so 15-bit pixels are passed as 16.
        pixman_fill(reinterpret_cast<uint32_t*>(surface->bytes()), surface->desc.stride / 4, depth == 15 ? 16 : depth,
                    0, 0, size.width, size.height, 0x3366);
        benchmark::ClobberMemory();
      }
      Pixels(state, size);
    });
  }
  // The view borrows the surface's bytes, and the SDL lambda captures only the view. The surface
  // lives on through the two lambdas above, which capture it.
  auto sdl = std::make_shared<SdlView>(*surface);
  benchmark::RegisterBenchmark(Name("fill", depth, size, "sdl").c_str(), [=](benchmark::State& state) {
    SDL_Rect all{0, 0, size.width, size.height};
    for (auto _ : state) {
      // SDL expects a value already in the surface's pixel format and does no colour conversion
      // here.
      SDL_FillRect(sdl->surface, &all, 0x3366);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
}

// ---- copy ----

void RegisterCopy(int32_t depth, Size size) {
  auto src = std::make_shared<BenchSurface>(depth, size.width, size.height, &Palette().record);
  auto dst = std::make_shared<BenchSurface>(depth, size.width, size.height, &Palette().record);
  // Only the source needs varied data, since the copy replaces whatever the destination held.
  FillRandom(*src, 1);
  benchmark::RegisterBenchmark(Name("copy", depth, size, "ours").c_str(), [=](benchmark::State& state) {
    const PixelKernelTable* t = GetKernelTable(src->desc.depthClass);
    for (auto _ : state) {
      t->BlitOpaque(&dst->desc, 0, 0, &src->desc, 0, 0, size.width, size.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
  benchmark::RegisterBenchmark(Name("copy", depth, size, "memcpy").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      // Going row by row leaves out the padding between rows and stays correct when the two
      // strides differ.
      for (int32_t y = 0; y < size.height; ++y)
        std::memcpy(dst->bytes() + size_t(y) * dst->desc.stride, src->bytes() + size_t(y) * src->desc.stride,
                    src->rowBytes());
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
  const int bpp = depth == 15 ? 16 : depth;
  // pixman_blt returns false when it has no fast copy for a depth. A trial on a single pixel
  // settles that before registration, since the loop would otherwise time a call that copies
  // nothing.
  if (pixman_blt(reinterpret_cast<uint32_t*>(src->bytes()), reinterpret_cast<uint32_t*>(dst->bytes()),
                 src->desc.stride / 4, dst->desc.stride / 4, bpp, bpp, 0, 0, 0, 0, 1, 1)) {
    benchmark::RegisterBenchmark(Name("copy", depth, size, "pixman").c_str(), [=](benchmark::State& state) {
      for (auto _ : state) {
        pixman_blt(reinterpret_cast<uint32_t*>(src->bytes()), reinterpret_cast<uint32_t*>(dst->bytes()),
                   src->desc.stride / 4, dst->desc.stride / 4, bpp, bpp, 0, 0, 0, 0, size.width, size.height);
        benchmark::ClobberMemory();
      }
      Pixels(state, size);
    });
  }
  // Both views wrap the same bytes as the other contenders. At 8 bits they also carry the same
  // palette.
  auto sdlSrc = std::make_shared<SdlView>(*src);
  auto sdlDst = std::make_shared<SdlView>(*dst);
  benchmark::RegisterBenchmark(Name("copy", depth, size, "sdl").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      SDL_Rect from{0, 0, size.width, size.height}, to{0, 0, size.width, size.height};
      SDL_BlitSurface(sdlSrc->surface, &from, sdlDst->surface, &to);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
}

// ---- keycopy: a quarter of the source transparent, in 8 x 8 blocks ----

void RegisterKeyCopy(int32_t depth, Size size) {
  auto src = std::make_shared<BenchSurface>(depth, size.width, size.height);
  auto dst = std::make_shared<BenchSurface>(depth, size.width, size.height);
  FillRandom(*src, 2);
  FillRandom(*dst, 3);
  // In the 16-bit format, 0xF81F is red 31, green 0 and blue 31, the full values of five-bit
  // channels.
  const uint32_t key = depth == 32 ? 0x00FF00FFu : 0xF81Fu;  // magenta in both formats
  const int32_t bpp = src->desc.bytesPerPixel;
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      uint8_t* p = src->bytes() + size_t(y) * src->desc.stride + size_t(x) * bpp;
      uint32_t v;
      std::memcpy(&v, p, bpp);
      // Every second block across in every second row of blocks takes the key, one block in four:
      // the blocks at (0, 0) and (16, 16) are transparent, the one at (8, 0) is not.
      if (((x / 8) % 2 == 0) && ((y / 8) % 2 == 0)) v = key;
      else if (v == key) v ^= 1;
      if (depth == 32) v &= 0x00FFFFFF;  // SDL compares colour bits only; keep the fourth byte 0
      std::memcpy(p, &v, bpp);
    }
  }
  // Our kernel reads the key from the source's descriptor, while SDL keeps its own copy on the
  // surface, so the same native value has to be set in both places.
  src->desc.transparentNative = static_cast<int32_t>(key);
  benchmark::RegisterBenchmark(Name("keycopy", depth, size, "ours").c_str(), [=](benchmark::State& state) {
    const PixelKernelTable* t = GetKernelTable(src->desc.depthClass);
    for (auto _ : state) {
      t->BlitTransparent(&dst->desc, 0, 0, &src->desc, 0, 0, size.width, size.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
  auto sdlSrc = std::make_shared<SdlView>(*src);
  auto sdlDst = std::make_shared<SdlView>(*dst);
  SDL_SetColorKey(sdlSrc->surface, SDL_TRUE, key);
  benchmark::RegisterBenchmark(Name("keycopy", depth, size, "sdl").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      SDL_Rect from{0, 0, size.width, size.height}, to{0, 0, size.width, size.height};
      SDL_BlitSurface(sdlSrc->surface, &from, sdlDst->surface, &to);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
}

// ---- convert ----

void RegisterConvert(int32_t from, int32_t to, Size size) {
  auto src = std::make_shared<BenchSurface>(from, size.width, size.height, &Palette().record);
  auto dst = std::make_shared<BenchSurface>(to, size.width, size.height, &Palette().record);
  FillRandom(*src, 4);
  const std::string depths = std::to_string(from) + "to" + std::to_string(to);
  // Captures by reference, which is fine because the names are built before this function returns.
  // The depth part reads, for example, 8to32.
  auto name = [&](const char* who) {
    return std::string("convert/") + depths + "/" + SizeName(size.width, size.height) + "/" + who;
  };
  benchmark::RegisterBenchmark(name("ours").c_str(), [=](benchmark::State& state) {
    // The table is chosen by the source's depth; the target format comes from the destination's
    // descriptor.
    const PixelKernelTable* t = GetKernelTable(src->desc.depthClass);
    for (auto _ : state) {
      t->ConvertRows(&dst->desc, 0, 0, dst->rowBytes(), &src->desc, 0, 0, size.width, size.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
  auto sdlSrc = std::make_shared<SdlView>(*src);
  auto sdlDst = std::make_shared<SdlView>(*dst);
  benchmark::RegisterBenchmark(name("sdl").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      SDL_Rect all{0, 0, size.width, size.height}, out{0, 0, size.width, size.height};
      // A blit between surfaces of different formats converts the pixels, so the ordinary blit
      // call is SDL's counterpart to ConvertRows.
      SDL_BlitSurface(sdlSrc->surface, &all, sdlDst->surface, &out);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
  auto pixSrc = std::make_shared<PixmanView>(*src);
  auto pixDst = std::make_shared<PixmanView>(*dst);
  benchmark::RegisterBenchmark(name("pixman").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      // The SRC operator replaces the destination without blending, so with no mask the call is a
      // pure format conversion.
      pixman_image_composite32(PIXMAN_OP_SRC, pixSrc->image, nullptr, pixDst->image, 0, 0, 0, 0, 0, 0, size.width,
                               size.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
}

// Registration happens while statics are initialised, before main. Each depth in these lists must
// be covered by the format functions above, and key copies are limited to 16 and 32 bits, the
// depths for which RegisterKeyCopy has a key.
const bool kRegistered = [] {
  for (Size size : kSizes) {
    for (int32_t depth : {8, 16, 24, 32}) RegisterFill(depth, size);
    for (int32_t depth : {8, 16, 24, 32}) RegisterCopy(depth, size);
    for (int32_t depth : {16, 32}) RegisterKeyCopy(depth, size);
    RegisterConvert(32, 16, size);
    RegisterConvert(16, 32, size);
    RegisterConvert(24, 32, size);
    RegisterConvert(8, 32, size);
  }
  return true;
}();

}  // namespace
}  // namespace korvo::bench
