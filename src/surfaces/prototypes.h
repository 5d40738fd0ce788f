#pragma once
// The prototype surfaces from which new surfaces are cloned.
#include "korvos/surfaces/surface.h"

namespace korvo {

struct PrototypeTables {
  cGfxSurface memory[5];
  cGfxSurface dibSection[5];
  cGfxSurface dibDc[5];
  cGfxSurface alpha;
  cGfxSurface driver[2][4];  // [kind - 5][type - 4]
};

PrototypeTables& Prototypes();

// Loads the display-driver library of a kind (5 or 6) on first request; true when it is
// loaded and its prototypes are in the driver table.
bool LoadDisplayDriver(int32_t kind);

// Installs backends as a driver's prototypes for types 4..7 (null leaves a type empty) and
// marks the driver loaded; with all null the driver counts as not loaded. The backends stay
// the caller's. Used by tests to stand in for a driver library.
void SetDriverPrototypes(int32_t kind, cSurfaceImplementation* const (&types)[4]);

}  // namespace korvo
