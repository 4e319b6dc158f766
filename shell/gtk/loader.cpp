#include "shell/gtk/loader.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

namespace corvane::shell::gtk {

namespace {
using EntryFn = Runtime* (*)(const Options*, std::string*);

// Beside the executable in the build tree; ../lib/corvane/ once installed.
std::string library_path(const char* relative) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return kLibraryName;
  std::string dir(exe, static_cast<std::size_t>(n));
  dir.resize(dir.rfind('/') + 1);
  return dir + relative + kLibraryName;
}
} // namespace

RuntimeFactory runtime_factory(Options options) {
  return [options]() -> Result<std::unique_ptr<Runtime>> {
    void* lib = nullptr;
    for (const char* relative : {"", "../lib/corvane/"}) {
      auto path = library_path(relative);
      if (access(path.c_str(), R_OK) != 0) continue;
      lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!lib) return fail(std::string("cannot load the window shell: ") + dlerror());
      break;
    }
    if (!lib) return fail(std::string("cannot find ") + kLibraryName);
    auto entry = reinterpret_cast<EntryFn>(dlsym(lib, kEntrySymbol));
    if (!entry) return fail(std::string("cannot load the window shell: ") + dlerror());
    std::string error;
    Runtime* runtime = entry(&options, &error);
    if (!runtime) return fail(error);
    return std::unique_ptr<Runtime>(runtime);
  };
}

} // namespace corvane::shell::gtk
