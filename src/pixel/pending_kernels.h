#pragma once
// Marks a call into a kernel that later work provides (see pending_kernels.cpp).

namespace korvo::pixel {

// Debug builds print the routine's name and abort; release builds return so that the caller
// can take the documented fallback.
void ReportPendingKernel(const char* name);

}  // namespace korvo::pixel
