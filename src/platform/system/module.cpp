#include "platform/system/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace korvo::platform {

std::string OwnModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) != nullptr) return resolved;
  return info.dli_fname;
}

}  // namespace korvo::platform
