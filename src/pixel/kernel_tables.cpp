// The kernel tables handed to surfaces, and the choice of path behind them.

#include "korvos/pixel/kernels.h"
#include "pixel/direct.h"
#include "pixel/kernel_sets.h"
#include "pixel/run_block.h"
#include "platform/system/cpu.h"

namespace korvo {
namespace pixel {
namespace {

// A complete set of function pointers for one path. It holds no other state, so assigning one
// PathSet to another is enough to start a path from the kernels of another.
struct PathSet {
  PixelKernelTable tables[5];
  DirectRoutines direct[4];
};

struct KernelState {
  PathSet reference{}, baseline{}, wide{};
  bool wideAvailable = false;
  KernelPath startup = KernelPath::Baseline;
  KernelPath active = KernelPath::Baseline;
  // What GetKernelTable hands out: the tables stay at these addresses for the whole
  // process; only their contents change when a test selects another path.
  PixelKernelTable live[5];
  DirectRoutines liveDirect[4];
};

// Fills the one set built from nothing. The reference and wide sets begin as copies of it, so a
// slot they don't replace still holds a working kernel.
void BuildBaseline(PathSet& p) {
  InstallPixelAccess(p.tables);
  InstallBlend(p.tables);
  InstallInk(p.tables, KernelPath::Baseline);
  InstallRunEncoders(p.tables, false);
  InstallBaseline(p.tables, p.direct);
  InstallConvert(p.tables);
}

// Gives null for the wide path when the processor lacks AVX2, and for a value outside the enum.
// SelectKernelPath, PathTables and PathDirect all test for that null.
const PathSet* SetOf(const KernelState& s, KernelPath path) {
  switch (path) {
    case KernelPath::Reference: return &s.reference;
    case KernelPath::Baseline: return &s.baseline;
    case KernelPath::Wide: return s.wideAvailable ? &s.wide : nullptr;
  }
  return nullptr;
}

// Needs a path for which SetOf is not null, since the result is used unchecked. It copies the
// contents into the live arrays instead of switching a pointer, so table addresses already handed
// out follow the change.
void Activate(KernelState& s, KernelPath path) {
  const PathSet* p = SetOf(s, path);
  for (int i = 0; i < 5; ++i) s.live[i] = p->tables[i];
  for (int i = 0; i < 4; ++i) s.liveDirect[i] = p->direct[i];
  s.active = path;
}

KernelState& State() {
  // The first call builds everything, and the language lets just one thread do so while others
  // wait. Nothing run inside the lambda may call State() again, because the static is still being
  // initialised.
  static KernelState* state = [] {
    static KernelState s;
    BuildBaseline(s.baseline);
    // The copy must come before InstallReference, which leaves WritePixel and ReadPixel alone and
    // relies on the copied ones.
    s.reference = s.baseline;
    InstallReference(s.reference.tables, s.reference.direct);
    InstallInk(s.reference.tables, KernelPath::Reference);
    InstallRunEncoders(s.reference.tables, true);
    s.wideAvailable = platform::ReadProcessor().avx2;
    if (s.wideAvailable) {
      s.wide = s.baseline;
      InstallWide(s.wide.tables, s.wide.direct);
      InstallInk(s.wide.tables, KernelPath::Wide);
      s.startup = KernelPath::Wide;
    }
    Activate(s, s.startup);
    return &s;
  }();
  return *state;
}

const DirectRoutines* DirectFor(const SurfaceDesc* d) {
  const int32_t bytes = d->bytesPerPixel;
  // The set index is the pixel size minus one, so 3 bytes uses liveDirect[2]. Any other size gives
  // null, and the callers below then do nothing or return a fixed answer.
  if (bytes < 1 || bytes > 4) return nullptr;
  return &State().liveDirect[bytes - 1];
}

}  // namespace

const PixelKernelTable* PathTables(KernelPath path) {
  const PathSet* p = SetOf(State(), path);
  return p != nullptr ? p->tables : nullptr;
}

const DirectRoutines* PathDirect(KernelPath path) {
  const PathSet* p = SetOf(State(), path);
  return p != nullptr ? p->direct : nullptr;
}

bool WidePathAvailable() { return State().wideAvailable; }

bool SelectKernelPath(KernelPath path) {
  KernelState& s = State();
  // Testing first keeps a refused request from reaching Activate, so the active path stays as it
  // was.
  if (SetOf(s, path) == nullptr) return false;
  Activate(s, path);
  return true;
}

// The result can be ignored: the reference set always exists, and startup is Wide only when that
// set was built.
void UseReferenceKernels(bool on) { SelectKernelPath(on ? KernelPath::Reference : State().startup); }

KernelPath ActiveKernelPath() { return State().active; }

}  // namespace pixel

// A class outside 0..4 gets the nearest table rather than an invalid pointer.
const PixelKernelTable* GetKernelTable(int32_t depthClass) {
  if (depthClass < 0 || depthClass > 4) depthClass = depthClass < 0 ? 0 : 4;
  return &pixel::State().live[depthClass];
}

void FlipRows(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t width, int32_t height,
              int32_t rowBytes) {
  if (const pixel::DirectRoutines* r = pixel::DirectFor(d)) r->FlipRows(d, x, y, pitch, width, height, rowBytes);
}

void MoveBlock(const SurfaceDesc* d, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width,
               int32_t height) {
  if (const pixel::DirectRoutines* r = pixel::DirectFor(d)) r->MoveBlock(d, dx, dy, sx, sy, width, height);
}

int32_t AllPixelsTransparent(const SurfaceDesc* d) {
  const pixel::DirectRoutines* r = pixel::DirectFor(d);
  // An unsupported pixel size answers 1 here and in NoPixelTransparent, the same answer the
  // reference scans give for a surface with no pixels.
  return r != nullptr ? r->AllPixelsTransparent(d) : 1;
}

int32_t NoPixelTransparent(const SurfaceDesc* d) {
  const pixel::DirectRoutines* r = pixel::DirectFor(d);
  return r != nullptr ? r->NoPixelTransparent(d) : 1;
}

int32_t OpaqueBounds(const SurfaceDesc* d, Rect* bounds) {
  const pixel::DirectRoutines* r = pixel::DirectFor(d);
  return r != nullptr ? r->OpaqueBounds(d, bounds) : 0;
}

}  // namespace korvo
