// One program run for the whole-process benchmarks: a fresh profile (home, XDG
// folders, a runtime folder of its own), a session of its own, and an environment
// marker, so that every process the run starts is found again, also those that were
// re-parented to init, and nothing is shared with the run before it.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"

namespace corvane::bench {

// A fresh set of the folders a desktop program keeps its state in.
class Profile {
public:
  Profile() {
    char name[] = "/tmp/corvane-bench-XXXXXX";
    if (!mkdtemp(name)) return;
    root_ = name;
    for (const char* dir : {"home", "data", "config", "cache", "runtime"})
      std::filesystem::create_directory(root_ + "/" + dir);
    chmod((root_ + "/runtime").c_str(), 0700);
  }
  ~Profile() {
    std::error_code ignored; // a late cache write may race the removal
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  const std::string& root() const { return root_; }

  // This process's environment with the folders replaced and `marker` added.
  std::vector<std::string> environment(const std::string& marker) const {
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view text(*entry);
      bool replaced = text.starts_with("CORVANE_BENCH_RUN=");
      for (const auto& [name, dir] : folders)
        replaced = replaced || text.starts_with(std::string(name) + "=");
      if (!replaced) env.emplace_back(text);
    }
    for (const auto& [name, dir] : folders)
      env.push_back(std::string(name) + "=" + root_ + "/" + dir);
    env.push_back("CORVANE_BENCH_RUN=" + marker);
    return env;
  }

private:
  std::string root_;
};

// Fields of /proc/<pid>/stat after the command name.
struct Stat {
  char state = '?';
  pid_t parent = 0, group = 0, session = 0;
};

inline bool read_stat(pid_t pid, Stat& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 2));
  return static_cast<bool>(rest >> out.state >> out.parent >> out.group >> out.session);
}

inline bool has_marker(pid_t pid, const std::string& entry) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  for (std::string text; std::getline(in, text, '\0');)
    if (text == entry) return true;
  return false;
}

inline std::vector<pid_t> all_pids() {
  std::vector<pid_t> out;
  DIR* dir = opendir("/proc");
  while (dirent* e = dir ? readdir(dir) : nullptr) {
    const pid_t pid = std::atoi(e->d_name);
    if (pid > 0) out.push_back(pid);
  }
  if (dir) closedir(dir);
  return out;
}

// Context switches so far of each thread of the process, by thread id. A thread that
// ends between the listing and the read is left out: read as zero, it would make the
// next sample's count look like a fall.
inline std::map<pid_t, long> context_switches(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::map<pid_t, long> out;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path().string() + "/status");
    long total = 0;
    int fields = 0;
    for (std::string line; std::getline(status, line);)
      for (std::string_view field : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"})
        if (line.starts_with(field)) {
          total += std::atol(line.c_str() + field.size());
          ++fields;
        }
    if (fields == 2) out[std::atoi(task.path().filename().c_str())] = total;
  }
  return out;
}

inline std::string command_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// A program started in a session of its own with a fresh profile. The profile is
// made first, so that the program's arguments can name it and the clock can start
// at the spawn.
class Run {
public:
  Run() {
    static int counter = 0;
    marker_ = std::to_string(getpid()) + "-" + std::to_string(++counter);
  }
  ~Run() { stop(); }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  bool start(const std::string& program, std::vector<std::string> args) {
    if (pid_ > 0) return false;
    std::vector<std::string> env_texts = profile_.environment(marker_);
    std::vector<char*> env;
    for (auto& text : env_texts)
      env.push_back(text.data());
    env.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), env.data()) == 0)
      pid_ = pid;
    posix_spawnattr_destroy(&attr);
    return pid_ > 0;
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const Profile& profile() const { return profile_; }

  // The run's processes: its session (the program is the session leader) and any
  // process that carries its marker, wherever it was re-parented.
  std::vector<pid_t> members() const {
    std::vector<pid_t> out;
    if (pid_ <= 0) return out;
    const std::string entry = "CORVANE_BENCH_RUN=" + marker_;
    for (pid_t pid : all_pids()) {
      Stat stat;
      if (!read_stat(pid, stat) || stat.state == 'Z') continue;
      if (stat.session == pid_ || has_marker(pid, entry)) out.push_back(pid);
    }
    return out;
  }

  // Ends the run: asks the program to end, then kills what is left of the run. The
  // program is reaped last, so its id (and its session's) cannot have been reused
  // while the others are signalled.
  void stop() {
    if (pid_ <= 0) return;
    corvane::test::signal_child(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    siginfo_t info{};
    while (std::chrono::steady_clock::now() < deadline) {
      info.si_pid = 0;
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int pass = 0; pass < 50; ++pass) {
      const auto left = members();
      bool alive = false;
      for (pid_t pid : left)
        if (pid > 0 && pid != pid_) {
          corvane::test::signal_child(pid, SIGKILL);
          alive = true;
        }
      if (!alive) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    corvane::test::signal_child(pid_, SIGKILL);
    corvane::test::wait_child(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  Profile profile_;
  std::string marker_;
  pid_t pid_ = -1;
};

} // namespace corvane::bench
