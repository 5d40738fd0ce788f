#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Loads the shared library as a host does and returns what went wrong, empty when nothing did.
std::string LoadStartAndUnload() {
  void* module = dlopen(KORVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return std::string("dlopen: ") + dlerror();
  using CountFn = int32_t (*)();
  using VoidFn = void (*)();
  auto startCount = reinterpret_cast<CountFn>(dlsym(module, "_ZN5korvo10StartCountEv"));
  auto init = reinterpret_cast<VoidFn>(dlsym(module, "_ZN5korvo11LibraryInitEv"));
  auto exit = reinterpret_cast<VoidFn>(dlsym(module, "_ZN5korvo11LibraryExitEv"));
  if (startCount == nullptr || init == nullptr || exit == nullptr) return "start functions not exported";
  std::string problems;
  if (startCount() != 1) problems += "loading did not start the library for this thread; ";
  init();
  exit();
  if (startCount() != 1) problems += "a matched init/exit pair changed the start count; ";
  // The backend class and its table are exported for drivers; internals are not.
  if (dlsym(module, "_ZTVN5korvo22cSurfaceImplementationE") == nullptr) {
    problems += "backend table not exported; ";
  }
  if (dlsym(module, "_ZN5korvo10PrototypesEv") != nullptr) problems += "Prototypes exported; ";
  if (dlsym(module, "_ZN5korvo5StateEv") != nullptr) problems += "State exported; ";
  if (dlclose(module) != 0) problems += std::string("dlclose: ") + dlerror();
  return problems;
}

// The shared library as hosts load it: it starts itself for the loading thread, exports only
// its public interface, and unloads cleanly. It runs in a child process that ends with _exit:
// the leak checker's exit-time scan of a process that has unloaded a second instrumented copy
// of the library crashes now and then inside the checker itself, which says nothing about us.
TEST(SharedLibrary, LoadsStartedExportsOnlyTheInterfaceAndUnloads) {
  EXPECT_EXIT(
      {
        const std::string problems = LoadStartAndUnload();
        std::fprintf(stderr, "%s\n", problems.c_str());
        std::fflush(stderr);
        _exit(problems.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
