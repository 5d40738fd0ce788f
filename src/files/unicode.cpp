/*
 * Lets callers work in wide text whichever form of system call is in use. While UnicodeAvailable
 * is nonzero, the wrappers that have two forms hand their arguments straight to the wide call.
 * Otherwise they convert names with LibraryCodePage, make the ANSI call and widen any text it
 * returns with CP_ANSI. Both settings are plain globals read at the time of each call, so
 * DetectUnicode has to run first for the wide path to be taken. Text from WideToAnsi and
 * AnsiToWide belongs to the caller, who releases it with FreeText.
 */
#include "korvos/files/unicode.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "files/unicode_settings.h"
#include "platform/system/codepage.h"
#include "platform/system/module.h"
#include "platform/system/search.h"

namespace korvo {

int32_t UnicodeAvailable = 0;
uint32_t LibraryCodePage = 0;

namespace {

// Wide text converted for an ANSI system call: a buffer of 3 x length + 3 bytes (more when the
// code page needs it), null for a null name or a failed conversion.
class AnsiArgument {
 public:
  explicit AnsiArgument(const char16_t* text) : text_(WideToAnsi(text, CP_LIBRARY)) {}
  ~AnsiArgument() { FreeText(text_); }
  // A copy would own the same block and free it twice.
  AnsiArgument(const AnsiArgument&) = delete;
  AnsiArgument& operator=(const AnsiArgument&) = delete;
  const char* get() const { return text_; }

 private:
  char* text_;
};

// Converts bytes of the system's ANSI code page into a zeroed wide field of `units` units,
// keeping its last unit as the terminator.
void AnsiFieldToWide(const char* text, size_t maxBytes, char16_t* field, size_t units) {
  memset(field, 0, units * sizeof(char16_t));
  // A name that fills all maxBytes may have no terminator, so the scan is bounded.
  size_t n = strnlen(text, maxBytes);
  platform::BytesToWide(CP_ANSI, text, n, field, units - 1);
}

void CopyFindData(const FindDataA& a, FindDataW* w) {
  memset(w, 0, sizeof(*w));
  w->attributes = a.attributes;
  w->creationTime = a.creationTime;
  w->lastAccessTime = a.lastAccessTime;
  w->lastWriteTime = a.lastWriteTime;
  w->sizeHigh = a.sizeHigh;
  w->sizeLow = a.sizeLow;
  AnsiFieldToWide(a.fileName, sizeof(a.fileName), w->fileName, 260);
  AnsiFieldToWide(a.alternateFileName, sizeof(a.alternateFileName), w->alternateFileName, 14);
}

template <class To, class From>
void CopyLogFontFields(To* out, const From* in) {
  out->height = in->height;
  out->width = in->width;
  out->escapement = in->escapement;
  out->orientation = in->orientation;
  out->weight = in->weight;
  out->italic = in->italic;
  out->underline = in->underline;
  out->strikeOut = in->strikeOut;
  out->charSet = in->charSet;
  out->outPrecision = in->outPrecision;
  out->clipPrecision = in->clipPrecision;
  out->quality = in->quality;
  out->pitchAndFamily = in->pitchAndFamily;
  // Face names differ in character type between the two structures, so they are only cleared here;
  // the callers convert them afterwards and rely on these zeros for the terminator.
  memset(out->faceName, 0, sizeof(out->faceName));
}

}  // namespace

int32_t DetectUnicode() {
  // The platform layer always offers its wide system functions.
  UnicodeAvailable = 1;
  return 1;
}

uint32_t GetCodePage() { return LibraryCodePage; }

// Stores the value unchecked and returns the old one so that a caller can restore it; an
// unsupported page shows only later, when conversions return null.
uint32_t SetCodePage(uint32_t codePage) {
  uint32_t previous = LibraryCodePage;
  LibraryCodePage = codePage;
  return previous;
}

char* WideToAnsi(const char16_t* text, uint32_t codePage) {
  if (text == nullptr) return nullptr;
  uint32_t cp = ResolveCodePage(codePage);
  if (!platform::CodePageSupported(cp)) return nullptr;
  size_t length = platform::WideLength(text);
  size_t needed = platform::WideToBytes(cp, text, length, nullptr, 0);
  // With 4 units that need 4 bytes, 3 * 4 + 3 = 15 is used; if they needed 16, the second term
  // would give 17. Either way a zero byte remains after the converted text.
  size_t bytes = std::max(3 * length + 3, needed + 1);
  auto* out = static_cast<char*>(calloc(bytes, 1));
  if (out == nullptr) return nullptr;
  platform::WideToBytes(cp, text, length, out, bytes - 1);
  return out;
}

char16_t* AnsiToWide(const char* text, uint32_t codePage) {
  if (text == nullptr) return nullptr;
  uint32_t cp = ResolveCodePage(codePage);
  if (!platform::CodePageSupported(cp)) return nullptr;
  size_t length = strlen(text);
  size_t needed = platform::BytesToWide(cp, text, length, nullptr, 0);
  // Five bytes that convert to 3 units still get 6 units, and the last one stays zero as the
  // terminator.
  size_t units = std::max(length + 1, needed + 1);
  auto* out = static_cast<char16_t*>(calloc(units, sizeof(char16_t)));
  if (out == nullptr) return nullptr;
  platform::BytesToWide(cp, text, length, out, units - 1);
  return out;
}

// Matches the calloc in both conversions; null is accepted, which ~AnsiArgument relies on after a
// failed conversion.
void FreeText(void* text) { free(text); }

ModuleHandle LoadLibraryU(const char16_t* fileName) {
  if (UnicodeAvailable) return platform::LoadModuleW(fileName);
  AnsiArgument name(fileName);
  return platform::LoadModuleA(name.get());
}

ModuleHandle OwnModuleHandle() { return platform::OwnModule(); }

void* GetProcAddressU(ModuleHandle module, const char* symbol) { return platform::ModuleSymbol(module, symbol); }

int32_t FreeLibraryU(ModuleHandle module) { return platform::FreeModule(module); }

int32_t LoadStringU(ModuleHandle module, uint32_t id, char16_t* buffer, int32_t size) {
  if (UnicodeAvailable) return platform::LoadStringW(module, id, buffer, size);
  // The ANSI path needs room for at least a terminator, and a size of 0 would wrap the size - 1
  // below.
  if (buffer == nullptr || size < 1) return 0;
  auto* ansi = static_cast<char*>(calloc(static_cast<size_t>(size) + 1, 1));
  if (ansi == nullptr) return 0;
  int32_t loaded = platform::LoadStringA(module, id, ansi, size);
  // Clearing before the result is tested leaves an empty string when nothing was loaded.
  memset(buffer, 0, static_cast<size_t>(size) * sizeof(char16_t));
  if (loaded > 0) platform::BytesToWide(CP_ANSI, ansi, static_cast<size_t>(loaded), buffer, static_cast<size_t>(size) - 1);
  free(ansi);
  return loaded;
}

SearchHandle FindFirstFileU(const char16_t* pattern, FindDataW* data) {
  if (data == nullptr) return nullptr;
  try {
    if (UnicodeAvailable) return platform::FindFirstW(pattern, data);
    AnsiArgument name(pattern);
    FindDataA found;
    SearchHandle search = platform::FindFirstA(name.get(), &found);
    // The ANSI record is read only after a successful search, so on failure this path leaves the
    // caller's structure untouched.
    if (search != nullptr) CopyFindData(found, data);
    return search;
  } catch (...) {
    // An exception from the conversion or the search becomes the same null as a failed search.
    return nullptr;
  }
}

int32_t FindNextFileU(SearchHandle search, FindDataW* data) {
  if (data == nullptr) return 0;
  if (UnicodeAvailable) return platform::FindNextW(search, data);
  FindDataA found;
  if (!platform::FindNextA(search, &found)) return 0;
  CopyFindData(found, data);
  return 1;
}

int32_t FindCloseU(SearchHandle search) { return platform::FindClose(search); }

void LogFontAToW(LogFontW* out, const LogFontA* in) {
  if (out == nullptr || in == nullptr) return;
  CopyLogFontFields(out, in);
  size_t n = strnlen(in->faceName, sizeof(in->faceName));
  // The last unit stays the terminator, so a full 32-character name is cut to 31.
  platform::BytesToWide(CP_ANSI, in->faceName, n, out->faceName, 31);
}

void LogFontWToA(LogFontA* out, const LogFontW* in) {
  if (out == nullptr || in == nullptr) return;
  CopyLogFontFields(out, in);
  // Counts at most 32 units, as a full face name may have no terminator; the output limit of 31
  // then preserves the final zero written by CopyLogFontFields.
  size_t n = 0;
  while (n < 32 && in->faceName[n] != 0) ++n;
  platform::WideToBytes(CP_ANSI, in->faceName, n, out->faceName, 31);
}

}  // namespace korvo
