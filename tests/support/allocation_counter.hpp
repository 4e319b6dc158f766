// Counts every allocation made through operator new in the test binary that links
// corvane_allocation_counter, for tests of code that must not touch the heap.
#pragma once

namespace corvane::test {

long allocations();

} // namespace corvane::test
