/*
 * Builds the texts for refused calls, all through one joining helper. Commands and keys go in
 * unescaped, so code that places a text inside JSON must escape it, as the batch answers do.
 */
#include "bridge/errors.hpp"

#include <initializer_list>

namespace corvane::bridge {
namespace {

// Joins pieces by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about chains
// of operator+ that start from a string literal.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces)
    out += piece;
  return out;
}

} // namespace

std::string not_allowed_text(std::string_view command) {
  return joined({"command \"", command, "\" is not allowed"});
}

std::string not_found_text(std::string_view command) {
  return joined({"command \"", command, "\" not found"});
}

std::string missing_argument_text(std::string_view command, std::string_view key) {
  return joined({"\"", command, "\": missing argument \"", key, "\""});
}

// Equal copies count as repeats too, since only the number of times the key was seen matters.
std::string repeated_argument_text(std::string_view command, std::string_view key) {
  return joined({"\"", command, "\": argument \"", key, "\" is given more than once"});
}

std::string wrong_argument_text(std::string_view command, std::string_view key,
                                std::string_view expected) {
  // `expected` completes the sentence, so "a string" gives: argument "title" must be a string.
  return joined({"\"", command, "\": argument \"", key, "\" must be ", expected});
}

std::string not_an_object_text(std::string_view command) {
  return joined({"\"", command, "\": arguments must be a JSON object"});
}

std::string too_deep_text(std::string_view command, std::size_t depth) {
  // `depth` is the limit, not the level reached. The temporary from to_string lives until joined()
  // has copied it.
  return joined(
      {"\"", command, "\": arguments are nested deeper than ", std::to_string(depth), " levels"});
}

} // namespace corvane::bridge
