#pragma once
#include <string>

namespace korvo::platform {

// The full path of the shared object (or program) that holds this library's code.
std::string OwnModulePath();

}  // namespace korvo::platform
