/*
 * Stands in for a display with a configurable in-memory description and one stored pixel. The
 * configuration setters and CurrentScreen reach the same single object, so a new configuration
 * shows in the next query. One mutex guards both the configuration and the pixel, since either may
 * be touched from several threads.
 */
#include <mutex>

#include "korvos/platform/headless.h"
#include "platform/gdi/screen.h"

namespace korvo::platform {
namespace {

// A screen in memory. Its single stored pixel is enough for the start-up probe, which writes
// pixel (0, 0) and reads it back.
class HeadlessScreen final : public Screen {
 public:
  bool Open() override { return Config().present; }
  void Close() override {}
  int32_t BitsPerPixel() override { return Config().bitsPerPixel; }
  int32_t Planes() override { return Config().planes; }
  bool IsPaletteBased() override { return Config().paletteBased; }
  void GetPaletteEntries(int32_t first, int32_t count, PaletteEntry* out) override {
    // One copy serves the whole loop, so the entries come from a single configuration even if
    // another thread replaces it meanwhile.
    HeadlessScreenConfig c = Config();
    for (int32_t i = 0; i < count; ++i) {
      int32_t index = first + i;
      out[i] = (index >= 0 && index < 256) ? c.palette[index] : PaletteEntry{};
    }
  }
  int32_t DisplayModeBits() override { return Config().displayModeBits; }
  RGBColour GetPixel(int32_t x, int32_t y) override {
    std::lock_guard lock(mutex_);
    return (x == 0 && y == 0) ? pixel_ : 0;
  }
  void SetPixel(int32_t x, int32_t y, RGBColour colour) override {
    std::lock_guard lock(mutex_);
    if (x != 0 || y != 0) return;
    // Read directly, because Config() would lock the non-recursive mutex already held here.
    HeadlessScreenConfig& c = config_;
    // Keep what a screen of this depth keeps of the colour.
    if (c.bitsPerPixel * c.planes == 16) {
      // Red is the low byte. Colour 0x123456 is kept as 0x103450 with six green bits, or as
      // 0x103050 when pixelsAre15Bit leaves five.
      uint32_t r = colour & 0xF8, g = (colour >> 8) & (c.pixelsAre15Bit ? 0xF8 : 0xFC),
               b = (colour >> 16) & 0xF8;
      colour = r | (g << 8) | (b << 16);
    }
    pixel_ = colour & 0xFFFFFF;
  }

  HeadlessScreenConfig Config() {
    std::lock_guard lock(mutex_);
    return config_;
  }
  void SetConfig(const HeadlessScreenConfig& config) {
    std::lock_guard lock(mutex_);
    config_ = config;
  }

 private:
  std::mutex mutex_;
  HeadlessScreenConfig config_;
  RGBColour pixel_ = 0;
};

HeadlessScreen& Headless() {
  static HeadlessScreen screen;
  return screen;
}

}  // namespace

Screen& CurrentScreen() { return Headless(); }

void SetHeadlessScreen(const HeadlessScreenConfig& config) { Headless().SetConfig(config); }
HeadlessScreenConfig GetHeadlessScreen() { return Headless().Config(); }

}  // namespace korvo::platform
