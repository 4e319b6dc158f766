// Splitting a Windows parameter text into arguments by the rules of CommandLineToArgvW
// (https://learn.microsoft.com/en-us/cpp/c-language/parsing-c-command-line-arguments).
// The Linux shell uses it to start a program with the parameter text a Windows shell
// would pass on; the updater's tests use it to read back what they quoted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

std::vector<std::string> split_command_line(std::string_view parameters);

} // namespace corvane::shell
