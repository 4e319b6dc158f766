// render_offline_page <template> <production origin> <output>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/embed/offline_page.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: render_offline_page <template> <origin> <output>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "render_offline_page: cannot read %s\n", argv[1]);
    return 1;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string page_template((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  auto page = corvane::embed::render_offline_page(page_template, argv[2]);
  if (!page.ok()) {
    std::fprintf(stderr, "render_offline_page: %s\n", page.error().message.c_str());
    return 1;
  }
  // The output is opened, and so truncated, only after rendering succeeded; a bad template or
  // origin leaves an existing file as it was.
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << page.value();
  // Closing flushes the buffer, so the test below also sees late write errors.
  out.close();
  if (!out) {
    std::fprintf(stderr, "render_offline_page: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
