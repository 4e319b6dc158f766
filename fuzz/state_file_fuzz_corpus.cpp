// Runs the state-file fuzz body over files the writer makes and files on the edges of
// the reader's rules (the array form, members of other kinds, the ends of the number
// ranges, escapes in labels, a NUL byte after the object), and over every prefix of each.
#include <string>
#include <vector>

#include "fuzz/corpus.hpp"
#include "state/state_file.hpp"

namespace {

using corvane::state::StateCache;
using corvane::state::WindowRecord;
using corvane::state::write_state_file;

std::vector<std::string> seeds() {
  const WindowRecord record{1280, 860, 312, 104, 300, 90, false, true, true, false};
  return {
      write_state_file({}),
      write_state_file({{"main", record}}),
      write_state_file(
          {{"main", record},
           {"a\"\\\n\x01\xc3\xa9",
            {4294967295u, 0, -2147483647 - 1, 2147483647, -1, 1, true, false, false, true}}}),
      R"({"main": [1280, 860, 312, 104, 300, 90, false, true, true, false]})",
      R"( {"main": {"z": {"a": [1, {"b": null}]}, "fullscreen": false, "decorated": true,
          "visible": true, "maximized": false, "prev_y": 90, "prev_x": 300, "y": -0,
          "x": -2147483648, "height": 4294967295, "width": 0}} )",
      R"({"main": {"width": 1, "width": 1}})",
      R"({"main": [1, 2, 3, 4, 5, 6, true, true, true, true, 7]})",
      R"({"main": {"width": 1e3}, "\ud83d\ude00": []})",
      R"({"a": [0, 0, 0, 0, 0, 0, false, true, true, false], "a": [])",
      write_state_file({{"main", record}}) + std::string(1, '\0') + "junk",
  };
}

} // namespace

int main(int argc, char** argv) {
  return corvane::fuzz::run_corpus(seeds(), argc, argv);
}
