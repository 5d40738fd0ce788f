#pragma once
// The Unicode compatibility layer: the library code page, the switch between the platform's
// wide (UTF-16) and ANSI (byte) system functions, and the string conversions that every ANSI
// entry point of the library uses before it calls its Unicode twin.
//
// Until DetectUnicode is called, the wrapped system calls below take the ANSI path: names are
// converted to bytes with the library code page and handed to the ANSI function, and results
// come back through the system's ANSI code page. On this platform the system's ANSI code page
// is UTF-8 and ANSI file names are the bytes the file system stores.
#include <cstdint>

#include "korvos/export.h"

namespace korvo {

// Code page argument meaning "the library code page".
constexpr uint32_t CP_LIBRARY = 0xFFFFFFFFu;
// The system's ANSI code page (UTF-8 here).
constexpr uint32_t CP_ANSI = 0;

struct PlatformModule;
struct PlatformSearch;
using ModuleHandle = PlatformModule*;
using SearchHandle = PlatformSearch*;  // null when a search finds nothing

// 100-nanosecond intervals since 1601-01-01 UTC, split into two words.
struct FileTime {
  uint32_t low;
  uint32_t high;
};

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// What a directory search reports for each match. Names are zero-terminated and at most 259
// characters long; the short name is always empty on this platform.
struct FindDataW {
  uint32_t attributes;
  FileTime creationTime;
  FileTime lastAccessTime;
  FileTime lastWriteTime;
  uint32_t sizeHigh;
  uint32_t sizeLow;
  uint32_t reserved0;
  uint32_t reserved1;
  char16_t fileName[260];
  char16_t alternateFileName[14];
};
struct FindDataA {
  uint32_t attributes;
  FileTime creationTime;
  FileTime lastAccessTime;
  FileTime lastWriteTime;
  uint32_t sizeHigh;
  uint32_t sizeLow;
  uint32_t reserved0;
  uint32_t reserved1;
  char fileName[260];
  char alternateFileName[14];
};
static_assert(sizeof(FindDataW) == 592);
static_assert(sizeof(FindDataA) == 320);

// Font description records, byte for byte as stored in bank entries (60 and 92 bytes).
struct LogFontA {
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
  char faceName[32];
};
struct LogFontW {
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
  char16_t faceName[32];
};
static_assert(sizeof(LogFontA) == 60);
static_assert(sizeof(LogFontW) == 92);

// A string table entry of a module (see LoadStringU).
struct StringResource {
  uint32_t id;
  const char16_t* text;
};
struct StringResourceTable {
  uint32_t count;
  const StringResource* entries;
};

// 1 when the platform's wide system functions are usable (always, here), stored as the
// library's switch to them.
KORVO_API int32_t DetectUnicode();
KORVO_API uint32_t GetCodePage();
// Returns the previous library code page.
KORVO_API uint32_t SetCodePage(uint32_t codePage);

// New zero-terminated copies in the code page (CP_LIBRARY: the library code page); null for a
// null string, a failed allocation or a code page the platform cannot convert. Free them
// with FreeText.
KORVO_API char* WideToAnsi(const char16_t* text, uint32_t codePage);
KORVO_API char16_t* AnsiToWide(const char* text, uint32_t codePage);
KORVO_API void FreeText(void* text);

// Loads a module by absolute path (a regular file); null on failure.
KORVO_API ModuleHandle LoadLibraryU(const char16_t* fileName);
// The library's own module, whose string table the library registers.
KORVO_API ModuleHandle OwnModuleHandle();
// Resolves an exported symbol of a module loaded with LoadLibraryU; null when absent.
KORVO_API void* GetProcAddressU(ModuleHandle module, const char* symbol);
// Releases a module from LoadLibraryU; 1 on success.
KORVO_API int32_t FreeLibraryU(ModuleHandle module);
// Copies string `id` of the module's string table into buffer (size characters, terminator
// included, truncated to fit) and returns the number of characters copied; 0 when there is
// no such string or size is below 1. A module offers its table through an exported
// `const StringResourceTable KorvoStringResources`.
KORVO_API int32_t LoadStringU(ModuleHandle module, uint32_t id, char16_t* buffer, int32_t size);

// Directory search: the pattern's last component may hold '*' (any run of characters) and
// '?' (one character); other characters match exactly, as the file system compares names.
// Matches come sorted by case-folded name, "." and ".." excluded; an empty pattern finds
// nothing. Close a search with FindCloseU.
KORVO_API SearchHandle FindFirstFileU(const char16_t* pattern, FindDataW* data);
// Non-zero while another match was found.
KORVO_API int32_t FindNextFileU(SearchHandle search, FindDataW* data);
KORVO_API int32_t FindCloseU(SearchHandle search);

// Face names convert through the system's ANSI code page, at most 32 characters.
KORVO_API void LogFontAToW(LogFontW* out, const LogFontA* in);
KORVO_API void LogFontWToA(LogFontA* out, const LogFontW* in);

}  // namespace korvo
