// Library start-up: process attach and detach, per-thread registration, the library-wide
// state and the prototype tables.
#include "korvos/surfaces/startup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "korvos/surfaces/memory.h"
#include "platform/gdi/screen.h"
#include "platform/system/cpu.h"
#include "platform/system/module.h"
#include "platform/system/threads.h"
#include "surfaces/library_state.h"
#include "surfaces/prototypes.h"
#include "surfaces/system_palettes.h"

namespace korvo {
namespace {

struct ThreadRecord {
  uint32_t threadId;
  int32_t count;
};

struct StartState {
  platform::RecursiveLock lock;
  std::vector<ThreadRecord> threads;
  int32_t startCount = 0;
  bool driverLoaded[2] = {false, false};
};

StartState& Start() {
  static StartState state;
  return state;
}

void ResetSystemPalettes(LibraryState& s) {
  s.systemPalette16 = LogPalette{};
  s.systemPalette16.version = kPaletteVersion;
  s.systemPalette16.count = 16;
  std::memcpy(s.systemPalette16.entries, kStandard16Entries, sizeof kStandard16Entries);
  s.systemPalette256.version = kPaletteVersion;
  s.systemPalette256.count = 256;
  std::memcpy(s.systemPalette256.entries, kDefaultPaletteEntries, sizeof s.systemPalette256.entries);
}

uint32_t ReadCpuFeatures() {
  const platform::ProcessorInfo cpu = platform::ReadProcessor();
  uint32_t features = 0;
  if (cpu.maxStandardFunction < 1) return 0;
  if (cpu.standardFeatures & (1u << 23)) {
    features |= CPU_MMX;
    if (cpu.standardFeatures & (1u << 25)) {
      features |= CPU_SSE;
      if (cpu.standardFeatures & (1u << 26)) features |= CPU_SSE2;
    }
  }
  return features;
}

template <class Backend>
void BuildPrototype(cGfxSurface& entry, int32_t bits) {
  auto* backend = new (std::nothrow) Backend();
  if (backend == nullptr) {
    cGfxSurface::SetImplementation(&entry, nullptr);
    return;
  }
  backend->SetFormat(bits);
  cGfxSurface::SetImplementation(&entry, backend);
}

void BuildPrototypes() {
  PrototypeTables& t = Prototypes();
  for (int c = 0; c < kDepthClassCount; ++c) BuildPrototype<cBufferSurface>(t.memory[c], kClassDepths[c]);
  BuildPrototype<cAlphaBufferSurface>(t.alpha, 8);
}

void DestroyPrototypes() {
  PrototypeTables& t = Prototypes();
  for (int c = 0; c < kDepthClassCount; ++c) {
    t.memory[c].ReleaseImplementation();
    t.dibSection[c].ReleaseImplementation();
    t.dibDc[c].ReleaseImplementation();
  }
  t.alpha.ReleaseImplementation();
  // Driver prototypes belong to their driver: forget them without deleting.
  for (auto& driver : t.driver)
    for (cGfxSurface& entry : driver) entry.implementation = ErrorSurface();
}

// Emulated loader notifications for threads other than the loading one.
struct ThreadExitHook {
  ~ThreadExitHook() { ThreadDetach(); }
};
thread_local bool t_attached = false;

// Process attach and detach.
struct ProcessNotifier {
  ProcessNotifier() {
    LibraryState& s = State();
    std::string path = platform::OwnModulePath();
    std::strncpy(s.moduleFileName, path.c_str(), 263);
    s.moduleFileName[263] = '\0';
    ErrorSurface();
    Prototypes();
    QueryScreenFormat();
    MarkLoadingThread();
    LibraryInit();
  }
  ~ProcessNotifier() {
    LibraryExit();
    FreeAllPaletteOwners();
  }
};
ProcessNotifier g_process;

}  // namespace

LibraryState& State() {
  static LibraryState* state = [] {
    static LibraryState s;
    ResetSystemPalettes(s);
    return &s;
  }();
  return *state;
}

std::mutex& SystemPaletteLock() {
  static std::mutex lock;
  return lock;
}

PrototypeTables& Prototypes() {
  static PrototypeTables tables;
  return tables;
}

void CaptureScreenPalette() {
  platform::Screen& screen = platform::CurrentScreen();
  if (!screen.IsPaletteBased()) return;
  LibraryState& s = State();
  const int32_t bits = screen.BitsPerPixel() * screen.Planes();
  std::lock_guard lock(SystemPaletteLock());
  if (bits == 4) {
    screen.GetPaletteEntries(0, 16, s.systemPalette16.entries);
    for (int i = 0; i < 16; ++i) s.systemPalette16.entries[i].flags = 0;
  } else if (bits == 8) {
    screen.GetPaletteEntries(0, 10, s.systemPalette256.entries);
    screen.GetPaletteEntries(246, 10, s.systemPalette256.entries + 246);
    for (int i = 0; i < 10; ++i) s.systemPalette256.entries[i].flags = s.systemPalette256.entries[246 + i].flags = 0;
  }
}

uint16_t QueryScreenFormat() {
  LibraryState& s = State();
  {
    std::lock_guard lock(SystemPaletteLock());
    ResetSystemPalettes(s);
  }
  s.screenFormat = DF_8BIT;
  platform::Screen& screen = platform::CurrentScreen();
  if (!screen.Open()) return s.screenFormat;
  int32_t bits = screen.BitsPerPixel() * screen.Planes();
  CaptureScreenPalette();
  uint16_t format = 0;
  if (bits == 16) {
    const int32_t modeBits = screen.DisplayModeBits();
    if (modeBits != 0) {
      format = modeBits == 15 ? DF_15BIT : DF_16BIT;
    } else {
      // Green 4 survives a 16-bit pixel but not a 15-bit one.
      const RGBColour saved = screen.GetPixel(0, 0);
      screen.SetPixel(0, 0, 0x000400);
      const RGBColour probe = screen.GetPixel(0, 0);
      screen.SetPixel(0, 0, saved);
      if (probe == 0) bits = 15;
    }
  }
  if (format == 0) {
    format = bits <= 4 ? DF_4BIT : bits <= 8 ? DF_8BIT : bits <= 15 ? DF_15BIT : bits == 16 ? DF_16BIT
             : bits <= 24 ? DF_24BIT : DF_32BIT;
  }
  s.screenFormat = format;
  screen.Close();
  return format;
}

void MarkLoadingThread() { t_attached = true; }

void EnsureThreadAttached() {
  if (t_attached) return;
  t_attached = true;
  static thread_local ThreadExitHook hook;
  (void)hook;
  ThreadAttach();
}

void LibraryInit() {
  EnsureThreadAttached();
  StartState& st = Start();
  std::lock_guard lock(st.lock);
  const uint32_t id = platform::CurrentThreadId();
  for (ThreadRecord& r : st.threads) {
    if (r.threadId == id) {
      ++r.count;
      return;
    }
  }
  try {
    st.threads.push_back({id, 1});
  } catch (...) {
    return;
  }
  LibraryState& s = State();
  s.platformIsNT = 1;
  s.cpuFeatures = ReadCpuFeatures();
  ThreadAttach();
  if (st.startCount++ == 0) BuildPrototypes();
}

void LibraryExit() {
  StartState& st = Start();
  {
    std::lock_guard lock(st.lock);
    const uint32_t id = platform::CurrentThreadId();
    auto it = std::find_if(st.threads.begin(), st.threads.end(), [id](const ThreadRecord& r) { return r.threadId == id; });
    if (it == st.threads.end()) return;
    if (it->count > 0) --it->count;
    if (it->count > 0) return;
    st.threads.erase(it);
    if (st.threads.empty()) std::vector<ThreadRecord>().swap(st.threads);
    if (--st.startCount == 0) DestroyPrototypes();
  }
  ThreadDetach();
}

void ThreadAttach() {
  LibraryState& s = State();
  {
    std::lock_guard lock(SystemPaletteLock());
    s.systemPalette16.version = s.systemPalette256.version = kPaletteVersion;
    s.systemPalette16.count = 16;
    s.systemPalette256.count = 256;
  }
  platform::Screen& screen = platform::CurrentScreen();
  if (screen.Open()) {
    CaptureScreenPalette();
    screen.Close();
  }
  AttachThreadPalettes();
}

void ThreadDetach() { DetachThreadPalettes(); }

int32_t StartCount() {
  StartState& st = Start();
  std::lock_guard lock(st.lock);
  return st.startCount;
}

uint16_t ScreenFormat() { return State().screenFormat; }
uint32_t CpuFeatures() { return State().cpuFeatures; }
int32_t PlatformIsNT() { return State().platformIsNT; }
const char* ModuleFileName() { return State().moduleFileName; }

bool LoadDisplayDriver(int32_t kind) {
  if (kind != DK_FIRST && kind != DK_SECOND) return false;
  StartState& st = Start();
  std::lock_guard lock(st.lock);
  return st.driverLoaded[kind - DK_FIRST];
}

void SetDriverPrototypes(int32_t kind, cSurfaceImplementation* const (&types)[4]) {
  if (kind != DK_FIRST && kind != DK_SECOND) return;
  StartState& st = Start();
  std::lock_guard lock(st.lock);
  bool any = false;
  for (int t = 0; t < 4; ++t) {
    Prototypes().driver[kind - DK_FIRST][t].implementation = types[t] != nullptr ? types[t] : ErrorSurface();
    any = any || types[t] != nullptr;
  }
  st.driverLoaded[kind - DK_FIRST] = any;
}

int32_t GetPrototype(cGfxSurface** out, int32_t depth, int32_t type, int32_t kind) {
  const int32_t c = DepthClassOf(depth);
  PrototypeTables& t = Prototypes();
  StartState& st = Start();
  std::lock_guard lock(st.lock);
  cGfxSurface* chosen;
  bool fromDriver = false;
  bool fellBack = false;
  auto gdiFallback = [&](int32_t ty) { return (ty == 2 || ty == 4) ? &t.dibDc[c] : &t.dibSection[c]; };
  if (type == ST_MEMORY) {
    chosen = &t.memory[c];
  } else if (type == ST_DEFAULT || type > ST_DRIVER7 || type < 0) {
    chosen = &t.dibSection[c];
  } else if (kind != DK_FIRST && kind != DK_SECOND) {
    chosen = type == ST_DIBDC ? &t.dibDc[c] : &t.dibSection[c];
  } else if (!LoadDisplayDriver(kind)) {
    chosen = gdiFallback(type);
  } else {
    chosen = &t.dibSection[c];
    if (type >= ST_DRIVER4) {
      cGfxSurface& driverEntry = t.driver[kind - DK_FIRST][type - ST_DRIVER4];
      if (driverEntry.IsValid()) {
        chosen = &driverEntry;
        fromDriver = true;
      }
    }
    if (chosen->GetDepth() == 0) {
      chosen = gdiFallback(type);
      fromDriver = false;
      fellBack = true;
    }
  }
  if (out != nullptr) *out = chosen;
  if (fellBack) return 0;
  const int32_t asked = (depth >= 9 && depth <= 15) ? 15 : depth;
  const int32_t compared = fromDriver ? chosen->GetDepth() : (c == DC_15 ? depth : kClassDepths[c]);
  return compared == asked ? 1 : 0;
}

}  // namespace korvo
