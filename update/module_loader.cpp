/*
 * Loads the update library on demand, looks up its entry function by name and turns that
 * function's bool and error text back into a Result.
 */
#include "update/module.hpp"

#include <string>

#include "shell/process/module.hpp"

namespace corvane::update {

namespace {
// Returns false with the reason in `error`.
using EntryFn = bool (*)(shell::Application*, const UpdaterSettings*, std::string* error);
} // namespace

Result<void> run_update_module(shell::Application& app, const UpdaterSettings& settings) {
  auto symbol = shell::load_module_symbol(kUpdateLibraryName, kUpdateEntrySymbol);
  if (!symbol) return symbol.error();
  std::string error;
  // The cast checks nothing, so EntryFn must be kept in step with corvane_run_update by hand.
  if (!reinterpret_cast<EntryFn>(*symbol)(&app, &settings, &error)) return fail(error);
  return success();
}

} // namespace corvane::update
