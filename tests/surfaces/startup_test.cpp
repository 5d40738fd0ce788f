#include <gtest/gtest.h>

#include <thread>

#include "korvos/platform/headless.h"
#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "platform/gdi/screen.h"
#include "surfaces/library_state.h"
#include "surfaces/prototypes.h"

namespace korvo {
namespace {

// Restores the default headless screen after a test that configures another one.
class ScreenTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::SetHeadlessScreen(platform::HeadlessScreenConfig{});
    QueryScreenFormat();
  }
};

TEST_F(ScreenTest, SixteenBitDecision) {
  const struct {
    int32_t modeBits;
    bool pixelsAre15;
    uint16_t expected;
  } cases[] = {
      {15, false, DF_15BIT},  // the display mode answers
      {16, true, DF_16BIT},   // the answer wins over the pixels
      {0, true, DF_15BIT},    // no answer: green 4 does not survive
      {0, false, DF_16BIT},   // no answer: green 4 survives
  };
  for (const auto& c : cases) {
    platform::HeadlessScreenConfig cfg;
    cfg.bitsPerPixel = 16;
    cfg.displayModeBits = c.modeBits;
    cfg.pixelsAre15Bit = c.pixelsAre15;
    platform::SetHeadlessScreen(cfg);
    EXPECT_EQ(QueryScreenFormat(), c.expected) << c.modeBits << " " << c.pixelsAre15;
    EXPECT_EQ(ScreenFormat(), c.expected);
  }
}

TEST_F(ScreenTest, ProbeRestoresTheScreenPixel) {
  platform::HeadlessScreenConfig cfg;
  cfg.bitsPerPixel = 16;
  platform::SetHeadlessScreen(cfg);
  platform::Screen& screen = platform::CurrentScreen();
  screen.SetPixel(0, 0, 0x00F8FCF8);
  QueryScreenFormat();
  EXPECT_EQ(screen.GetPixel(0, 0), 0x00F8FCF8u);
}

TEST_F(ScreenTest, FormatsByBitsAndPlanes) {
  const struct { int32_t bits, planes; bool present; uint16_t expected; } cases[] = {
      {8, 1, true, DF_8BIT},   {24, 1, true, DF_24BIT}, {32, 1, true, DF_32BIT},
      {1, 4, true, DF_4BIT},   {4, 1, true, DF_4BIT},   {32, 1, false, DF_8BIT},
  };
  for (const auto& c : cases) {
    platform::HeadlessScreenConfig cfg;
    cfg.bitsPerPixel = c.bits;
    cfg.planes = c.planes;
    cfg.present = c.present;
    platform::SetHeadlessScreen(cfg);
    EXPECT_EQ(QueryScreenFormat(), c.expected) << c.bits << "x" << c.planes;
  }
}

TEST_F(ScreenTest, PaletteScreensGiveTheirStaticColours) {
  platform::HeadlessScreenConfig cfg;
  cfg.bitsPerPixel = 8;
  cfg.paletteBased = true;
  for (int i = 0; i < 256; ++i) cfg.palette[i] = {uint8_t(i), 1, 2, 0x44};
  platform::SetHeadlessScreen(cfg);
  QueryScreenFormat();
  const LogPalette* p = SystemPalette256();
  // Entries 0-9 and 246-255 come from the screen with flags 0; the middle keeps the defaults.
  EXPECT_EQ(p->entries[3].red, 3);
  EXPECT_EQ(p->entries[3].flags, 0);
  EXPECT_EQ(p->entries[250].red, 250);
  EXPECT_EQ(p->entries[250].green, 1);
  EXPECT_EQ(p->entries[10].red, DefaultPaletteEntries()[10].red);
  EXPECT_EQ(p->entries[245].red, DefaultPaletteEntries()[245].red);

  cfg.bitsPerPixel = 4;
  for (int i = 0; i < 16; ++i) cfg.palette[i] = {uint8_t(16 * i), 9, 9, 0x44};
  platform::SetHeadlessScreen(cfg);
  EXPECT_EQ(QueryScreenFormat(), DF_4BIT);
  EXPECT_EQ(SystemPalette16()->entries[15].red, 240);
  EXPECT_EQ(SystemPalette16()->entries[15].flags, 0);

  // Without a palette screen the built-in colours come back.
  platform::SetHeadlessScreen(platform::HeadlessScreenConfig{});
  QueryScreenFormat();
  EXPECT_EQ(SystemPalette256()->entries[3].red, 128);
  EXPECT_EQ(SystemPalette16()->entries[15].red, 255);
}

TEST(Startup, ProcessorFeaturesNestAndReachSurfaces) {
  const uint32_t f = CpuFeatures();
  if (f & CPU_SSE) {
    EXPECT_TRUE(f & CPU_MMX);
  }
  if (f & CPU_SSE2) {
    EXPECT_TRUE(f & CPU_SSE);
  }
  // Every x86-64 processor has all three.
  EXPECT_EQ(f, CPU_MMX | CPU_SSE | CPU_SSE2);
  EXPECT_EQ(PlatformIsNT(), 1);
  cSurfaceImplementation* fresh = new cBufferSurface();
  EXPECT_EQ(static_cast<uint32_t>(fresh->flags), f);
  fresh->Delete();
  EXPECT_NE(std::string(ModuleFileName()), "");
}

TEST(Startup, CountsPerThreadAndAcrossThreads) {
  // Loading the library started it once for this thread.
  ASSERT_EQ(StartCount(), 1);
  cGfxSurface* proto = nullptr;
  LibraryInit();
  LibraryExit();
  EXPECT_EQ(StartCount(), 1);
  GetPrototype(&proto, 32, ST_MEMORY, DK_NONE);
  EXPECT_TRUE(proto->IsValid());

  std::atomic<int> phase{0};
  std::thread other([&] {
    LibraryInit();
    phase = 1;
    while (phase != 2) std::this_thread::yield();
    LibraryExit();
    phase = 3;
  });
  while (phase != 1) std::this_thread::yield();
  EXPECT_EQ(StartCount(), 2);
  // This thread stops; the other keeps the library started.
  LibraryExit();
  EXPECT_EQ(StartCount(), 1);
  EXPECT_TRUE(proto->IsValid());
  phase = 2;
  other.join();
  EXPECT_EQ(StartCount(), 0);
  EXPECT_FALSE(proto->IsValid());
  // An exit from a thread that is not registered changes nothing.
  LibraryExit();
  EXPECT_EQ(StartCount(), 0);

  LibraryInit();
  EXPECT_EQ(StartCount(), 1);
  EXPECT_TRUE(proto->IsValid());
  EXPECT_EQ(proto->GetDepth(), 32);
}

TEST(Prototypes, DepthChoiceAndResult) {
  PrototypeTables& t = Prototypes();
  const struct { int32_t depth; int cls; int32_t result; } cases[] = {
      {12, 1, 0}, {15, 1, 1}, {1, 0, 0}, {8, 0, 1}, {0, 0, 0},
      {16, 2, 1}, {20, 3, 0}, {24, 3, 1}, {32, 4, 1}, {31, 4, 0},
  };
  for (const auto& c : cases) {
    cGfxSurface* out = nullptr;
    EXPECT_EQ(GetPrototype(&out, c.depth, ST_MEMORY, DK_NONE), c.result) << c.depth;
    EXPECT_EQ(out, &t.memory[c.cls]) << c.depth;
  }
  const int32_t depths[] = {8, 15, 16, 24, 32};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(t.memory[c].GetDepth(), depths[c]);
  EXPECT_EQ(t.alpha.GetDepth(), 8);
  EXPECT_NE(t.memory[0].GetPalette(), nullptr);
}

TEST(Prototypes, TypeAndKindChoice) {
  PrototypeTables& t = Prototypes();
  const struct { int32_t type, kind; cGfxSurface* expected; } cases[] = {
      {ST_MEMORY, DK_FIRST, &t.memory[4]},      {ST_DEFAULT, DK_NONE, &t.dibSection[4]},
      {9, DK_NONE, &t.dibSection[4]},           {ST_DIBSECTION, DK_NONE, &t.dibSection[4]},
      {ST_DIBDC, DK_NONE, &t.dibDc[4]},         {ST_DRIVER4, DK_NONE, &t.dibSection[4]},
      {ST_DRIVER7, 3, &t.dibSection[4]},
      // Drivers that cannot be loaded: types 2 and 4 take the device-context table.
      {ST_DIBDC, DK_SECOND, &t.dibDc[4]},       {ST_DRIVER4, DK_FIRST, &t.dibDc[4]},
      {ST_DRIVER5, DK_FIRST, &t.dibSection[4]}, {ST_DIBSECTION, DK_SECOND, &t.dibSection[4]},
  };
  for (const auto& c : cases) {
    cGfxSurface* out = nullptr;
    GetPrototype(&out, 32, c.type, c.kind);
    EXPECT_EQ(out, c.expected) << c.type << "/" << c.kind;
  }
}

// A backend standing in for a driver's prototype.
class FakeDriverBackend final : public cSurfaceImplementation {
 public:
  explicit FakeDriverBackend(int32_t type, int32_t bits) : type_(type) { SetDepth(bits); }
  int32_t GetBackendType() override { return type_; }
  cSurfaceImplementation* CreateSimilar(int32_t w, int32_t h) override {
    ++created;
    auto* b = new FakeDriverBackend(type_, depth);
    b->width = w;
    b->height = h;
    return b;
  }
  cSurfaceImplementation* Destroy(int32_t f) override {
    BaseCleanup();
    if (f & 1) delete this;
    return this;
  }
  int created = 0;

 private:
  ~FakeDriverBackend() = default;
  int32_t type_;
};

class DriverTest : public ::testing::Test {
 protected:
  void TearDown() override {
    cSurfaceImplementation* const none[4] = {};
    SetDriverPrototypes(DK_FIRST, none);
    SetDriverPrototypes(DK_SECOND, none);
    for (auto* b : backends_) b->Delete();
  }
  FakeDriverBackend* Make(int32_t type, int32_t bits) {
    backends_.push_back(new FakeDriverBackend(type, bits));
    return backends_.back();
  }
  std::vector<FakeDriverBackend*> backends_;
};

TEST_F(DriverTest, LoadedDriverChoice) {
  PrototypeTables& t = Prototypes();
  FakeDriverBackend* type4 = Make(13, 32);
  FakeDriverBackend* type6 = Make(15, 0);  // a driver prototype without a depth
  cSurfaceImplementation* const second[4] = {type4, nullptr, type6, nullptr};
  SetDriverPrototypes(DK_SECOND, second);

  cGfxSurface* out = nullptr;
  EXPECT_EQ(GetPrototype(&out, 32, ST_DRIVER4, DK_SECOND), 1);
  EXPECT_EQ(out, &t.driver[1][0]);
  EXPECT_EQ(GetPrototype(&out, 16, ST_DRIVER4, DK_SECOND), 0);  // the driver's depth is compared
  EXPECT_EQ(out, &t.driver[1][0]);
  EXPECT_EQ(out->GetDriverKind(), DK_SECOND);
  EXPECT_EQ(out->GetSurfaceType(), ST_DRIVER4);

  // Type 2 with a loaded driver asks for the DIB section; with none it would take the DC table.
  // The DIB-section table has no backend in this build, so its depth of 0 makes it fall back.
  EXPECT_EQ(GetPrototype(&out, 32, ST_DIBDC, DK_SECOND), 0);
  EXPECT_EQ(out, &t.dibDc[4]);
  // A type the driver has no prototype for, and one whose prototype reports depth 0.
  EXPECT_EQ(GetPrototype(&out, 32, ST_DRIVER5, DK_SECOND), 0);
  EXPECT_EQ(out, &t.dibSection[4]);
  EXPECT_EQ(GetPrototype(&out, 32, ST_DRIVER6, DK_SECOND), 0);
  EXPECT_EQ(out, &t.dibSection[4]);
}

TEST_F(DriverTest, SmallSurfacesAvoidDriverTypeFour) {
  PrototypeTables& t = Prototypes();
  FakeDriverBackend* type4 = Make(9, 32);
  cSurfaceImplementation* const first[4] = {type4, nullptr, nullptr, nullptr};
  SetDriverPrototypes(DK_FIRST, first);
  cGfxSurface* proto = &t.driver[0][0];

  cGfxSurface s;
  // 8 x 8 goes to the DIB-section table (empty in this build: the creation fails cleanly).
  EXPECT_EQ(s.Create(8, 8, proto), nullptr);
  EXPECT_EQ(type4->created, 0);
  EXPECT_EQ(s.GetLastError(), KS_OUT_OF_MEMORY);
  EXPECT_FALSE(s.IsValid());
  // 9 x 8 is made by the driver.
  EXPECT_NE(s.Create(9, 8, proto), nullptr);
  EXPECT_EQ(type4->created, 1);
  EXPECT_EQ(s.GetLastError(), 0);
  EXPECT_EQ(s.GetWidth(), 9);
  EXPECT_EQ(s.GetSurfaceType(), ST_DRIVER4);
}

}  // namespace
}  // namespace korvo
