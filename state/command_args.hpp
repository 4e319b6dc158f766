// The arguments of the window-state page commands, read as strictly as the client's
// own commands: keys once each, "flags" a whole number, "label" a string.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "state/record.hpp"

namespace corvane::state {

// {"flags"?: kinds}; all kinds when absent. Kinds outside the six are refused with
// "Invalid state flags bits: " and the value.
Result<StateFlags> decode_save_args(std::string_view command, std::string_view json_args);

struct RestoreArgs {
  std::string label;
  StateFlags flags = kAllKinds;
};
// {"label": text, "flags"?: kinds}.
Result<RestoreArgs> decode_restore_args(std::string_view command, std::string_view json_args);

} // namespace corvane::state
