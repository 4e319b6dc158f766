// Overflows a signed int on every input: the sanitizer builds' check that a report of
// undefined behaviour fails the run that meets it, rather than being printed and
// passed over. A fuzz target in fuzz builds; with CORVANE_UB_PROBE_MAIN, a program.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t size) {
  volatile int largest = INT_MAX;
  const int sum = largest + static_cast<int>(size % 2 + 1);
  std::printf("%d\n", sum);
  return 0;
}

#ifdef CORVANE_UB_PROBE_MAIN
int main() {
  return LLVMFuzzerTestOneInput(nullptr, 0);
}
#endif
