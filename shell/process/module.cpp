/*
 * Looks for a file in folders relative to the running executable and, for a library, goes on to
 * resolve one export. Each failure comes back as an error Result.
 */
#include "shell/process/module.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace corvane::shell {

namespace {
std::string executable_folder() {
  char exe[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string dir(exe, static_cast<std::size_t>(n));
  // Keeps the trailing slash: "/opt/bin/app" becomes "/opt/bin/".
  dir.resize(dir.rfind('/') + 1);
  return dir;
}
} // namespace

Result<std::string> own_file_path(const char* file_name) {
  const std::string folder = executable_folder();
  for (const char* relative : {"", "../lib/corvane/"}) {
    std::string path = folder + relative + file_name;
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return fail(std::string("cannot find ") + file_name);
}

Result<void*> load_module_symbol(const char* file_name, const char* symbol) {
  auto path = own_file_path(file_name);
  if (!path) return path.error();
  // RTLD_NOW reports unresolved functions here instead of at their first call.
  void* lib = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return fail(std::string("cannot load ") + file_name + ": " + dlerror());
  void* entry = dlsym(lib, symbol);
  if (!entry) return fail(std::string("cannot load ") + file_name + ": " + dlerror());
  return entry;
}

} // namespace corvane::shell
