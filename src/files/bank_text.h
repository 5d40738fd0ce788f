#pragma once
// Face names between the ANSI and the Unicode font records, in the library's code page.
#include "korvos/files/bank.h"

namespace korvo {

// Converts a zero-terminated face name of at most kFaceNameLength units; the output is
// zero-filled and always ends in a zero within its kFaceNameLength units.
void FaceNameToWide(const char* in, char16_t* out);
void FaceNameToAnsi(const char16_t* in, char* out);

void LogFontToWide(const LogFontA& in, LogFontW& out);
void LogFontToAnsi(const LogFontW& in, LogFontA& out);

}  // namespace korvo
