#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The shared library as hosts load it: it starts itself for the loading thread, exports only
// its public interface, and unloads cleanly.
TEST(SharedLibrary, LoadsStartedExportsOnlyTheInterfaceAndUnloads) {
  void* module = dlopen(KORVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using CountFn = int32_t (*)();
  using VoidFn = void (*)();
  auto startCount = reinterpret_cast<CountFn>(dlsym(module, "_ZN5korvo10StartCountEv"));
  auto init = reinterpret_cast<VoidFn>(dlsym(module, "_ZN5korvo11LibraryInitEv"));
  auto exit = reinterpret_cast<VoidFn>(dlsym(module, "_ZN5korvo11LibraryExitEv"));
  ASSERT_NE(startCount, nullptr);
  ASSERT_NE(init, nullptr);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(startCount(), 1);
  init();
  exit();
  EXPECT_EQ(startCount(), 1);
  // The backend class and its table are exported for drivers; internals are not.
  EXPECT_NE(dlsym(module, "_ZTVN5korvo22cSurfaceImplementationE"), nullptr);
  EXPECT_EQ(dlsym(module, "_ZN5korvo10PrototypesEv"), nullptr);
  EXPECT_EQ(dlsym(module, "_ZN5korvo5StateEv"), nullptr);
  EXPECT_EQ(dlclose(module), 0);
}

}  // namespace
