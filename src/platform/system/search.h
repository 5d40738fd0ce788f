#pragma once
// Directory search. A search reads the folder once, keeps the matching entries sorted by
// case-folded name and hands them out one by one. The ANSI forms take and give the bytes the
// file system stores; the wide forms convert through UTF-8.
#include <cstdint>
#include <string>

#include "korvos/files/unicode.h"

namespace korvo::platform {

SearchHandle FindFirstA(const char* pattern, FindDataA* data);
int32_t FindNextA(SearchHandle search, FindDataA* data);
SearchHandle FindFirstW(const char16_t* pattern, FindDataW* data);
int32_t FindNextW(SearchHandle search, FindDataW* data);
int32_t FindClose(SearchHandle search);

// Whether a file name matches a pattern of '*' and '?' wildcards ('?' is one UTF-8 character).
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace korvo::platform
