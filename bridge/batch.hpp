// The framing of the calls that travel together in one request: a JSON array of
// [command, arguments as JSON text] pairs in, a JSON array of one answer per call
// out, in the same order. Moving the bytes belongs to the backends.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace corvane::bridge {

// One element of the batch. An element that is not a pair of strings is kept as
// unreadable, so that it fails alone and the others still get their answers.
struct BatchCall {
  bool readable = false;
  std::string command;
  std::string args_json;
};

// Fails when the body is not a JSON array, or nests deeper than kMaxJsonDepth.
Result<std::vector<BatchCall>> read_batch(std::string_view body);

// Runs each readable call through `run` in order and writes the answers:
// {"ok": result} or {"error": text}, one per call.
using RunCall =
    std::function<Result<std::string>(std::string_view command, std::string_view args_json)>;
std::string answer_batch(const std::vector<BatchCall>& calls, const RunCall& run);

// The answer to a request none of whose calls may run: {"error": text}, which the
// page's side gives to every call of the request.
std::string answer_all(std::string_view error);

} // namespace corvane::bridge
