/*
 * Wraps the symbol lookup and the entry call in a factory that turns either one's failure into an
 * error result.
 */
#include "shell/gtk/loader.hpp"

#include <string>

#include "shell/process/module.hpp"

namespace corvane::shell::gtk {

namespace {
using EntryFn = Runtime* (*)(const Options*, std::string*);
} // namespace

RuntimeFactory runtime_factory(Options options) {
  // Captured by value, since the lambda outlives this parameter.
  return [options]() -> Result<std::unique_ptr<Runtime>> {
    auto symbol = load_module_symbol(kLibraryName, kEntrySymbol);
    if (!symbol) return fail("cannot load the window shell: " + symbol.error().message);
    auto entry = reinterpret_cast<EntryFn>(*symbol);
    std::string error;
    Runtime* runtime = entry(&options, &error);
    if (!runtime) return fail(error);
    // From here the caller owns the runtime.
    return std::unique_ptr<Runtime>(runtime);
  };
}

} // namespace corvane::shell::gtk
