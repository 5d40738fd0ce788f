#pragma once
// Library start-up per thread, the library-wide state and the prototype surfaces from which
// every new surface is cloned.
#include <cstdint>

#include "korvos/surfaces/format.h"
#include "korvos/surfaces/surface.h"

namespace korvo {

// CpuFeatures bits; SSE is only set together with MMX, SSE2 only together with SSE.
constexpr uint32_t CPU_MMX = 0x1;
constexpr uint32_t CPU_SSE = 0x2;
constexpr uint32_t CPU_SSE2 = 0x4;

// Registers the calling thread (counted); the first registration builds the prototypes.
KORVO_API void LibraryInit();
// Unregisters the calling thread once its count falls to 0; the last one destroys the
// prototypes.
KORVO_API void LibraryExit();
// Gives the calling thread its palette list and default palette (counted).
KORVO_API void ThreadAttach();
KORVO_API void ThreadDetach();

// Chooses the prototype for a depth, surface type and driver kind. The out pointer always
// receives a usable prototype; the result is 1 when the depth asked for is exactly the
// prototype's depth (any of 9..15 counts as 15), else 0.
KORVO_API int32_t GetPrototype(cGfxSurface** prototype, int32_t depth, int32_t type, int32_t kind);

KORVO_API uint16_t ScreenFormat();
KORVO_API uint32_t CpuFeatures();
KORVO_API int32_t PlatformIsNT();
// The library module's full file name (at most 263 characters) and its folder.
KORVO_API const char* ModuleFileName();

// Finds the screen's display format and captures the system palette from the platform's
// screen again; process start-up does this once. Returns the new ScreenFormat.
KORVO_API uint16_t QueryScreenFormat();

// The number of threads registered through LibraryInit.
KORVO_API int32_t StartCount();

}  // namespace korvo
