/*
 * Builds an application around a generated palette and drives a bank image through its pixel
 * readers. Construction must come first, since adding and reading entries both go through the
 * application record. The destructor empties the tables while the palette still exists, and
 * releases the palette last.
 */
#pragma once
// The application of the bank fuzz targets: its display format chosen by the input, its bank
// emptied after every input.
#include <cstdint>

#include "korvos/files/bank.h"
#include "korvos/surfaces/startup.h"

namespace korvo::fuzz {

constexpr int32_t kFormats[5] = {DF_8BIT, DF_15BIT, DF_16BIT, DF_24BIT, DF_32BIT};

struct FuzzApp {
  explicit FuzzApp(uint8_t choice) {
    cGfxSurface* prototype = nullptr;
    GetPrototype(&prototype, 8, ST_MEMORY, DK_NONE);
    app.displayMode = static_cast<uint16_t>(kFormats[choice % 5]);
    LogPalette lp{};
    lp.version = kPaletteVersion;
    lp.count = 256;
    // Entry 0 stays black from the zero initialisation. The products wrap to a byte: entry 100
    // gets 100, 44 (300 - 256) and 155.
    for (int i = 1; i < 256; ++i)
      lp.entries[i] = PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(~i), 0};
    app.palette = PaletteCreate(&lp);
    app.darkestIndex = 1;
  }
  ~FuzzApp() {
    BankFreeTable(&app, BANK_IMAGES);
    for (int32_t t = 1; t < kBankTables; ++t) BankFreeTable(&app, t);
    PaletteRelease(app.palette);
  }
  AppContext app{};
};

// Uses an image in every way that reads its pixels.
inline void Exercise(AppContext* app, int32_t id) {
  ImageInfo info;
  GetImageInfo(app, id, &info);
  GetTransformedImageInfo(app, id, 33.0f, 1.5f, 0.5f, &info);
  IsImageTransparent(app, id);
  for (int32_t packing : {0, 1, 2, 4}) {
    // The null call only yields the size; sizes above 16 MiB are skipped to bound memory, and the
    // extra byte keeps the allocation non-empty when the size is 0.
    const size_t n = ExportImage(app, id, packing, nullptr);
    if (n > (size_t{1} << 24)) continue;
    uint8_t* out = new uint8_t[n + 1];
    ExportImage(app, id, packing, out);
    delete[] out;
  }
  for (int32_t mode : {0, 1}) {
    cGfxSurface view;
    if (!GetImageSurface(app, id, &view, mode)) continue;
    cGfxSurface target;
    cGfxSurface* prototype = nullptr;
    GetPrototype(&prototype, view.GetDepth(), ST_MEMORY, DK_NONE);
    if (target.Create(view.GetWidth(), view.GetHeight(), prototype) != nullptr) {
      view.Blit(&target, 0, 0, 0, 0, view.GetWidth(), view.GetHeight(), 1, 0, 0, 0);
      // Starts left of the target and at (1, 1) in the source with the full size, so the rectangle
      // overruns both surfaces and clipping has to cut it.
      view.Blit(&target, -3, 2, 1, 1, view.GetWidth(), view.GetHeight(), 0, 0, 0, 0);
    }
    RGBColour c;
    view.GetPixel(view.GetWidth() - 1, view.GetHeight() - 1, &c);
    ReleaseImageSurface(&view);
  }
  const int32_t dibSize = GetImageDIB(app, id, 0, nullptr);
  if (dibSize > 0 && dibSize < (1 << 24)) {
    uint8_t* dib = new uint8_t[static_cast<size_t>(dibSize)];
    GetImageDIB(app, id, 0, reinterpret_cast<BitmapInfoHeader*>(dib));
    delete[] dib;
  }
}

}  // namespace korvo::fuzz
