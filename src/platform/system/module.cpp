/*
 * Loads shared objects and looks up symbols and numbered strings in them. A handle points to a
 * small record holding the dlopen handle and the string table found at load time. The library's
 * own module is a static record without a dlopen handle, so its strings come from a separately set
 * table and freeing it is refused. The string functions all go through one lookup and differ in
 * how they copy the text out.
 */
#include "platform/system/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <new>

#include "platform/system/codepage.h"

namespace korvo {

struct PlatformModule {
  void* library;                       // dlopen handle; null for the library's own module
  const StringResourceTable* strings;  // resolved once at load
};

namespace platform {
namespace {

std::atomic<const StringResourceTable*> g_ownStrings{nullptr};
PlatformModule g_ownModule{nullptr, nullptr};

ModuleHandle Load(const char* path) {
  if (path == nullptr || path[0] != '/') return nullptr;
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  // The record is allocated before dlopen, so running out of memory cannot leave a loaded library
  // that nobody can close.
  auto* module = new (std::nothrow) PlatformModule{nullptr, nullptr};
  if (module == nullptr) return nullptr;
  module->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module->library == nullptr) {
    delete module;
    return nullptr;
  }
  // A null result is accepted: a module without a string table still loads, and FindString then
  // finds nothing in it.
  module->strings = static_cast<const StringResourceTable*>(dlsym(module->library, "KorvoStringResources"));
  return module;
}

}  // namespace

std::string OwnModulePath() {
  Dl_info info{};
  // The address of this very function leads the loader to the object that contains it. The name it
  // reports may be relative, hence realpath, with the raw name as the fallback.
  if (dladdr(reinterpret_cast<void*>(&OwnModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) != nullptr) return resolved;
  return info.dli_fname;
}

ModuleHandle LoadModuleA(const char* path) { return Load(path); }

ModuleHandle LoadModuleW(const char16_t* path) {
  if (path == nullptr) return nullptr;
  return Load(WideToUtf8(path).c_str());
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
  // The own module has a null library, which dlsym could take as a request to search the global
  // scope, so it is turned away here.
  if (module == nullptr || name == nullptr || module->library == nullptr) return nullptr;
  return dlsym(module->library, name);
}

int32_t FreeModule(ModuleHandle module) {
  if (module == nullptr || module == &g_ownModule) return 0;
  // Texts returned by FindString lie inside the library and must not be used once it is unloaded.
  int32_t ok = dlclose(module->library) == 0 ? 1 : 0;
  delete module;
  return ok;
}

ModuleHandle OwnModule() { return &g_ownModule; }

void SetOwnStrings(const StringResourceTable* table) { g_ownStrings.store(table); }

const char16_t* FindString(ModuleHandle module, uint32_t id) {
  if (module == nullptr) return nullptr;
  const StringResourceTable* table = module == &g_ownModule ? g_ownStrings.load() : module->strings;
  if (table == nullptr || table->entries == nullptr) return nullptr;
  for (uint32_t i = 0; i < table->count; ++i) {
    if (table->entries[i].id == id) return table->entries[i].text;
  }
  return nullptr;
}

int32_t LoadStringW(ModuleHandle module, uint32_t id, char16_t* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return 0;
  const char16_t* text = FindString(module, id);
  if (text == nullptr) {
    buffer[0] = 0;
    return 0;
  }
  size_t n = WideLength(text);
  // With size 4 and a text of 6 units, n becomes 3: three units are copied, the terminator goes to
  // index 3 and 3 is returned.
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  memcpy(buffer, text, n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

int32_t LoadStringA(ModuleHandle module, uint32_t id, char* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return 0;
  memset(buffer, 0, static_cast<size_t>(size));
  const char16_t* text = FindString(module, id);
  if (text == nullptr) return 0;
  // The conversion writes whole characters only, so a cut string stays valid; resource texts
  // hold no zero characters, so the length is where the written bytes end.
  WideToBytes(kCodePageAnsi, text, WideLength(text), buffer, static_cast<size_t>(size - 1));
  return static_cast<int32_t>(strlen(buffer));
}

}  // namespace platform
}  // namespace korvo
