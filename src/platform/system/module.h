#pragma once
// Dynamic modules: loaded with dlopen from an absolute path to a regular file (RTLD_NOW |
// RTLD_LOCAL, never through the loader's search path), and their string tables.
#include <cstdint>
#include <string>

#include "korvos/files/unicode.h"

namespace korvo::platform {

// The full path of the shared object (or program) that holds this library's code.
std::string OwnModulePath();

// The ANSI form takes the bytes of the path; the wide form converts through UTF-8.
ModuleHandle LoadModuleA(const char* path);
ModuleHandle LoadModuleW(const char16_t* path);
void* ModuleSymbol(ModuleHandle module, const char* name);
int32_t FreeModule(ModuleHandle module);
// The library's own module; its string table is the one given to SetOwnStrings.
ModuleHandle OwnModule();
void SetOwnStrings(const StringResourceTable* table);

// The text of string `id`, or null. A loaded module's table is its exported
// `KorvoStringResources`; the table's bounds are checked, not its strings.
const char16_t* FindString(ModuleHandle module, uint32_t id);
// Copies the string into buffer (size units, terminator included) and returns the units
// copied; 0 when absent or size < 1. The ANSI form converts to the system's ANSI code page
// and cuts at a whole character.
int32_t LoadStringW(ModuleHandle module, uint32_t id, char16_t* buffer, int32_t size);
int32_t LoadStringA(ModuleHandle module, uint32_t id, char* buffer, int32_t size);

}  // namespace korvo::platform
