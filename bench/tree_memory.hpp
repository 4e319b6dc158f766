// The memory of a process tree, three ways:
//   - distinct resident pages: every physical page mapped by any process of the tree,
//     counted once (from /proc/<pid>/pagemap, which shows page frame numbers to root
//     only). What the tree holds in RAM, whatever else runs.
//   - USS: the pages private to each process, summed. Pages the tree's processes
//     share among themselves count in neither USS nor per process.
//   - PSS: each page divided among every process on the machine that maps it, so it
//     moves with whatever else runs (another WebKit program lowers ours).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corvane::bench {

struct TreeMemory {
  double distinct_mib = 0, uss_mib = 0, pss_mib = 0;
  bool frames_visible = false; // false without root: page frame numbers read as zero
};

// Private_Clean + Private_Dirty, and Pss, of one process in KiB.
inline void add_rollup(pid_t pid, long& uss_kib, long& pss_kib) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    const auto value = [&] { return std::atol(line.c_str() + line.find(':') + 1); };
    if (line.starts_with("Pss:")) pss_kib += value();
    if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:"))
      uss_kib += value();
  }
}

// The address ranges of a process's mappings that have resident pages (from smaps,
// so that the engine's reserved but untouched gigabytes are not walked).
inline std::vector<std::pair<std::uint64_t, std::uint64_t>> resident_ranges(pid_t pid) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::uint64_t from = 0, to = 0;
  for (std::string line; std::getline(in, line);) {
    unsigned long long a = 0, b = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &a, &b) == 2) {
      from = a;
      to = b;
    } else if (line.starts_with("Rss:") && std::atol(line.c_str() + 4) > 0) {
      out.emplace_back(from, to);
    }
  }
  return out;
}

// Adds the frame numbers of the resident pages of `pid` to `frames`.
inline void add_frames(pid_t pid, std::unordered_set<std::uint64_t>& frames) {
  const long page = sysconf(_SC_PAGESIZE);
  const int fd = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY);
  if (fd < 0) return;
  std::vector<std::uint64_t> entries(8192);
  for (const auto& [from, to] : resident_ranges(pid)) {
    for (std::uint64_t at = from; at < to;) {
      const std::size_t count =
          std::min<std::uint64_t>(entries.size(), (to - at) / static_cast<std::uint64_t>(page));
      const ssize_t got = pread(fd, entries.data(), count * 8,
                                static_cast<off_t>(at / static_cast<std::uint64_t>(page) * 8));
      if (got <= 0) break;
      for (ssize_t i = 0; i < got / 8; ++i) {
        const std::uint64_t e = entries[static_cast<std::size_t>(i)];
        if (e >> 63 & 1) frames.insert(e & ((std::uint64_t{1} << 55) - 1)); // present: its PFN
      }
      at += static_cast<std::uint64_t>(got / 8) * static_cast<std::uint64_t>(page);
    }
  }
  close(fd);
}

inline TreeMemory tree_memory(const std::vector<pid_t>& tree) {
  std::unordered_set<std::uint64_t> frames;
  long uss_kib = 0, pss_kib = 0;
  for (pid_t pid : tree) {
    add_frames(pid, frames);
    add_rollup(pid, uss_kib, pss_kib);
  }
  TreeMemory m;
  m.frames_visible = !(frames.size() <= 1 && frames.contains(0));
  const double page_mib = static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
  m.distinct_mib = m.frames_visible ? static_cast<double>(frames.size()) * page_mib : 0;
  m.uss_mib = static_cast<double>(uss_kib) / 1024.0;
  m.pss_mib = static_cast<double>(pss_kib) / 1024.0;
  return m;
}

// The private pages of one process (USS), in MiB.
inline double uss_mib(pid_t pid) {
  long uss_kib = 0, pss_kib = 0;
  add_rollup(pid, uss_kib, pss_kib);
  return static_cast<double>(uss_kib) / 1024.0;
}

} // namespace corvane::bench
