#pragma once
// An application record with a bank for the bank tests: its display format, an application
// palette for 8-bit formats, and every table freed at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "korvos/files/bank.h"
#include "korvos/surfaces/startup.h"

namespace korvo::test {

class TestApp {
 public:
  explicit TestApp(int32_t format) {
    cGfxSurface* prototype = nullptr;
    GetPrototype(&prototype, 8, ST_MEMORY, DK_NONE);  // attaches the thread's palettes
    app.displayMode = static_cast<uint16_t>(format);
    LogPalette lp{};
    lp.version = kPaletteVersion;
    lp.count = 256;
    for (int i = 1; i < 256; ++i)
      lp.entries[i] = PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                   static_cast<uint8_t>((i * 7) & 0xFF), 0};
    app.palette = PaletteCreate(&lp);
    app.darkestIndex = 1;
  }
  ~TestApp() {
    BankFreeTable(&app, BANK_IMAGES);
    for (int32_t t = 1; t < kBankTables; ++t) BankFreeTable(&app, t);
    PaletteRelease(app.palette);
  }
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  AppContext app{};
  AppContext* operator->() { return &app; }
  AppContext* get() { return &app; }

  ImageEntry* Image(int32_t id) { return reinterpret_cast<ImageEntry*>(BankGetEntry(&app, BANK_IMAGES, id)); }
  std::vector<uint8_t> Data(int32_t id) {
    ImageEntry* e = Image(id);
    return e == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(e->Data(), e->Data() + e->entry.dataSize);
  }
  // Every entry of every table as bytes, to show that a refused call changed nothing.
  std::vector<std::vector<uint8_t>> Snapshot() {
    std::vector<std::vector<uint8_t>> all;
    for (int32_t t = 0; t < kBankTables; ++t) {
      all.push_back({static_cast<uint8_t>(BankGetCount(&app, t))});
      for (int32_t id = 1; id <= BankGetCount(&app, t); ++id) {
        const BankEntryHeader* e = BankGetEntry(&app, t, id);
        const auto* b = reinterpret_cast<const uint8_t*>(e);
        all.push_back(e == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(b, b + e->headerSize + e->dataSize));
      }
    }
    return all;
  }
};

}  // namespace korvo::test
