// Cost of the window-state file: a save of the one-window file as quitting makes it
// (refresh from the window, serialise, write beside and put in place), and the writes
// a 1,000-event drag causes, which must be none. On the headless runtime, in a
// private temporary folder.
#include <sys/inotify.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "shell/builder.hpp"
#include "shell/mock/mock_runtime.hpp"
#include "state/window_state.hpp"

namespace {

namespace fs = std::filesystem;
using namespace corvane;

// The headless client with only the window-state facility and a main window.
struct Client {
  Client() {
    std::string name = (fs::temp_directory_path() / "corvane-state-bench-XXXXXX").string();
    if (!mkdtemp(name.data())) std::abort();
    root = name;
    shell::Builder builder(
        [this]() -> Result<std::unique_ptr<shell::Runtime>> {
          auto made = std::make_unique<shell::mock::MockRuntime>();
          made->roaming_folder = root;
          rt = made.get();
          return std::unique_ptr<shell::Runtime>(std::move(made));
        },
        {"corvane"});
    builder.install(std::make_unique<state::WindowStateFacility>(
        "com.corvane.bench", state::kAllKinds, std::string(state::kStateFileName)));
    auto made = builder.build();
    if (!made) std::abort();
    built.emplace(std::move(made.value()));
    facility = built->app().facility<state::WindowStateFacility>();
    shell::WindowOptions options{.label = "main",
                                 .url = *url::Url::parse("https://app.corvane.example/"),
                                 .title = "Corvane",
                                 .inner_size = {1280, 860},
                                 .min_inner_size = {420, 600},
                                 .resizable = true,
                                 .on_navigation = {},
                                 .on_new_window = {},
                                 .top_frame_filters = {},
                                 .on_quit_key = {}};
    if (!built->app().create_window(options)) std::abort();
    main = rt->window("main");
  }
  ~Client() {
    built.reset();
    fs::remove_all(root);
  }

  fs::path folder() const { return root / "com.corvane.bench"; }

  fs::path root;
  shell::mock::MockRuntime* rt = nullptr;
  std::optional<shell::Built> built;
  state::WindowStateFacility* facility = nullptr;
  shell::mock::MockWindow* main = nullptr;
};

void BM_save_one_window_file(benchmark::State& state) {
  Client client;
  for (auto _ : state) {
    auto saved = client.facility->save(client.built->app(), state::kAllKinds);
    if (!saved) state.SkipWithError(saved.error().message.c_str());
  }
}
BENCHMARK(BM_save_one_window_file)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Moves and resizes only change the record in memory: the folder sees no write.
void BM_drag_of_1000_events(benchmark::State& state) {
  Client client;
  fs::create_directories(client.folder());
  const int watch = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(watch, client.folder().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
  for (auto _ : state) {
    for (int i = 0; i < 500; ++i) {
      client.main->user_moves({100 + i, 80 + i / 2});
      client.main->user_resizes({900u + i, 700u + i});
    }
  }
  char buffer[4096];
  long events = 0;
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
    for (ssize_t at = 0; at < n; ++events)
      at += static_cast<ssize_t>(sizeof(inotify_event) +
                                 reinterpret_cast<const inotify_event*>(buffer + at)->len);
  close(watch);
  state.counters["file_writes"] = static_cast<double>(events);
  if (events != 0) state.SkipWithError("a drag wrote to the state folder");
}
BENCHMARK(BM_drag_of_1000_events)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
