#include "bridge/batch.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace corvane::bridge {
namespace {

// Answers each call with its command and arguments as read, so that a table shows
// what the framing made of every element.
std::string answers_of(std::string_view body) {
  auto calls = read_batch(body);
  if (!calls) return "refused";
  return answer_batch(*calls, [](std::string_view command, std::string_view args) {
    if (command == "fails") return Result<std::string>(fail("it failed"));
    return Result<std::string>(
        nlohmann::json(std::string(command) + " " + std::string(args)).dump());
  });
}

TEST(Batch, EachElementGetsItsOwnAnswer) {
  struct Case {
    std::string_view body;
    std::string_view answers;
  };
  const Case kCases[] = {
      {R"([])", R"([])"},
      {R"([["a", "{}"], ["fails", "{}"]])", R"([{"ok":"a {}"},{"error":"it failed"}])"},
      // A lone surrogate escape, in the command or in the arguments' text.
      {R"([["a\ud83d", "{}"], ["b", "{\"t\": \"\\ud83d\"}"]])",
       "[{\"ok\":\"a\xEF\xBF\xBD {}\"},{\"ok\":\"b {\\\"t\\\": \\\"\\\\ud83d\\\"}\"}]"},
      // Elements that are no call fail alone.
      {R"([["a", "{}"], 3, ["a"], ["a", "{}", "x"], ["a", {}], {"0": "a", "1": "{}"}, ["a", "{}"]])",
       R"([{"ok":"a {}"},{"error":"not a page command"},{"error":"not a page command"},)"
       R"({"error":"not a page command"},{"error":"not a page command"},)"
       R"({"error":"not a page command"},{"ok":"a {}"}])"},
      {R"([["a", "{}"], [[[[[["deep"]]]]]], ["b", "{}"]])",
       R"([{"ok":"a {}"},{"error":"not a page command"},{"ok":"b {}"}])"},
      // What is not an array of calls, or is nested past the bound, is refused whole.
      {R"({"a": "{}"})", "refused"},
      {R"("a")", "refused"},
      {R"([["a", "{}"])", "refused"},
      {"", "refused"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(answers_of(c.body), c.answers) << c.body;
}

TEST(Batch, NestingIsBoundedAtSixtyFourLevels) {
  const std::string at_limit =
      "[[\"a\", \"{}\"], " + std::string(63, '[') + std::string(63, ']') + "]";
  EXPECT_EQ(answers_of(at_limit), R"([{"ok":"a {}"},{"error":"not a page command"}])");
  EXPECT_EQ(answers_of("[" + std::string(64, '[') + std::string(64, ']') + "]"), "refused");
  EXPECT_EQ(answers_of(std::string(1 << 20, '[')), "refused");
}

TEST(Batch, ARequestRefusedWholeAnswersEveryCallAlike) {
  EXPECT_EQ(answer_all("commands are \"not\" allowed"),
            R"({"error":"commands are \"not\" allowed"})");
}

} // namespace
} // namespace corvane::bridge
