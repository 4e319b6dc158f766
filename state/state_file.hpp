// The window-state file's text: a strict reader and a writer of one exact layout.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "state/record.hpp"

namespace corvane::state {

// A JSON object of label -> record. A record is an object with the ten members (any
// order, others ignored, none twice) or an array of the ten values in field order.
// Numbers must be whole and fit their fields; only JSON white space may follow.
Result<StateCache> read_state_file(std::string_view text);

// Two-space indented labels, four-space indented members, LF line ends, no final
// line break; "{}" for an empty cache.
std::string write_state_file(const StateCache& cache);

} // namespace corvane::state
