// Alpha-plane blits, nearest and smooth stretching and rotation, measured in one run beside
// pixman, SDL2 and pygame doing the same work. pygame is timed by bench/pygame_transform.py
// (Debian's python3-pygame), run once at start-up; its per-call times enter as manual-time
// benchmarks so that every line compares medians the same way.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "korvos/pixel/kernels.h"
#include "korvos/pixel/resample.h"
#include "korvos/surfaces/startup.h"
#include "korvos/surfaces/surface.h"
#include "pixel/rotate.h"
#include "pixel/stretch.h"
#include "support/bench_surface.h"

namespace korvo::bench {
namespace {

struct Size {
  int32_t width, height;
};

// The summary splits names at the slashes and drops those without exactly four parts, so op and
// who must contain no slash.
std::string Name(const char* op, int32_t depth, Size size, const char* who) {
  return std::string(op) + "/" + std::to_string(depth) + "/" + SizeName(size.width, size.height) + "/" + who;
}

// Call it after the timing loop, with the size of the output: a stretch is rated by pixels
// written, not by pixels read.
void Pixels(benchmark::State& state, Size size) {
  state.SetItemsProcessed(state.iterations() * int64_t(size.width) * size.height);
}

// The high byte of each generator step is used, as the low bits of a power-of-two modulus have
// short periods. A fixed seed makes the picture the same in each run.
void FillRandom(BenchSurface& s, uint32_t seed) {
  for (size_t i = 0; i < s.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.bytes()[i] = static_cast<uint8_t>(seed >> 24);
  }
}

// Depths other than 16 fall through to the 32-bit format, so callers must pass 16 or 32 here and
// to SdlFormat.
pixman_format_code_t PixmanFormat(int32_t depth) { return depth == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8; }
uint32_t SdlFormat(int32_t depth) { return depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888; }

using Bytes = std::shared_ptr<BenchSurface>;

// Peer views keep the bytes they show alive for as long as a benchmark holds them.
struct PixmanImage {
  // Members are initialised in declaration order, so bytes has taken over the pointer before image
  // reads through it; swapping the two declarations would break this. Pixman uses the given memory
  // in place and does not own it.
  PixmanImage(pixman_format_code_t format, Bytes s)
      : bytes(std::move(s)),
        image(pixman_image_create_bits(format, bytes->desc.width, bytes->desc.height,
                                       reinterpret_cast<uint32_t*>(bytes->bytes()), bytes->desc.stride)) {}
  ~PixmanImage() {
    // Creation can fail and leave null, which must not be unreferenced. The destructor body runs
    // before bytes is released, so the image goes before its pixels.
    if (image) pixman_image_unref(image);
  }
  Bytes bytes;
  pixman_image_t* image;
};

struct SdlSurface {
  // Relies on the same member order as PixmanImage. SDL draws directly into the shared bytes, so a
  // surface made over dst shows what the other contenders wrote there.
  SdlSurface(Bytes s, uint32_t format)
      : bytes(std::move(s)),
        surface(SDL_CreateRGBSurfaceWithFormatFrom(bytes->bytes(), bytes->desc.width, bytes->desc.height,
                                                   format == SDL_PIXELFORMAT_RGB565 ? 16 : 32, bytes->desc.stride,
                                                   format)) {}
  // SDL_FreeSurface accepts null and leaves the pixels alone, since the surface was built over
  // memory it does not own.
  ~SdlSurface() { SDL_FreeSurface(surface); }
  Bytes bytes;
  SDL_Surface* surface;
};

// ---- pygame, timed by its helper script ----

std::string HelperScript() {
  // Finds the script beside this source: "bench/stretch_bench.cpp" gives
  // "bench/pygame_transform.py", and a path without a slash gives "./pygame_transform.py". A
  // relative __FILE__ ties the lookup to the working directory.
  std::string here = __FILE__;
  const size_t slash = here.rfind('/');
  return (slash == std::string::npos ? std::string(".") : here.substr(0, slash)) + "/pygame_transform.py";
}

// Runs the script once with all cases as arguments and reads lines made of a case name followed by
// its times. Failure to start it gives an empty map, which costs only the pygame lines.
std::map<std::string, std::vector<double>> TimePygame(const std::vector<std::string>& cases) {
  std::map<std::string, std::vector<double>> times;
  std::string command = "/usr/bin/python3 '" + HelperScript() + "'";
  // Cases go in unquoted, so each must be a single shell word; Case builds them from an operation
  // name, colons and digits.
  for (const std::string& c : cases) command += " " + c;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return times;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string name;
    in >> name;
    // Reading stops at the first word that is not a number. A name with no times creates no entry,
    // and a repeated name adds to its earlier samples.
    double t;
    while (in >> t) times[name].push_back(t);
  }
  // A failed exit status only prints the notice; times already read are still returned and used.
  if (pclose(pipe) != 0 || times.empty()) std::fprintf(stderr, "pygame timings unavailable (python3-pygame)\n");
  return times;
}

// This string is both the script's argument and the key its answer is looked up by, so the script
// must echo it unchanged, as in "scale:960:540:1920:1080".
std::string Case(const char* op, Size from, Size to) {
  return std::string(op) + ":" + std::to_string(from.width) + ":" + std::to_string(from.height) + ":" +
         std::to_string(to.width) + ":" + std::to_string(to.height);
}

// A function-local static is built on first use, which makes it usable while kRegistered is being
// initialised.
std::vector<std::string>& PygameCases() {
  static std::vector<std::string> cases;
  return cases;
}

// Links a benchmark name to the case whose samples it replays; size is the output size used for
// the pixel rate.
struct PygameLine {
  std::string bench, pyCase;
  Size size;
};
std::vector<PygameLine>& PygameLines() {
  static std::vector<PygameLine> lines;
  return lines;
}

// Only queues the request. It must run before RegisterPygame, which sends the whole queue to the
// script in one go.
void WantPygame(const char* op, int32_t depth, Size from, Size to, const char* pyOp) {
  PygameCases().push_back(Case(pyOp, from, to));
  PygameLines().push_back(PygameLine{Name(op, depth, to, "pygame"), Case(pyOp, from, to), to});
}

void RegisterPygame() {
  const auto times = TimePygame(PygameCases());
  for (const PygameLine& l : PygameLines()) {
    auto found = times.find(l.pyCase);
    // Cases without samples get no benchmark, so the summary prints no pygame ratio for them. The
    // check also keeps the modulo below from dividing by zero.
    if (found == times.end() || found->second.empty()) continue;
    // The lambda runs long after times is gone, so it needs its own copy of the samples.
    const std::vector<double> samples = found->second;
    const Size size = l.size;
    benchmark::RegisterBenchmark(l.bench.c_str(), [samples, size](benchmark::State& state) {
      size_t i = 0;
      // Nothing is computed here: the recorded seconds are handed out in turn. With three samples
      // the iterations take numbers 0, 1, 2, 0 and so on, starting again at 0 in each run.
      for (auto _ : state) state.SetIterationTime(samples[i++ % samples.size()]);
      Pixels(state, size);
    })->UseManualTime();
  }
}

// ---- alpha: coverage ramps 0..255 along every row ----

void RegisterAlpha(int32_t depth, Size size) {
  // All contenders draw into the one dst, and nothing resets it between iterations, so each pass
  // blends over the result of the last.
  auto src = std::make_shared<BenchSurface>(depth, size.width, size.height);
  auto dst = std::make_shared<BenchSurface>(depth, size.width, size.height);
  auto mask = std::make_shared<BenchSurface>(8, size.width, size.height);
  FillRandom(*src, 7);
  FillRandom(*dst, 8);
  for (int32_t y = 0; y < size.height; ++y)
    for (int32_t x = 0; x < size.width; ++x) mask->bytes()[size_t(y) * mask->desc.stride + x] = uint8_t(x & 255);
  // The descriptor gets raw pointers into mask, which do not keep it alive; that is why the lambda
  // below has to hold mask as well.
  src->desc.alphaBuffer = src->desc.alphaFirstRow = mask->bytes();
  src->desc.alphaStride = src->desc.alphaPitch = mask->desc.stride;
  dst->desc.flags = static_cast<int32_t>(CpuFeatures()) & SFLAG_CPU_MASK;
  benchmark::RegisterBenchmark(Name("alpha", depth, size, "ours").c_str(), [=](benchmark::State& state) {
    (void)mask;  // the source's coverage plane
    // Looked up before the loop, so the timing covers the blit alone.
    const PixelKernelTable* t = GetKernelTable(src->desc.depthClass);
    for (auto _ : state) {
      t->BlitTransparent(&dst->desc, 0, 0, &src->desc, 0, 0, size.width, size.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
  // Pixman takes coverage as a separate 8-bit mask image. The source format has no alpha and
  // counts as opaque, so the mask alone decides the blend: at x = 128 about half the source
  // (128/255) goes over the destination.
  auto ps = std::make_shared<PixmanImage>(PixmanFormat(depth), src);
  auto pm = std::make_shared<PixmanImage>(PIXMAN_a8, mask);
  auto pd = std::make_shared<PixmanImage>(PixmanFormat(depth), dst);
  benchmark::RegisterBenchmark(Name("alpha", depth, size, "pixman").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      pixman_image_composite32(PIXMAN_OP_OVER, ps->image, pm->image, pd->image, 0, 0, 0, 0, 0, 0, size.width,
                               size.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
  // SDL blends an ARGB8888 source with per-pixel alpha.
  auto argb = std::make_shared<BenchSurface>(32, size.width, size.height);
  // The random fill comes first because the next loop overwrites every fourth byte with the ramp.
  // On a little-endian machine byte 3 of an ARGB8888 pixel is its alpha. The ramp restarts every
  // 256 pixels, so x = 300 gets 44.
  FillRandom(*argb, 9);
  for (int32_t y = 0; y < size.height; ++y)
    for (int32_t x = 0; x < size.width; ++x) argb->bytes()[size_t(y) * argb->desc.stride + 4 * x + 3] = uint8_t(x & 255);
  auto ss = std::make_shared<SdlSurface>(argb, SDL_PIXELFORMAT_ARGB8888);
  auto sd = std::make_shared<SdlSurface>(dst, SdlFormat(depth));
  SDL_SetSurfaceBlendMode(ss->surface, SDL_BLENDMODE_BLEND);
  benchmark::RegisterBenchmark(Name("alpha", depth, size, "sdl").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      // The rectangles are rebuilt in each iteration because SDL_BlitSurface writes the clipped
      // result back into the destination one.
      SDL_Rect from{0, 0, size.width, size.height}, to{0, 0, size.width, size.height};
      SDL_BlitSurface(ss->surface, &from, sd->surface, &to);
      benchmark::ClobberMemory();
    }
    Pixels(state, size);
  });
}

// ---- nearest stretch ----

void SetScale(pixman_image_t* image, Size from, Size to) {
  // Pixman's transform leads from destination to source, so the factor is from / to: 960 to 1920
  // gives 0.5, and 3840 to 1920 gives 2. The casts to double matter, as integer division would
  // turn 0.5 into 0.
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(from.width) / to.width),
                              pixman_double_to_fixed(double(from.height) / to.height));
  // Pixman copies the transform, so a local is enough.
  pixman_image_set_transform(image, &t);
}

// Both directions end at the same target size, which is the one in the name, so only op keeps
// their results apart. The destination needs no random fill because a stretch replaces its pixels.
void RegisterStretch(const char* op, Size from, Size to) {
  auto src = std::make_shared<BenchSurface>(32, from.width, from.height);
  auto dst = std::make_shared<BenchSurface>(32, to.width, to.height);
  FillRandom(*src, 10);
  benchmark::RegisterBenchmark(Name(op, 32, to, "ours").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      pixel::StretchRect(&dst->desc, 0, 0, &src->desc, 0, 0, to.width, to.height, from.width, from.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, to);
  });
  auto ps = std::make_shared<PixmanImage>(PIXMAN_x8r8g8b8, src);
  auto pd = std::make_shared<PixmanImage>(PIXMAN_x8r8g8b8, dst);
  SetScale(ps->image, from, to);
  pixman_image_set_filter(ps->image, PIXMAN_FILTER_NEAREST, nullptr, 0);
  benchmark::RegisterBenchmark(Name(op, 32, to, "pixman").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      // PIXMAN_OP_SRC replaces the destination without blending, and the width and height are
      // those of the output; the transform finds the source pixels.
      pixman_image_composite32(PIXMAN_OP_SRC, ps->image, nullptr, pd->image, 0, 0, 0, 0, 0, 0, to.width, to.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, to);
  });
  auto ss = std::make_shared<SdlSurface>(src, SDL_PIXELFORMAT_XRGB8888);
  auto sd = std::make_shared<SdlSurface>(dst, SDL_PIXELFORMAT_XRGB8888);
  // Blending is off, so that SDL is timed for a plain copy like the others.
  SDL_SetSurfaceBlendMode(ss->surface, SDL_BLENDMODE_NONE);
  benchmark::RegisterBenchmark(Name(op, 32, to, "sdl").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      SDL_Rect a{0, 0, from.width, from.height}, b{0, 0, to.width, to.height};
      SDL_BlitScaled(ss->surface, &a, sd->surface, &b);
      benchmark::ClobberMemory();
    }
    Pixels(state, to);
  });
  WantPygame(op, 32, from, to, "scale");
}

// ---- smooth stretch ----

cGfxSurface* Prototype(int32_t depth) {
  // Starts as null, so a lookup that sets nothing hands null on to Create.
  cGfxSurface* p = nullptr;
  GetPrototype(&p, depth, ST_MEMORY, DK_NONE);
  return p;
}

void RegisterSmooth(const char* op, int32_t depth, Size from, Size to) {
  // ResampleSurface works on the implementation of a cGfxSurface, so this contender has its own
  // pair of surfaces. The peers below use BenchSurfaces of the same sizes with other random
  // pixels.
  auto src = std::make_shared<cGfxSurface>();
  auto dst = std::make_shared<cGfxSurface>();
  // If either surface cannot be created, the whole case is left out, peers included, since without
  // "ours" the summary would have nothing to compare.
  if (src->Create(from.width, from.height, Prototype(depth)) == nullptr ||
      dst->Create(to.width, to.height, Prototype(depth)) == nullptr)
    return;
  uint32_t seed = 11;
  for (int32_t y = 0; y < from.height; ++y)
    for (int32_t x = 0; x < from.width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // Dropping the low 8 bits leaves a 24-bit value made of the generator's better bits.
      src->SetPixelFast(x, y, seed >> 8);
    }
  benchmark::RegisterBenchmark(Name(op, depth, to, "ours").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      ResampleSurface(src->implementation, 0, 0, from.width, from.height, dst->implementation, to.width, to.height, 0,
                      0);
      benchmark::ClobberMemory();
    }
    Pixels(state, to);
  });
  auto psrc = std::make_shared<BenchSurface>(depth, from.width, from.height);
  auto pdst = std::make_shared<BenchSurface>(depth, to.width, to.height);
  FillRandom(*psrc, 12);
  auto ps = std::make_shared<PixmanImage>(PixmanFormat(depth), psrc);
  auto pd = std::make_shared<PixmanImage>(PixmanFormat(depth), pdst);
  SetScale(ps->image, from, to);
  pixman_image_set_filter(ps->image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  benchmark::RegisterBenchmark(Name(op, depth, to, "pixman").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      pixman_image_composite32(PIXMAN_OP_SRC, ps->image, nullptr, pd->image, 0, 0, 0, 0, 0, 0, to.width, to.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, to);
  });
  // SDL_SoftStretchLinear handles 32-bit surfaces only. The return also skips the pygame request,
  // so at 16 bits pixman is the only peer.
  if (depth != 32) return;
  auto ss = std::make_shared<SdlSurface>(psrc, SDL_PIXELFORMAT_XRGB8888);
  auto sd = std::make_shared<SdlSurface>(pdst, SDL_PIXELFORMAT_XRGB8888);
  benchmark::RegisterBenchmark(Name(op, depth, to, "sdl").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      SDL_Rect a{0, 0, from.width, from.height}, b{0, 0, to.width, to.height};
      SDL_SoftStretchLinear(ss->surface, &a, sd->surface, &b);
      benchmark::ClobberMemory();
    }
    Pixels(state, to);
  });
  WantPygame(op, depth, from, to, "smoothscale");
}

// ---- rotation by 30 degrees into the rotated bounding box ----

Size RotatedBox(Size s, pixel::Rotation r) {
  // Absolute values make the box independent of the signs of sine and cosine, and the casts round
  // down. With c = 0.866 and s = 0.5, 320x240 gives 277.1 + 120 = 397 wide and 160 + 207.8 = 367
  // high.
  return Size{static_cast<int32_t>(std::fabs(s.width * r.c) + std::fabs(s.height * r.s)),
              static_cast<int32_t>(std::fabs(s.width * r.s) + std::fabs(s.height * r.c))};
}

// Every contender is rated by the pixels of the rotated box, corners included. SDL takes no part
// in this comparison.
void RegisterRotate(bool smooth, Size from) {
  const char* op = smooth ? "rotate-smooth" : "rotate-nearest";
  const pixel::Rotation r = pixel::RotationFor(30.0f);
  const Size to = RotatedBox(from, r);
  auto src = std::make_shared<BenchSurface>(32, from.width, from.height);
  auto dst = std::make_shared<BenchSurface>(32, to.width, to.height);
  FillRandom(*src, 13);
  benchmark::RegisterBenchmark(Name(op, 32, to, "ours").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      // The choice is made once per whole image, so the branch adds nothing measurable to the
      // timing.
      if (smooth) pixel::RotateSmoothPixels(&dst->desc, &src->desc, r, 0, false);
      else pixel::RotateNearestPixels(&dst->desc, &src->desc, r, 0);
      benchmark::ClobberMemory();
    }
    Pixels(state, to);
  });
  auto ps = std::make_shared<PixmanImage>(PIXMAN_x8r8g8b8, src);
  auto pd = std::make_shared<PixmanImage>(PIXMAN_x8r8g8b8, dst);
  // Destination to source, centre onto centre, as ours maps.
  const double c = r.c, s = r.s;
  // The offsets are solved so that the middle of the box lands on the middle of the source. For
  // 320x240 in a 397x367 box, tx = 160 - 171.9 + 91.75 = 79.8 and ty = 120 - 99.25 - 158.9 =
  // -138.2; without them the picture would turn about its top left corner.
  const double tx = from.width * 0.5 - to.width * 0.5 * c + to.height * 0.5 * s;
  const double ty = from.height * 0.5 - to.width * 0.5 * s - to.height * 0.5 * c;
  pixman_transform_t t = {{{pixman_double_to_fixed(c), pixman_double_to_fixed(-s), pixman_double_to_fixed(tx)},
                           {pixman_double_to_fixed(s), pixman_double_to_fixed(c), pixman_double_to_fixed(ty)},
                           {0, 0, pixman_fixed_1}}};
  pixman_image_set_transform(ps->image, &t);
  // The repeat mode stays at pixman's default, none, so box corners that map outside the source
  // read as zero.
  pixman_image_set_filter(ps->image, smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
  benchmark::RegisterBenchmark(Name(op, 32, to, "pixman").c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      pixman_image_composite32(PIXMAN_OP_SRC, ps->image, nullptr, pd->image, 0, 0, 0, 0, 0, 0, to.width, to.height);
      benchmark::ClobberMemory();
    }
    Pixels(state, to);
  });
  WantPygame(op, 32, from, to, smooth ? "rotozoom" : "rotate");
}

// Runs during static initialisation, before main reads the command line, so the pygame script is
// started whatever filter is given there.
const bool kRegistered = [] {
  for (Size size : {Size{1920, 1080}, Size{320, 240}}) {
    RegisterAlpha(16, size);
    RegisterAlpha(32, size);
    // Both stretches end at size: for 1920x1080 the sources are 960x540 and 3840x2160.
    const Size half{size.width / 2, size.height / 2}, twice{size.width * 2, size.height * 2};
    RegisterStretch("stretch-up", half, size);
    RegisterStretch("stretch-down", twice, size);
    RegisterSmooth("smooth-up", 32, half, size);
    RegisterSmooth("smooth-down", 32, twice, size);
    RegisterSmooth("smooth-up", 16, half, size);
    RegisterSmooth("smooth-down", 16, twice, size);
    RegisterRotate(true, size);
    RegisterRotate(false, size);
  }
  // Has to come last, when every WantPygame call has been made; a case queued later would be
  // neither timed nor registered.
  RegisterPygame();
  return true;
}();

}  // namespace
}  // namespace korvo::bench
