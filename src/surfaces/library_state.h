#pragma once
// Process-wide state of the surface subsystem.
#include <cstdint>
#include <mutex>

#include "korvos/surfaces/palette.h"
#include "korvos/surfaces/surface.h"

namespace korvo {

struct LibraryState {
  uint16_t screenFormat = DF_8BIT;
  uint32_t cpuFeatures = 0;
  int32_t platformIsNT = 0;
  char moduleFileName[264] = {};
  bool screenIsPaletted = false;
  int32_t screenBits = 0;
  LogPalette systemPalette16{};
  LogPalette systemPalette256{};
};

LibraryState& State();
// Guards the system palettes while a thread captures the screen's colours.
std::mutex& SystemPaletteLock();

// Copies the screen's hardware colours into the system palettes when the screen is
// palette-based (16 entries on a 16-colour screen; entries 0-9 and 246-255 on a 256-colour
// one). The screen must be open.
void CaptureScreenPalette();

// The calling thread's palette list, created and destroyed with ThreadAttach/ThreadDetach.
void AttachThreadPalettes();
void DetachThreadPalettes();
// Process detach: every thread's palette list goes.
void FreeAllPaletteOwners();
// The palette of alpha-plane views: entry i is (i, i, i), with a colour cache. Made on first
// use by a thread that owns a palette list and kept for the life of the process (the
// library keeps one reference); null when it cannot be made.
SharedPalette* GreyPalette();

// Whether the calling thread owns a palette list.
bool ThreadOwnsPalettes();

// Emulates the loader's thread-attach notification: the first call on a thread that needs
// the library's per-thread state attaches it, and its exit detaches it.
void EnsureThreadAttached();
// Marks the calling thread as the one the library was loaded on; the loader gives it no
// separate thread notifications.
void MarkLoadingThread();

}  // namespace korvo
