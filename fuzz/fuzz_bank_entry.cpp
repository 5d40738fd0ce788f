// Bank entries from outside: byte 0 picks the display format, byte 1 the table and the call
// (add or set), the rest is the entry (header, then data). A refused entry must leave the bank
// as it was; an accepted image must be usable in every way without leaving its entry.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bank_fuzz_app.h"

using namespace korvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 + sizeof(BankEntryHeader)) return 0;
  fuzz::FuzzApp f(data[0]);
  // Table 4 holds live texture objects made in this process, never bytes from outside.
  int32_t table = (data[1] & 0x7) % kBankTables;
  if (table == BANK_TEXTURES) table = BANK_IMAGES;
  const bool set = (data[1] & 0x8) != 0;
  std::vector<uint8_t> bytes(data + 2, data + size);
  BankEntryHeader claimed;
  std::memcpy(&claimed, bytes.data(), sizeof claimed);
  // The sizes the caller states are bounded by the bytes it has; the entry's own header
  // fields are not trusted.
  const uint32_t headerSize = claimed.headerSize <= bytes.size() ? claimed.headerSize : 16;
  const uint32_t dataSize = static_cast<uint32_t>(bytes.size() - headerSize);
  const int32_t keep = AddImage(&f.app, 3, 2, 0, 0, 0, 0, 0, AI_RUNS, nullptr, 0, nullptr);
  const int32_t id = set ? BankSetEntry(&f.app, table, 1 + (data[1] >> 4), headerSize, dataSize, 0, bytes.data())
                         : BankAddEntry(&f.app, table, headerSize, dataSize, 0, bytes.data());
  if (table == BANK_IMAGES && id != 0) fuzz::Exercise(&f.app, id);
  if (table == BANK_FONTS && id != 0) {
    FontInfoW w;
    FontInfoA a;
    GetFontInfoW(&f.app, id, &w, 0);
    GetFontInfoA(&f.app, id, &a, 0);
  }
  if (keep != id) fuzz::Exercise(&f.app, keep);
  return 0;
}
