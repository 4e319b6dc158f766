// The bridge's own answers to a call it refuses before any command runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::bridge {

std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);

// Decoding errors name the command and the key.
std::string missing_argument_text(std::string_view command, std::string_view key);
std::string repeated_argument_text(std::string_view command, std::string_view key);
std::string wrong_argument_text(std::string_view command, std::string_view key,
                                std::string_view expected);
std::string not_an_object_text(std::string_view command);
std::string too_deep_text(std::string_view command, std::size_t depth);

// The answer to every call of a caller that may call nothing at all.
inline constexpr std::string_view kCallerNotAllowedText = "commands are not allowed from this page";

} // namespace corvane::bridge
