/*
 * Converts text between UTF-16 and byte encodings, one character at a time. KindOf sorts the code
 * page number into built-in UTF-8, built-in 1252, iconv or unknown, and both directions switch on
 * the result. The built-in paths go through code points, while the iconv path feeds short pieces
 * to a descriptor opened for that call. Output passes through a Sink, which counts units even when
 * they are not written, so the string helpers can call once to measure and again to fill.
 */
#include "platform/system/codepage.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <string>

namespace korvo::platform {
namespace {

// Also the decoders' only sign of invalid input, so callers cannot tell it from a genuine U+FFFD
// in the text.
constexpr char16_t kReplacement = 0xFFFD;

// Bytes 0x80..0x9F of code page 1252; the five bytes it leaves undefined map to the C1
// controls of the same value, as the system's conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

enum class Kind { Utf8, Cp1252, Iconv, Unknown };

Kind KindOf(uint32_t cp) {
  if (cp == 0 || cp == 3 || cp == kCodePageUtf8) return Kind::Utf8;
  if (cp == 1252) return Kind::Cp1252;
  // UTF-16 and UTF-32 in both byte orders (1200, 1201, 12000, 12001) and UTF-7 (65000) count as
  // unknown, so conversions with them return 0.
  if (cp == 1200 || cp == 1201 || cp == 12000 || cp == 12001 || cp == 65000 || cp > 65535) return Kind::Unknown;
  return Kind::Iconv;
}

std::string IconvName(uint32_t cp) {
  switch (cp) {
    case 1: return "CP437";
    case 2: return "MACINTOSH";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 20932: return "EUC-JP";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 936: return "GBK";
    case 950: return "BIG5";
    case 10000: return "MACINTOSH";
    default: break;
  }
  // The number's offset is the ISO part: 28605 gives ISO-8859-15.
  if (cp >= 28591 && cp <= 28606) return "ISO-8859-" + std::to_string(cp - 28590);
  return "CP" + std::to_string(cp);
}

// Writes units into dst while they fit, counting all of them.
template <class Unit>
struct Sink {
  Unit* dst;
  size_t capacity;
  size_t total = 0;
  bool full = false;
  // A character of n units is written whole or not at all; once one does not fit, no later
  // (smaller) one is written either, so the output is always a prefix of the conversion.
  void Put(const Unit* units, size_t n) {
    // With capacity 3 and characters of 2, 2 and 1 bytes, the first is written, the second sets
    // full, and the third is skipped although it would fit; total still ends at 5. A null dst sets
    // full at the first Put, which leaves pure counting.
    if (!full && dst != nullptr && total + n <= capacity) {
      memcpy(dst + total, units, n * sizeof(Unit));
    } else {
      full = true;
    }
    total += n;
  }
  void Put(Unit u) { Put(&u, 1); }
};

void PutCodePoint(Sink<char16_t>& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.Put(static_cast<char16_t>(cp));
  } else {
    // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
    // give 0xDE00. Both go out in one Put so that the pair cannot be split.
    cp -= 0x10000;
    char16_t pair[2] = {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
    out.Put(pair, 2);
  }
}

// Decodes one UTF-8 sequence at s (n bytes available). Returns the bytes used; *cp is
// U+FFFD for an invalid sequence, which then uses one byte.
size_t DecodeUtf8(const unsigned char* s, size_t n, uint32_t* cp) {
  unsigned char b = s[0];
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t len;
  uint32_t value, min;
  // The lead byte fixes the length and the smallest value allowed for it. C0 and C1 could only
  // start overlong forms, and F5 and above only values past U+10FFFF, so they fall through to the
  // invalid case with stray continuation bytes.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, value = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, value = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, value = b & 0x07, min = 0x10000;
  } else {
    *cp = kReplacement;
    return 1;
  }
  // A sequence cut off by the end of input uses up only its lead byte, so E2 82 at the end yields
  // two replacement characters, one per byte.
  if (n < len) {
    *cp = kReplacement;
    return 1;
  }
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      *cp = kReplacement;
      return 1;
    }
    value = (value << 6) | (s[i] & 0x3F);
  }
  // Refuses what the bit patterns alone let through: overlong forms (E0 80 80 decodes to 0, below
  // 0x800), values past U+10FFFF (F4 90 80 80) and encoded surrogates (ED A0 80).
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *cp = kReplacement;
    return 1;
  }
  *cp = value;
  return len;
}

// Reads one code point from UTF-16; an unpaired surrogate gives U+FFFD.
size_t NextCodePoint(const char16_t* s, size_t n, uint32_t* cp) {
  char16_t u = s[0];
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (n >= 2 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      *cp = 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (s[1] - 0xDC00);
      return 2;
    }
    *cp = kReplacement;
    return 1;
  }
  *cp = (u >= 0xDC00 && u <= 0xDFFF) ? kReplacement : u;
  return 1;
}

void EncodeUtf8(Sink<char>& out, uint32_t cp) {
  char b[4];
  size_t n;
  if (cp < 0x80) {
    b[0] = static_cast<char>(cp), n = 1;
  } else if (cp < 0x800) {
    b[0] = static_cast<char>(0xC0 | (cp >> 6)), b[1] = static_cast<char>(0x80 | (cp & 0x3F)), n = 2;
  } else if (cp < 0x10000) {
    b[0] = static_cast<char>(0xE0 | (cp >> 12)), b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[2] = static_cast<char>(0x80 | (cp & 0x3F)), n = 3;
  } else {
    b[0] = static_cast<char>(0xF0 | (cp >> 18)), b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), b[3] = static_cast<char>(0x80 | (cp & 0x3F)), n = 4;
  }
  out.Put(b, n);
}

// Inverse of the 1252 decoding: U+20AC is found at index 0 and gives 0x80. The linear search also
// finds the undefined bytes' controls, so U+0081 returns to 0x81, while U+0080 is not in the table
// and gives -1.
int Cp1252Byte(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == cp) return 0x80 + i;
  }
  return -1;
}

// Owns one conversion descriptor for its lifetime. Check ok() before converting, as the
// constructor does not report a failed open in any other way.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts one piece of input; returns false when it does not convert.
  bool Convert(const char* in, size_t inLength, std::string* out) {
    out->clear();
    char buffer[64];
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inLength;
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof(buffer);
      size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      out->append(buffer, sizeof(buffer) - outLeft);
      // A full buffer (E2BIG) is no failure: its contents were appended and the loop goes on with
      // the remaining input. An incomplete sequence does fail, like a malformed one, which is how
      // BytesToWide learns to try a longer prefix. The reset clears any half-finished state before
      // the next piece.
      if (r == static_cast<size_t>(-1) && errno != E2BIG) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return false;
      }
    }
    return true;
  }
  void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
  // Returns the shift sequence that ends a stateful encoding.
  std::string Finish() {
    char buffer[16];
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    return std::string(buffer, sizeof(buffer) - outLeft);
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool CodePageSupported(uint32_t codePage) {
  switch (KindOf(codePage)) {
    case Kind::Utf8:
    case Kind::Cp1252: return true;
    case Kind::Unknown: return false;
    // Whether the local iconv knows the name can only be found by opening a descriptor; the
    // temporary closes it again.
    case Kind::Iconv: return Iconv("UTF-16LE", IconvName(codePage)).ok();
  }
  return false;
}

size_t BytesToWide(uint32_t codePage, const char* src, size_t length, char16_t* dst, size_t capacity) {
  Sink<char16_t> out{dst, capacity};
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  switch (KindOf(codePage)) {
    case Kind::Unknown: return 0;
    case Kind::Utf8:
      for (size_t i = 0; i < length;) {
        uint32_t cp;
        // At least one byte is used even for invalid input, so the loop always advances.
        i += DecodeUtf8(s + i, length - i, &cp);
        PutCodePoint(out, cp);
      }
      return out.total;
    case Kind::Cp1252:
      for (size_t i = 0; i < length; ++i) out.Put(s[i] >= 0x80 && s[i] < 0xA0 ? kCp1252High[s[i] - 0x80] : char16_t{s[i]});
      return out.total;
    case Kind::Iconv: {
      // Naming the byte order keeps iconv from emitting a byte order mark, and matches the
      // low-byte-first assembly below.
      Iconv cv("UTF-16LE", IconvName(codePage));
      if (!cv.ok()) return 0;
      // One character at a time (the shortest prefix that converts), so that each byte that
      // does not decode becomes one replacement character. Stateful encodings are not kept
      // across characters.
      std::string piece;
      size_t i = 0;
      while (i < length) {
        size_t take = 1;
        bool done = false;
        // Multi-byte code pages use at most 4 bytes per character.
        for (; take <= 4 && i + take <= length; ++take) {
          // In code page 932, byte 82 alone is incomplete and fails; 82 A0 then converts to the
          // bytes 42 30, which become U+3042.
          if (cv.Convert(src + i, take, &piece)) {
            done = true;
            break;
          }
          cv.Reset();
        }
        if (!done) {
          out.Put(kReplacement);
          // Only one byte is skipped, so the byte after a bad one gets its own chance to start a
          // character.
          i += 1;
          continue;
        }
        for (size_t k = 0; k + 1 < piece.size(); k += 2) {
          out.Put(static_cast<char16_t>(static_cast<unsigned char>(piece[k]) | (static_cast<unsigned char>(piece[k + 1]) << 8)));
        }
        i += take;
      }
      return out.total;
    }
  }
  return 0;
}

size_t WideToBytes(uint32_t codePage, const char16_t* src, size_t length, char* dst, size_t capacity) {
  Sink<char> out{dst, capacity};
  switch (KindOf(codePage)) {
    case Kind::Unknown: return 0;
    case Kind::Utf8:
      for (size_t i = 0; i < length;) {
        uint32_t cp;
        i += NextCodePoint(src + i, length - i, &cp);
        EncodeUtf8(out, cp);
      }
      return out.total;
    case Kind::Cp1252:
      for (size_t i = 0; i < length;) {
        uint32_t cp;
        i += NextCodePoint(src + i, length - i, &cp);
        int b = Cp1252Byte(cp);
        out.Put(static_cast<char>(b < 0 ? '?' : b));
      }
      return out.total;
    case Kind::Iconv: {
      Iconv cv(IconvName(codePage), "UTF-16LE");
      if (!cv.ok()) return 0;
      std::string piece;
      for (size_t i = 0; i < length;) {
        uint32_t cp;
        size_t used = NextCodePoint(src + i, length - i, &cp);
        // Room for a surrogate pair: two units of two bytes, low byte first to match UTF-16LE.
        char units[4];
        for (size_t k = 0; k < used; ++k) {
          units[2 * k] = static_cast<char>(src[i + k] & 0xFF);
          units[2 * k + 1] = static_cast<char>(src[i + k] >> 8);
        }
        // Unpaired surrogates arrive as kReplacement and become '?' without reaching iconv; so
        // does a real U+FFFD, even where the code page could encode it.
        if (cp != kReplacement && cv.Convert(units, used * 2, &piece)) {
          out.Put(piece.data(), piece.size());
        } else {
          cv.Reset();
          out.Put('?');
        }
        i += used;
      }
      // A stateful encoding may still be shifted after the last character; the closing sequence
      // counts towards the total, and is empty for stateless encodings.
      std::string tail = cv.Finish();
      out.Put(tail.data(), tail.size());
      return out.total;
    }
  }
  return 0;
}

size_t WideLength(const char16_t* text) {
  size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) ++n;
  }
  return n;
}

std::string WideToUtf8(const char16_t* text) {
  size_t length = WideLength(text);
  // The first call measures with a null dst, the second fills a string of exactly that size. Null
  // text has length 0 and gives an empty string.
  std::string out(WideToBytes(kCodePageUtf8, text, length, nullptr, 0), '\0');
  WideToBytes(kCodePageUtf8, text, length, out.data(), out.size());
  return out;
}

std::u16string Utf8ToWide(const char* text) {
  size_t length = text == nullptr ? 0 : strlen(text);
  std::u16string out(BytesToWide(kCodePageUtf8, text, length, nullptr, 0), u'\0');
  BytesToWide(kCodePageUtf8, text, length, out.data(), out.size());
  return out;
}

}  // namespace korvo::platform
