// The window-state file: what the reader accepts and refuses, and the writer's bytes.
#include <gtest/gtest.h>

#include <string>

#include "state/state_file.hpp"

namespace corvane::state {
namespace {

// The same values as kRecord, in JSON; the two must change together. with_value() also depends on
// the spacing: one space after each colon, and a comma directly after each value but the last.
constexpr std::string_view kMembers =
    R"("width": 1280, "height": 860, "x": 312, "y": 104, "prev_x": 300, "prev_y": 90,
       "maximized": false, "visible": true, "decorated": true, "fullscreen": false)";

const WindowRecord kRecord{1280, 860, 312, 104, 300, 90, false, true, true, false};

// The members go in verbatim, without escaping or checking, so callers can build broken files as
// easily as good ones.
std::string main_record(std::string_view members) {
  return R"({"main": {)" + std::string(members) + "}}";
}

// kMembers with the value of `name` replaced.
std::string with_value(std::string_view name, std::string_view value) {
  // The name must be one that kMembers holds. It is sought with its quotes, so "x" does not match
  // inside "prev_x". The value starts two characters past the key, after the colon and the space,
  // and runs to the next comma, or to the end for "fullscreen". The replacement is raw JSON: null
  // stays a null, and a string needs its own quotes.
  std::string members(kMembers);
  const auto key = members.find("\"" + std::string(name) + "\"");
  const auto start = members.find(':', key) + 2;
  const auto end = members.find(',', start);
  members.replace(start, (end == std::string::npos ? members.size() : end) - start, value);
  return main_record(members);
}

// Works on a copy, so kRecord stays as it is for the other cases. A plain function pointer accepts
// only lambdas that capture nothing.
WindowRecord changed(void (*change)(WindowRecord&)) {
  WindowRecord r = kRecord;
  change(r);
  return r;
}

// Names the record doesn't know are skipped whatever their value, even when repeated, and the
// width of -1 nested in "extra" must not be taken for the window's own. The lowest x is spelled
// -2147483647 - 1 because 2147483648 does not fit an int, so negating it would not give an int
// constant.
TEST(StateFileReader, AcceptsWhatTheRulesAllow) {
  struct Case {
    const char* what;
    std::string text;
    WindowRecord main;
  };
  const Case cases[] = {
      {"the layout the writer makes", write_state_file({{"main", kRecord}}), kRecord},
      {"any white space", " \t\r\n" + main_record(kMembers) + "\n\t \r\n", kRecord},
      {"members in another order",
       main_record(R"("fullscreen": false, "decorated": true, "visible": true,
                      "maximized": false, "prev_y": 90, "prev_x": 300, "y": 104, "x": 312,
                      "height": 860, "width": 1280)"),
       kRecord},
      {"members of other kinds, nested and repeated",
       main_record(std::string(R"("note": "x", "extra": {"width": -1, "a": [1, {"b": null}]},
                                  "note": 2.5, )") +
                   std::string(kMembers) + R"(, "z": [])"),
       kRecord},
      {"the array form", R"({"main": [1280, 860, 312, 104, 300, 90, false, true, true, false]})",
       kRecord},
      {"x at the bottom of its range", with_value("x", "-2147483648"),
       changed([](WindowRecord& r) { r.x = -2147483647 - 1; })},
      {"x at the top of its range", with_value("x", "2147483647"),
       changed([](WindowRecord& r) { r.x = 2147483647; })},
      {"width at the top of its range", with_value("width", "4294967295"),
       changed([](WindowRecord& r) { r.width = 4294967295u; })},
      {"minus zero", with_value("prev_y", "-0"), changed([](WindowRecord& r) { r.prev_y = 0; })},
  };
  for (const auto& c : cases) {
    // The result is used only after ok() holds, and the size check shows that no window other than
    // "main" was made up.
    auto cache = read_state_file(c.text);
    ASSERT_TRUE(cache.ok()) << c.what;
    ASSERT_EQ(cache->size(), 1u) << c.what;
    EXPECT_EQ(cache->at("main"), c.main) << c.what;
  }
}

// A single bad detail refuses the whole file; there is no partial result. The range cases sit one
// step beyond those accepted above, such as 2147483648 for x. Numbers must be written as integers,
// so 860.0 is refused although its value is whole.
TEST(StateFileReader, RefusesEverythingElse) {
  struct Case {
    const char* what;
    std::string text;
  };
  // A complete, valid record, so that the repeated window and the bad label are the only faults in
  // the cases using it.
  const std::string record = "{" + std::string(kMembers) + "}";
  // The NUL cases append std::string(1, '\0') because a string built from a plain literal would
  // end at the NUL and never hold it. The "cut short" text keeps 60 characters, ending just after
  // the comma behind "y": 104.
  const Case cases[] = {
      {"empty", ""},
      {"white space only", " \n"},
      {"not an object", "[]"},
      {"a record that is a number", R"({"main": 3})"},
      {"a record that is null", R"({"main": null})"},
      {"a member missing",
       main_record(R"("width": 1280, "height": 860, "x": 312, "y": 104, "prev_x": 300,
                      "prev_y": 90, "maximized": false, "visible": true, "decorated": true)")},
      {"a member given twice", main_record(std::string(kMembers) + R"(, "x": 312)")},
      {"a window given twice", R"({"main": )" + record + R"(, "main": )" + record + "}"},
      {"x one past the top", with_value("x", "2147483648")},
      {"x one below the bottom", with_value("x", "-2147483649")},
      {"a negative width", with_value("width", "-1")},
      {"a width past 32 bits", with_value("width", "4294967296")},
      {"a fraction", with_value("height", "860.0")},
      {"an exponent", with_value("height", "8.6e2")},
      {"a number as text", with_value("y", R"("104")")},
      {"a number for a flag", with_value("visible", "1")},
      {"null for a flag", with_value("maximized", "null")},
      {"an object for a field", with_value("prev_x", "{}")},
      {"a short array", R"({"main": [1280, 860, 312, 104, 300, 90, false, true, true]})"},
      {"a long array", R"({"main": [1280, 860, 312, 104, 300, 90, false, true, true, false, 1]})"},
      {"an array out of order",
       R"({"main": [false, 860, 312, 104, 300, 90, 1280, true, true, false]})"},
      {"trailing garbage", main_record(kMembers) + " x"},
      {"a second object", main_record(kMembers) + "{}"},
      {"a byte-order mark", "\xEF\xBB\xBF" + main_record(kMembers)},
      {"a comment", "/* */" + main_record(kMembers)},
      {"cut short", main_record(kMembers).substr(0, 60)},
      {"a label that is not UTF-8", "{\"\xff\": " + record + "}"},
      // The JSON library's reader stops at a NUL byte, and would take what comes
      // before it for the whole file.
      {"a NUL byte after the object", main_record(kMembers) + std::string(1, '\0') + "junk"},
      {"a NUL byte alone after the object", main_record(kMembers) + std::string(1, '\0')},
      {"a NUL byte in white space", " " + std::string(1, '\0') + main_record(kMembers)},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(read_state_file(c.text).ok()) << c.what;
}

// The reader keeps a default record like any other; it is counts_as_none() that tells it apart, so
// callers must ask. A file with no windows, "{}", is valid, unlike an empty one.
TEST(StateFileReader, KeepsRecordsOfOtherWindowsAndDefaultRecords) {
  auto cache = read_state_file(
      R"({"main": [1280, 860, 312, 104, 300, 90, false, true, true, false],
          "other": [0, 0, 0, 0, 0, 0, false, true, true, false]})");
  ASSERT_TRUE(cache.ok());
  EXPECT_EQ(cache->size(), 2u);
  EXPECT_EQ(cache->at("main"), kRecord);
  EXPECT_TRUE(counts_as_none(cache->at("other")));
  EXPECT_TRUE(read_state_file("{}").ok());
}

// The default is not all zeros: visible and decorated are true. Each entry of almost differs from
// it in one field: width, prev_y or one of the four flags.
TEST(DefaultRecord, OnlyTheExactDefaultCountsAsNone) {
  EXPECT_TRUE(counts_as_none({0, 0, 0, 0, 0, 0, false, true, true, false}));
  const WindowRecord almost[] = {
      {1, 0, 0, 0, 0, 0, false, true, true, false},  {0, 0, 0, 0, 0, -1, false, true, true, false},
      {0, 0, 0, 0, 0, 0, true, true, true, false},   {0, 0, 0, 0, 0, 0, false, false, true, false},
      {0, 0, 0, 0, 0, 0, false, true, false, false}, {0, 0, 0, 0, 0, 0, false, true, true, true},
  };
  for (const auto& r : almost)
    EXPECT_FALSE(counts_as_none(r));
}

// The comparison is byte for byte: two-space indents, members in a fixed order, no newline at the
// end, and a bare "{}" for an empty cache. Record "b" is built from {} and comes out with visible
// and decorated true, which are WindowRecord's own defaults.
TEST(StateFileWriter, WritesTheExactLayout) {
  struct Case {
    const char* what;
    StateCache cache;
    std::string bytes;
  };
  const Case cases[] = {
      {"an empty cache", {}, "{}"},
      {"one record",
       {{"main", kRecord}},
       "{\n"
       "  \"main\": {\n"
       "    \"width\": 1280,\n"
       "    \"height\": 860,\n"
       "    \"x\": 312,\n"
       "    \"y\": 104,\n"
       "    \"prev_x\": 300,\n"
       "    \"prev_y\": 90,\n"
       "    \"maximized\": false,\n"
       "    \"visible\": true,\n"
       "    \"decorated\": true,\n"
       "    \"fullscreen\": false\n"
       "  }\n"
       "}"},
      {"several records, the ends of the ranges and the other flags",
       {{"a", {4294967295u, 0, -2147483647 - 1, 2147483647, -1, 1, true, false, false, true}},
        {"b", {}}},
       "{\n"
       "  \"a\": {\n"
       "    \"width\": 4294967295,\n"
       "    \"height\": 0,\n"
       "    \"x\": -2147483648,\n"
       "    \"y\": 2147483647,\n"
       "    \"prev_x\": -1,\n"
       "    \"prev_y\": 1,\n"
       "    \"maximized\": true,\n"
       "    \"visible\": false,\n"
       "    \"decorated\": false,\n"
       "    \"fullscreen\": true\n"
       "  },\n"
       "  \"b\": {\n"
       "    \"width\": 0,\n"
       "    \"height\": 0,\n"
       "    \"x\": 0,\n"
       "    \"y\": 0,\n"
       "    \"prev_x\": 0,\n"
       "    \"prev_y\": 0,\n"
       "    \"maximized\": false,\n"
       "    \"visible\": true,\n"
       "    \"decorated\": true,\n"
       "    \"fullscreen\": false\n"
       "  }\n"
       "}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(write_state_file(c.cache), c.bytes) << c.what;
}

TEST(StateFileWriter, EscapesLabelsAsJsonStringsAndReadsThemBack) {
  std::string label = "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f \xc3\xa9\xf0\x9f\x98\x80";
  label.push_back('\0');
  const std::string bytes = write_state_file({{label, kRecord}});
  // Compares everything before the first ": {", that is the opening brace, the indent and the
  // quoted label.
  EXPECT_EQ(bytes.substr(0, bytes.find(": {")),
            "{\n  \"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xc3\xa9\xf0\x9f\x98\x80"
            "\\u0000\"");
  auto back = read_state_file(bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->begin()->first, label);
  EXPECT_EQ(back->begin()->second, kRecord);
}

} // namespace
} // namespace corvane::state
