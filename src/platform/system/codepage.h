#pragma once
// Conversions between UTF-16 text and the byte encodings named by code page numbers.
// Code page 0 (the system's ANSI code page) is UTF-8 on this platform, as are 3 (the thread's
// ANSI code page) and 65001; 1252 is built in; every other number goes through iconv
// ("CP<n>", or the ISO-8859, ASCII, OEM and Macintosh names for their numbers).
//
// Both directions return the number of units the whole conversion needs (bytes, or char16_t
// units) and write as many complete characters as fit into `capacity` units of dst (dst may be
// null to measure). No terminator is added. Bytes that do not decode become U+FFFD; characters
// that a code page cannot show become '?'. An unknown code page converts nothing and returns 0.
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvo::platform {

constexpr uint32_t kCodePageAnsi = 0;
constexpr uint32_t kCodePageUtf8 = 65001;

bool CodePageSupported(uint32_t codePage);
size_t BytesToWide(uint32_t codePage, const char* src, size_t length, char16_t* dst, size_t capacity);
size_t WideToBytes(uint32_t codePage, const char16_t* src, size_t length, char* dst, size_t capacity);

size_t WideLength(const char16_t* text);
// UTF-16 to UTF-8 and back, for names handed to the operating system.
std::string WideToUtf8(const char16_t* text);
std::u16string Utf8ToWide(const char* text);

}  // namespace korvo::platform
