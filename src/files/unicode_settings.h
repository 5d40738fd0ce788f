#pragma once
// The two process-wide settings of the Unicode layer. Hosts set them through DetectUnicode
// and SetCodePage before they use the library from several threads.
#include <cstdint>

namespace korvo {

// 1 once DetectUnicode found the platform's wide system functions; until then the wrapped
// system calls take the ANSI path.
extern int32_t UnicodeAvailable;
// The code page of conversions asked for with CP_LIBRARY and of names passed to ANSI system
// calls; 0 is the system's ANSI code page.
extern uint32_t LibraryCodePage;

// The code page a conversion argument stands for.
inline uint32_t ResolveCodePage(uint32_t codePage) { return codePage == 0xFFFFFFFFu ? LibraryCodePage : codePage; }

}  // namespace korvo
