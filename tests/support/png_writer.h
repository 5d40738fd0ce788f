#pragma once
// Writes surfaces as PNG files so that a failed pixel comparison can be looked at.
#include <string>

#include "korvos/surfaces/backend_fields.h"

namespace korvo::test {

// Writes an 8-bit RGB PNG of the surface (8-bit surfaces through their palette; a missing
// palette reads as grey levels). False when the file cannot be written.
bool WritePng(const SurfaceDesc& d, const std::string& path);

// Writes <test name>.actual.png and <test name>.expected.png in the working folder and
// returns their paths ("" when they cannot be written).
std::string WriteMismatchImages(const SurfaceDesc& actual, const SurfaceDesc& expected);

}  // namespace korvo::test
