/*
 * Pins down the binary layout that separately built backends depend on. Slot turns a pointer to a
 * virtual member function into its index in the virtual table, and a hand-written table compares
 * that index for the operations of cSurfaceImplementation. The second test does the same for the
 * data, using field offsets in SurfaceDesc and the position of that base inside a real backend
 * object. Part of the checking happens at compile time, so a changed layout can stop the build
 * before a test runs. An expected number here is a contract and must not be adjusted to follow a
 * reordered header.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "korvos/surfaces/backend.h"

namespace korvo {
namespace {

// The vtable index of a virtual member function under the Itanium C++ ABI: the pointer
// holds 1 + the byte offset of the entry in the virtual table.
template <class F>
size_t Slot(F f) {
  // Matches the two words of a member function pointer: the function part first, then the
  // adjustment added to the object's address. The adjustment is not used here, as the table index
  // lies entirely in the first word.
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } rep;
  // Stops the build where member function pointers have another size, instead of decoding
  // unrelated bytes into slot numbers.
  static_assert(sizeof(F) == sizeof(rep));
  // The language offers no cast from a member function pointer to an integer, so the bytes are
  // copied.
  std::memcpy(&rep, &f, sizeof rep);
  // An even first word is taken as the plain address of a function that is not virtual. SIZE_MAX
  // matches no expected slot, so an operation that lost its virtual keyword fails its row in the
  // test.
  if ((rep.ptr & 1) == 0) return SIZE_MAX;  // not virtual
  // With eight-byte pointers, slot 2 lies 16 bytes into the table and is stored as 17; (17 - 1) /
  // 8 gives 2 again.
  return (rep.ptr - 1) / sizeof(void*);
}

// Display-driver backends built against these headers fill the same slots; a reordering or
// an inserted virtual function would break every driver.
TEST(BackendInterface, EveryOperationKeepsItsSlot) {
  // Under this ABI a virtual destructor gets one entry for destroying and one for destroying and
  // freeing. Later operations would then move by two. Backends are destroyed through Destroy in
  // slot 0 instead, so deleting one through a base pointer would not run the derived destructor.
  static_assert(!std::has_virtual_destructor_v<cSurfaceImplementation>,
                "a virtual destructor would take two slots");
  // The slot numbers are written out by hand on purpose. Computing them from the row position
  // would hide a row that was moved together with its declaration. Taking the address by name also
  // requires that no operation is overloaded, since an overloaded name would be ambiguous here and
  // fail to compile.
  const struct {
    size_t slot;
    const char* name;
    size_t actual;
  } slots[] = {
      {0, "Destroy", Slot(&cSurfaceImplementation::Destroy)},
      {1, "Delete", Slot(&cSurfaceImplementation::Delete)},
      {2, "CreateSimilar", Slot(&cSurfaceImplementation::CreateSimilar)},
      {3, "Extension3", Slot(&cSurfaceImplementation::Extension3)},
      {4, "Extension4", Slot(&cSurfaceImplementation::Extension4)},
      {5, "EnumDisplayModes", Slot(&cSurfaceImplementation::EnumDisplayModes)},
      {6, "SetDisplayMode", Slot(&cSurfaceImplementation::SetDisplayMode)},
      {7, "RestoreDisplayMode", Slot(&cSurfaceImplementation::RestoreDisplayMode)},
      {8, "CopyDisplayModeState", Slot(&cSurfaceImplementation::CopyDisplayModeState)},
      {9, "Extension9", Slot(&cSurfaceImplementation::Extension9)},
      {10, "GetReserved", Slot(&cSurfaceImplementation::GetReserved)},
      {11, "Extension11", Slot(&cSurfaceImplementation::Extension11)},
      {12, "Allocate", Slot(&cSurfaceImplementation::Allocate)},
      {13, "SetDepth", Slot(&cSurfaceImplementation::SetDepth)},
      {14, "SetFormat", Slot(&cSurfaceImplementation::SetFormat)},
      {15, "GetBackendType", Slot(&cSurfaceImplementation::GetBackendType)},
      {16, "Extension16", Slot(&cSurfaceImplementation::Extension16)},
      {17, "SetDeviceOrigin", Slot(&cSurfaceImplementation::SetDeviceOrigin)},
      {18, "GetDeviceOrigin", Slot(&cSurfaceImplementation::GetDeviceOrigin)},
      {19, "HasDeviceOrigin", Slot(&cSurfaceImplementation::HasDeviceOrigin)},
      {20, "Lock", Slot(&cSurfaceImplementation::Lock)},
      {21, "Unlock", Slot(&cSurfaceImplementation::Unlock)},
      {22, "IsDeviceOnly", Slot(&cSurfaceImplementation::IsDeviceOnly)},
      {23, "GetDC", Slot(&cSurfaceImplementation::GetDC)},
      {24, "ReleaseDC", Slot(&cSurfaceImplementation::ReleaseDC)},
      {25, "GetClipRect", Slot(&cSurfaceImplementation::GetClipRect)},
      {26, "SetClipRect", Slot(&cSurfaceImplementation::SetClipRect)},
      {27, "ResetClipRect", Slot(&cSurfaceImplementation::ResetClipRect)},
      {28, "SetPixelRaw", Slot(&cSurfaceImplementation::SetPixelRaw)},
      {29, "SetPixel", Slot(&cSurfaceImplementation::SetPixel)},
      {30, "GetPixelRaw", Slot(&cSurfaceImplementation::GetPixelRaw)},
      {31, "GetPixel", Slot(&cSurfaceImplementation::GetPixel)},
      {32, "BlitFromDC", Slot(&cSurfaceImplementation::BlitFromDC)},
      {33, "Blit", Slot(&cSurfaceImplementation::Blit)},
      {34, "BlitEx", Slot(&cSurfaceImplementation::BlitEx)},
      {35, "MoveRect", Slot(&cSurfaceImplementation::MoveRect)},
      {36, "BlitBlend", Slot(&cSurfaceImplementation::BlitBlend)},
      {37, "FilterBlit", Slot(&cSurfaceImplementation::FilterBlit)},
      {38, "StretchFromDC", Slot(&cSurfaceImplementation::StretchFromDC)},
      {39, "Stretch", Slot(&cSurfaceImplementation::Stretch)},
      {40, "FlipHorizontal", Slot(&cSurfaceImplementation::FlipHorizontal)},
      {41, "FlipVertical", Slot(&cSurfaceImplementation::FlipVertical)},
      {42, "GetContentBounds", Slot(&cSurfaceImplementation::GetContentBounds)},
      {43, "Extension43", Slot(&cSurfaceImplementation::Extension43)},
      {44, "FillRaw", Slot(&cSurfaceImplementation::FillRaw)},
      {45, "FillRect", Slot(&cSurfaceImplementation::FillRect)},
      {46, "RotateSurface", Slot(&cSurfaceImplementation::RotateSurface)},
      {47, "RotateQuarter", Slot(&cSurfaceImplementation::RotateQuarter)},
      {48, "TextOutW", Slot(&cSurfaceImplementation::TextOutW)},
      {49, "TextOutA", Slot(&cSurfaceImplementation::TextOutA)},
      {50, "DrawTextW", Slot(&cSurfaceImplementation::DrawTextW)},
      {51, "DrawTextA", Slot(&cSurfaceImplementation::DrawTextA)},
      {52, "IsFullyTransparent", Slot(&cSurfaceImplementation::IsFullyTransparent)},
      {53, "IsFullyOpaque", Slot(&cSurfaceImplementation::IsFullyOpaque)},
      {54, "ReplaceColour", Slot(&cSurfaceImplementation::ReplaceColour)},
      {55, "RemapFromPalette", Slot(&cSurfaceImplementation::RemapFromPalette)},
      {56, "ApplyRemapTable", Slot(&cSurfaceImplementation::ApplyRemapTable)},
      {57, "SetPalette", Slot(&cSurfaceImplementation::SetPalette)},
      {58, "SetPaletteEntries", Slot(&cSurfaceImplementation::SetPaletteEntries)},
      {59, "SetPaletteFrom", Slot(&cSurfaceImplementation::SetPaletteFrom)},
      {60, "GetPaletteEntries", Slot(&cSurfaceImplementation::GetPaletteEntries)},
      {61, "GetPalette", Slot(&cSurfaceImplementation::GetPalette)},
      {62, "GetPaletteCopy", Slot(&cSurfaceImplementation::GetPaletteCopy)},
      {63, "PaletteIndexOf", Slot(&cSurfaceImplementation::PaletteIndexOf)},
      {64, "IndexToColour", Slot(&cSurfaceImplementation::IndexToColour)},
      {65, "GetDarkestIndex", Slot(&cSurfaceImplementation::GetDarkestIndex)},
      {66, "SetWindow", Slot(&cSurfaceImplementation::SetWindow)},
      {67, "IsEncoded", Slot(&cSurfaceImplementation::IsEncoded)},
      {68, "ReadPixels", Slot(&cSurfaceImplementation::ReadPixels)},
      {69, "WritePixels", Slot(&cSurfaceImplementation::WritePixels)},
      {70, "SetTransparentColour", Slot(&cSurfaceImplementation::SetTransparentColour)},
      {71, "GetTransparentColour", Slot(&cSurfaceImplementation::GetTransparentColour)},
      {72, "GetTransparentNative", Slot(&cSurfaceImplementation::GetTransparentNative)},
      {73, "SetNoTransparentColour", Slot(&cSurfaceImplementation::SetNoTransparentColour)},
      {74, "CreateMask", Slot(&cSurfaceImplementation::CreateMask)},
      {75, "Extension75", Slot(&cSurfaceImplementation::Extension75)},
      {76, "Extension76", Slot(&cSurfaceImplementation::Extension76)},
      {77, "Extension77", Slot(&cSurfaceImplementation::Extension77)},
      {78, "Extension78", Slot(&cSurfaceImplementation::Extension78)},
      {79, "Extension79", Slot(&cSurfaceImplementation::Extension79)},
      {80, "Extension80", Slot(&cSurfaceImplementation::Extension80)},
      {81, "Extension81", Slot(&cSurfaceImplementation::Extension81)},
      {82, "Extension82", Slot(&cSurfaceImplementation::Extension82)},
      {83, "Extension83", Slot(&cSurfaceImplementation::Extension83)},
      {84, "GetRealBackend", Slot(&cSurfaceImplementation::GetRealBackend)},
      {85, "Extension85", Slot(&cSurfaceImplementation::Extension85)},
      {86, "Extension86", Slot(&cSurfaceImplementation::Extension86)},
      {87, "CanDrawLines", Slot(&cSurfaceImplementation::CanDrawLines)},
      {88, "DrawLine", Slot(&cSurfaceImplementation::DrawLine)},
      {89, "AcceptsBlit", Slot(&cSurfaceImplementation::AcceptsBlit)},
      {90, "BlitFrom", Slot(&cSurfaceImplementation::BlitFrom)},
      {91, "AcceptsStretch", Slot(&cSurfaceImplementation::AcceptsStretch)},
      {92, "StretchFrom", Slot(&cSurfaceImplementation::StretchFrom)},
      {93, "BlitExFrom", Slot(&cSurfaceImplementation::BlitExFrom)},
      {94, "UploadFrom", Slot(&cSurfaceImplementation::UploadFrom)},
      {95, "AttachEffect", Slot(&cSurfaceImplementation::AttachEffect)},
      {96, "DetachEffect", Slot(&cSurfaceImplementation::DetachEffect)},
      {97, "Extension97", Slot(&cSurfaceImplementation::Extension97)},
      {98, "Extension98", Slot(&cSurfaceImplementation::Extension98)},
      {99, "SetNotify", Slot(&cSurfaceImplementation::SetNotify)},
      {100, "OnRelease", Slot(&cSurfaceImplementation::OnRelease)},
  };
  // Slots 0 to 100 make 101 rows, so a row dropped from the table by accident stops the build. A
  // virtual function appended after OnRelease moves none of the listed slots, so it passes
  // unnoticed and needs a new row and a new count here.
  static_assert(sizeof(slots) / sizeof(slots[0]) == 101);
  // EXPECT lets the loop go on after a mismatch. An inserted function therefore shows as a run of
  // failures, and the first name printed marks the place where the order broke.
  for (const auto& s : slots) EXPECT_EQ(s.actual, s.slot) << s.name;
}

TEST(BackendInterface, DescriptorFieldOrder) {
  // Exact offsets are checked up to palette. The space between them is fixed as well: 8 bytes
  // before clipLeft, and 16 between clipLeft and depth, enough for four 32-bit clip edges.
  static_assert(offsetof(SurfaceDesc, width) == 0);
  static_assert(offsetof(SurfaceDesc, clipLeft) == 8);
  static_assert(offsetof(SurfaceDesc, depth) == 24);
  static_assert(offsetof(SurfaceDesc, flags) == 40);
  static_assert(offsetof(SurfaceDesc, palette) == 48);
  // From here on only the order is checked, so the distance between these fields may differ as
  // long as none of them changes places.
  static_assert(offsetof(SurfaceDesc, stride) < offsetof(SurfaceDesc, pitch));
  static_assert(offsetof(SurfaceDesc, alphaBuffer) > offsetof(SurfaceDesc, bottomUp));
  static_assert(offsetof(SurfaceDesc, alphaPitch) > offsetof(SurfaceDesc, alphaStride));
  // The backend's fields start right after its virtual-table pointer.
  cErrorSurface probe;
  // The cast yields the address of the SurfaceDesc part, and subtracting the object's address
  // gives its distance from the start. It must equal one pointer, so with eight-byte pointers
  // palette, at 48 in the descriptor, is at 56 in a backend. Another base class or a member placed
  // before the descriptor would shift all of its fields.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(static_cast<SurfaceDesc*>(&probe)) - reinterpret_cast<uint8_t*>(&probe),
            static_cast<ptrdiff_t>(sizeof(void*)));
}

}  // namespace
}  // namespace korvo
