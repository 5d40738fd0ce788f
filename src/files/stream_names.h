#pragma once
// The file names that buffered streams keep: copies of the name they were opened with, and
// the conversions GetFileNameA and GetFileNameW make on demand. All are C-heap blocks.
#include <cstdint>

namespace korvo::streams {

char* CopyName(const char* name);
char16_t* CopyName(const char16_t* name);
void FreeName(char** name);
void FreeName(char16_t** name);
// The ANSI form of a wide name, followed right after its terminator (byte-aligned) by the
// whole wide name with its terminator; null on failure.
char* AnsiNameWithWide(const char16_t* wide);
// The wide form of an ANSI name; null on failure.
char16_t* WideName(const char* ansi);

}  // namespace korvo::streams
