// Feeds arbitrary bytes to the batch framing, the first thing a page's request meets,
// held against a plain JSON reader. A batch is read exactly when the plain reader reads
// an array nested at most json::kMaxJsonDepth deep; it has one call per element, and an
// element is a readable call exactly when it is a pair of strings, which are the call's
// command and arguments. Answering runs each readable call once, in order, and gives
// one answer per element, {"ok": …} with the run's result or {"error": …} with its
// error or "not a page command".
#include "fuzz/plain_json.hpp"
#include "shell/batch.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using corvane::Result;
using Json = nlohmann::json;
using namespace corvane::shell;

std::size_t depth_of(const Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const Json& child : value)
    deepest = std::max(deepest, depth_of(child));
  return deepest + 1;
}

bool is_call(const Json& element) {
  return element.is_array() && element.size() == 2 && element[0].is_string() &&
         element[1].is_string();
}

// Calls whose command has an even length succeed with the command as a JSON string;
// the others fail naming it.
Result<std::string> run_call(std::string_view command) {
  if (command.size() % 2 == 0) return Json(command).dump();
  return corvane::fail("no such command: " + std::string(command));
}

void check_answers(const Json& batch, const std::vector<BatchCall>& calls) {
  std::vector<std::string> ran;
  const std::string answer = answer_batch(calls, [&](std::string_view command, std::string_view) {
    ran.emplace_back(command);
    return run_call(command);
  });
  const Json answers = Json::parse(answer, nullptr, false);
  if (!answers.is_array() || answers.size() != batch.size()) std::abort();
  std::size_t next_run = 0;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const Json& one = answers[i];
    if (!one.is_object() || one.size() != 1) std::abort();
    if (!is_call(batch[i])) {
      if (one.value("error", Json()) != kNotAPageCommand) std::abort();
      continue;
    }
    const std::string command = batch[i][0];
    if (next_run >= ran.size() || ran[next_run++] != command) std::abort();
    const auto expected = run_call(command);
    if (expected ? one.value("ok", Json()) != command
                 : one.value("error", Json()) != expected.error().message)
      std::abort();
  }
  if (next_run != ran.size()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const Json plain = corvane::fuzz::read_plain(body).mended;
  const auto calls = read_batch(body);
  const bool is_batch = plain.is_array() && depth_of(plain) <= corvane::json::kMaxJsonDepth;
  if (static_cast<bool>(calls) != is_batch) std::abort();
  if (!calls) return 0;
  if (calls->size() != plain.size()) std::abort();
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const BatchCall& call = (*calls)[i];
    if (call.readable != is_call(plain[i])) std::abort();
    if (call.readable && (plain[i][0] != call.command || plain[i][1] != call.args_json))
      std::abort();
  }
  check_answers(plain, *calls);
  // The answer to a request that may not run: every call gets the same error.
  if (Json::parse(answer_all(kNotAPageCommand), nullptr, false) !=
      Json{{"error", kNotAPageCommand}})
    std::abort();
  return 0;
}
