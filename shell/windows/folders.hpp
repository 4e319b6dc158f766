// Per-user folders on Windows.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvane::shell::windows {

// The roaming application-data folder of the user (the RoamingAppData known folder,
// which follows the user from machine to machine), with the sub-folder named by the
// application identifier: where the client keeps its state. UTF-8. Not created here.
Result<std::string> roaming_data_folder(std::string_view app_id);

} // namespace corvane::shell::windows
