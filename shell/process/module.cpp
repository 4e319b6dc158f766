#include "shell/process/module.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

namespace corvane::shell {

namespace {
std::string executable_folder() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string dir(exe, static_cast<std::size_t>(n));
  dir.resize(dir.rfind('/') + 1);
  return dir;
}
} // namespace

Result<void*> load_module_symbol(const char* file_name, const char* symbol) {
  const std::string folder = executable_folder();
  void* lib = nullptr;
  for (const char* relative : {"", "../lib/corvane/"}) {
    const std::string path = folder + relative + file_name;
    if (access(path.c_str(), R_OK) != 0) continue;
    lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return fail(std::string("cannot load ") + file_name + ": " + dlerror());
    break;
  }
  if (!lib) return fail(std::string("cannot find ") + file_name);
  void* entry = dlsym(lib, symbol);
  if (!entry) return fail(std::string("cannot load ") + file_name + ": " + dlerror());
  return entry;
}

} // namespace corvane::shell
