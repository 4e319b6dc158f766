// The strict reader of a page command's arguments, for every command that takes a
// JSON object: the wanted top-level members with how often they came and how their
// values were written (a DOM would turn 3.0 and 3e0 into the same number as 3), the
// rest skipped. Lone surrogates read as U+FFFD, nesting bounded, the error texts the
// same for every command.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvane::bridge {

enum class Shape { whole, string, other };

struct Member {
  explicit Member(std::string_view name) : key(name) {}

  std::string_view key;
  int seen = 0;
  Shape shape = Shape::other;
  std::uint64_t whole = 0; // when the shape is whole: no sign, fraction or exponent
  std::string text;        // when the shape is string
};

// Fails when the arguments are not a JSON object or nest too deep.
Result<void> read_members(std::string_view command, std::string_view json_args,
                          std::span<Member> wanted);

// Checked one member at a time in the command's order of keys, so that the first bad
// key is the one the error names.
Result<void> present_once(std::string_view command, const Member& member);
Result<std::string> string_value(std::string_view command, Member& member);
Result<std::string> string_member(std::string_view command, Member& member);
// A whole number from 0 to 4294967295.
Result<std::uint32_t> whole_u32_value(std::string_view command, const Member& member);

} // namespace corvane::bridge
