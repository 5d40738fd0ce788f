#pragma once
// How the kernel tables are assembled. Three implementations of every kernel exist side by
// side: the scalar references (written straight from the pixel rules), the baseline (SSE2)
// and the wide path (AVX2, used only where it measures faster). GetKernelTable() hands out
// five tables whose contents are the baseline or wide kernels, chosen once from the processor;
// tests can point them at another path and compare results byte for byte.
#include <cstdint>

#include "korvos/pixel/kernels.h"
#include "korvos/surfaces/backend_fields.h"
#include "korvos/types.h"

namespace korvo::pixel {

enum class KernelPath { Reference, Baseline, Wide };

using FlipRowsFn = void (*)(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t width,
                            int32_t height, int32_t rowBytes);
using MoveBlockFn = void (*)(const SurfaceDesc* d, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                             int32_t width, int32_t height);
using ScanFn = int32_t (*)(const SurfaceDesc* d);
using OpaqueBoundsFn = int32_t (*)(const SurfaceDesc* d, Rect* bounds);

// The direct routines of one bytes-per-pixel size.
struct DirectRoutines {
  FlipRowsFn FlipRows;
  MoveBlockFn MoveBlock;
  ScanFn AllPixelsTransparent;
  ScanFn NoPixelTransparent;
  OpaqueBoundsFn OpaqueBounds;
};

// The five tables (by depth class) and four direct sets (by bytes per pixel - 1) of a path;
// null for the wide path on a processor without AVX2.
const PixelKernelTable* PathTables(KernelPath path);
const DirectRoutines* PathDirect(KernelPath path);
bool WidePathAvailable();

// Test-only: points every table handed out by GetKernelTable, and the direct routines, at
// the kernels of a path (false, changing nothing, when the path is unavailable). Not
// thread-safe: call it while no kernel runs.
bool SelectKernelPath(KernelPath path);
// Test-only: true selects the references, false the path chosen at start-up.
void UseReferenceKernels(bool on);
KernelPath ActiveKernelPath();

// Builders, one per kernel family (each file fills its own slots).
void InstallPixelAccess(PixelKernelTable* tables);
void InstallBlend(PixelKernelTable* tables);
// The ink blits (slots 4 and 6) of a path; the wide path is installed only with AVX2.
void InstallInk(PixelKernelTable* tables, KernelPath path);
// Fills, copies, colour replacement, mirroring and the direct routines (SSE2).
void InstallBaseline(PixelKernelTable* tables, DirectRoutines* sets);
void InstallConvert(PixelKernelTable* tables);
// Overwrites every optimized slot and direct routine with its reference.
void InstallReference(PixelKernelTable* tables, DirectRoutines* sets);
// AVX2 replacements for the slots where they are faster; called only when AVX2 is usable.
void InstallWide(PixelKernelTable* tables, DirectRoutines* sets);

}  // namespace korvo::pixel
