/*
 * Copies and converts file names into C-heap blocks that the caller owns and releases with
 * FreeName. Both conversions measure with a null output, allocate a zeroed block and then convert,
 * so the zero fill supplies the terminator. A failed allocation comes back as null.
 */
#include "files/stream_names.h"

#include <stdlib.h>
#include <string.h>

#include "korvos/files/unicode.h"
#include "platform/system/codepage.h"

namespace korvo::streams {

char* CopyName(const char* name) {
  if (name == nullptr) return nullptr;
  size_t n = strlen(name) + 1;
  auto* copy = static_cast<char*>(malloc(n));
  if (copy != nullptr) memcpy(copy, name, n);
  return copy;
}

char16_t* CopyName(const char16_t* name) {
  if (name == nullptr) return nullptr;
  size_t n = platform::WideLength(name) + 1;
  auto* copy = static_cast<char16_t*>(malloc(n * sizeof(char16_t)));
  if (copy != nullptr) memcpy(copy, name, n * sizeof(char16_t));
  return copy;
}

// Clearing the caller's pointer makes a second call harmless, since free ignores null.
void FreeName(char** name) {
  free(*name);
  *name = nullptr;
}

void FreeName(char16_t** name) {
  free(*name);
  *name = nullptr;
}

char* AnsiNameWithWide(const char16_t* wide) {
  size_t wideLength = platform::WideLength(wide);
  size_t ansiLength = platform::WideToBytes(CP_ANSI, wide, wideLength, nullptr, 0);
  // The wide copy takes 2 * wideLength + 2 bytes, so one stays spare: "ab" with 2 ANSI bytes gets
  // 10, and the copy fills offsets 3 to 8.
  size_t bytes = (ansiLength + 1) + 2 * wideLength + 3;
  auto* out = static_cast<char*>(calloc(bytes, 1));
  if (out == nullptr) return nullptr;
  platform::WideToBytes(CP_ANSI, wide, wideLength, out, ansiLength);
  // The offset can be odd, so the wide name is copied as bytes.
  memcpy(out + ansiLength + 1, wide, (wideLength + 1) * sizeof(char16_t));
  return out;
}

char16_t* WideName(const char* ansi) {
  size_t length = strlen(ansi);
  size_t units = platform::BytesToWide(CP_ANSI, ansi, length, nullptr, 0);
  auto* out = static_cast<char16_t*>(calloc(units + 1, sizeof(char16_t)));
  if (out == nullptr) return nullptr;
  platform::BytesToWide(CP_ANSI, ansi, length, out, units);
  return out;
}

}  // namespace korvo::streams
