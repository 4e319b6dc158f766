// gen_assets <assets folder>: redraws the application icons and the tray image.
#include <cstdio>

#include "tools/gen_assets/generate.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_assets <assets folder>\n");
    return 2;
  }
  auto written = corvane::gen_assets::write_assets(argv[1]);
  if (!written.ok()) {
    std::fprintf(stderr, "gen_assets: %s\n", written.error().message.c_str());
    return 1;
  }
  return 0;
}
