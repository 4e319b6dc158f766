// The window-geometry facility in the client as start-up builds it, on the headless
// runtime: what a run restores from the file, what it records, and when it writes.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/mock/mock_runtime.hpp"
#include "state/state_file.hpp"
#include "state/window_state.hpp"
#include "tests/support/mock_client.hpp"

namespace corvane::state {
namespace {

namespace fs = std::filesystem;
using shell::mock::MockRuntime;
using shell::mock::MockWindow;
using Strings = std::vector<std::string>;

// The page given as the caller when a test runs a page command directly.
constexpr std::string_view kPage = "https://app.corvane.example/inbox";

// Counts the times the state file is put in place (renamed over, or written and
// closed), by watching its folder.
class WriteCounter {
public:
  // Counting starts with construction, and the folder must exist by then. The descriptor is
  // non-blocking so that writes() can empty the queue and return instead of waiting for another
  // event.
  explicit WriteCounter(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
    // A rename into the folder reports IN_MOVED_TO, a direct write IN_CLOSE_WRITE. A temporary
    // file closed under another name and then renamed counts once, because writes() looks only at
    // the final name.
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~WriteCounter() {
    if (fd_ >= 0) close(fd_);
  }
  // Reads all events queued so far and returns the running total since construction, not the
  // number since the last call. A test can therefore expect 0 during a run and 1 after it.
  int writes() {
    // Event records are read in place through a cast, so the buffer needs their alignment. It must
    // also have room for at least one record with its name, or the read fails.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      // An empty queue makes the non-blocking read return -1, which is the normal way out of the
      // loop.
      if (n <= 0) return writes_;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Events on the folder itself carry no name and have length 0, so the length is checked
        // before the name is read.
        if (event->len > 0 && kStateFileName == event->name) ++writes_;
        // Records vary in size: the fixed header plus the name with its padding. Stepping by the
        // header alone would land inside a name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

private:
  int fd_;
  int writes_ = 0;
};

// Geometry requests of the main window, in order.
Strings geometry_requests(const Strings& log) {
  // Prefixes, since most of these requests carry values: "main.set_inner_size 800x600" matches the
  // third. No entry is a prefix of another, so a log line is copied at most once. Queries,
  // navigation and other requests drop out.
  static const std::string_view kinds[] = {"main.set_decorated",  "main.set_outer_position",
                                           "main.set_inner_size", "main.maximize",
                                           "main.set_fullscreen", "main.show",
                                           "main.hide",           "main.set_focus"};
  Strings out;
  for (const auto& line : log)
    for (auto kind : kinds)
      if (line.rfind(kind, 0) == 0) out.push_back(line);
  return out;
}

// Each test has its own folder tree. The usual order is store() for an earlier run's file, build()
// to create the client that reads it, run_with() or run_then_quit() to act on the window, then
// saved() for what was written. Start-up and exit handling happen only inside run(), so anything
// to be done in between is queued as an idle step beforehand.
class WindowState : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in the buffer it is given, so the name has to be a
    // modifiable string.
    std::string name = (fs::temp_directory_path() / "corvane-window-state-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root = name;
    // Matches where the client looks: build() makes root its roaming folder, and the state file
    // lies in the subfolder named after the application id.
    folder = root / std::string(test::mock_config().app_id);
    file = folder / std::string(kStateFileName);
    // The folder is made before the counter, which cannot watch one that does not exist.
    fs::create_directories(folder);
    counter.emplace(folder);
  }
  void TearDown() override {
    // The client goes first, so it no longer exists when its folder is removed.
    client.reset();
    fs::remove_all(root);
  }

  // Writes the file as an earlier run would have; the counter starts after it.
  void store(const StateCache& cache) {
    // The temporary stream closes at the end of this statement. The new counter starts after that,
    // so this write is not counted as one of the client's.
    std::ofstream(file, std::ios::binary) << write_state_file(cache);
    counter.emplace(folder);
  }
  std::string contents() const {
    // A missing file reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Empty when the text does not read as a state file. Tests that go straight to saved()->at()
  // rely on a file having been written.
  std::optional<StateCache> saved() const {
    auto cache = read_state_file(contents());
    if (!cache) return std::nullopt;
    return cache.value();
  }

  // Builds the client (which reads the file); `prepare` may change the runtime first.
  void build(std::function<void(MockRuntime&)> prepare = {}) {
    // Creates the client without running it. The lambda holds its own copy of `prepare`, so it
    // does not depend on this function's parameter.
    client.emplace(Strings{"corvane"}, "https://app.corvane.example",
                   [this, prepare](MockRuntime& rt) {
                     // Points the client at the test's folder before `prepare` runs, so a test's
                     // own changes come last.
                     rt.roaming_folder = root;
                     if (prepare) prepare(rt);
                   });
  }
  // Runs set-up, then `during` once the loop is idle, then quits from the tray.
  // Returns the run's status.
  // Runs set-up, then `during` once the loop is idle; the run then ends as the loop
  // runs dry, with the exit handling.
  void run_with(std::function<void(MockWindow&)> during) {
    // Queued before run(), which does not return until the run is over. `during` must hold a
    // function here, whereas run_then_quit() accepts an empty one.
    client->rt->idle_steps.push_back([this, during] { during(*client->main()); });
    client->run();
  }
  int run_then_quit(std::function<void(MockWindow&)> during = {}) {
    // The menu choice comes after `during` in the same step, so the quit sees the window as the
    // test left it.
    client->rt->idle_steps.push_back([this, during] {
      if (during) during(*client->main());
      client->rt->tray("corvane-tray")->choose("quit");
    });
    return client->run();
  }
  // Valid only after build(); the facility belongs to the current client and goes with it.
  WindowStateFacility& facility() { return *client->app().facility<WindowStateFacility>(); }
  // The facility's command itself; the dispatcher's admission is tested with the bridge.
  shell::CommandResult call(std::string_view command, std::string_view args) {
    // Looks the command up by name and runs it with the raw JSON text as its arguments, as a call
    // from the main window. An unknown name becomes a failure rather than a crash.
    const auto* found = client->app().find_page_command(command);
    if (!found) return fail("not offered");
    const url::Url page = *url::Url::parse(kPage);
    return found->run(client->app(), {command, args, page, "main"});
  }
  void page_saves_and_restores(MockWindow& w);

  fs::path root, folder, file;
  std::optional<WriteCounter> counter;
  std::optional<test::MockClient> client;
};

// In order: width, height, x, y, the previous x and y, then maximised, visible, decorated and full
// screen. At 800 wide from x 1800 it hangs off a 1920-wide screen, but its corner is on it, so it
// is still moved there.
const WindowRecord kNormal{800, 600, 1800, 900, 1700, 800, false, true, true, false};

// With nothing stored there is no restore, only the showing and focusing that start-up does. The
// record comes from the window itself, 1280x860 at 0,0, and stays in memory until the quit writes
// it once.
TEST_F(WindowState, WithoutAFileTheWindowAsBuiltBecomesItsRecordAndIsWrittenAtQuit) {
  build();
  EXPECT_EQ(run_then_quit([&](MockWindow&) {
              EXPECT_EQ(facility().record("main"),
                        (WindowRecord{1280, 860, 0, 0, 0, 0, false, true, true, false}));
              EXPECT_EQ(counter->writes(), 0);
            }),
            0);
  EXPECT_EQ(geometry_requests(client->rt->log), (Strings{"main.show", "main.set_focus"}));
  EXPECT_EQ(counter->writes(), 1);
  ASSERT_TRUE(saved());
  EXPECT_EQ(*saved(), (StateCache{{"main", {1280, 860, 0, 0, 0, 0, false, true, true, false}}}));
}

// A restore runs in a fixed order: frame, position, size, maximised, full screen, then show and
// focus. Each case leaves out or changes one part of that, and the comparison covers the whole
// sequence.
TEST_F(WindowState, RestoresTheStoredRecordStepByStep) {
  struct Case {
    const char* what;
    WindowRecord stored;
    Strings requests;
    corvane::PhysicalPosition position;
  };
  WindowRecord off = kNormal;
  // At -5000 a window 800 wide ends at -4200, well clear of the screen. The position request is
  // left out, and the window stays at 0,0 where it was built.
  off.x = off.y = -5000;
  WindowRecord hanging = kNormal;
  hanging.x = 1700; // hangs off the right edge of the one 1920-wide screen
  WindowRecord maximized = kNormal;
  maximized.maximized = true;
  // A maximised window's own position is the corner of the work area. The place to go back to is
  // the previous position, 1700,800, which the expected move uses.
  maximized.x = maximized.y = 0;
  WindowRecord hidden = kNormal;
  // The restore then asks for neither show nor focus, yet the window must still end up visible.
  hidden.visible = false;
  WindowRecord frameless = kNormal;
  frameless.decorated = false;
  frameless.fullscreen = true;
  const Case cases[] = {
      {"entirely off every monitor: sized, not moved",
       off,
       {"main.set_decorated true", "main.set_inner_size 800x600", "main.set_fullscreen false",
        "main.show", "main.set_focus"},
       {0, 0}},
      {"one corner on a monitor: moved",
       hanging,
       {"main.set_decorated true", "main.set_outer_position 1700,900",
        "main.set_inner_size 800x600", "main.set_fullscreen false", "main.show", "main.set_focus"},
       {1700, 900}},
      {"maximised: moved to where it was before, sized, then maximised",
       maximized,
       {"main.set_decorated true", "main.set_outer_position 1700,800",
        "main.set_inner_size 800x600", "main.maximize", "main.set_fullscreen false", "main.show",
        "main.set_focus"},
       {0, 0}}, // maximising filled the work area
      {"visible false: neither shown nor hidden",
       hidden,
       {"main.set_decorated true", "main.set_outer_position 1800,900",
        "main.set_inner_size 800x600", "main.set_fullscreen false"},
       {1800, 900}},
      {"without a frame, full screen",
       frameless,
       {"main.set_decorated false", "main.set_outer_position 1800,900",
        "main.set_inner_size 800x600", "main.set_fullscreen true", "main.show", "main.set_focus"},
       {1800, 900}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store({{"main", c.stored}});
    build();
    // Checked while the loop is still running, before the exit handling can update the record from
    // the window.
    run_with([&](MockWindow& w) {
      EXPECT_EQ(geometry_requests(client->rt->log), c.requests);
      EXPECT_EQ(w.position, c.position);
      EXPECT_TRUE(w.visible);
      // The restore's own moves and resizes were not recorded.
      EXPECT_EQ(facility().record("main"), c.stored);
    });
    // Ends this client before the next case stores its file.
    client.reset();
  }
}

// A stored record of default values must not be restored, or the window would take on its values.
// The run goes as if there were no file, and the quit replaces the record with the real 1280x860.
TEST_F(WindowState, ARecordEqualToTheDefaultCountsAsNone) {
  store({{"main", WindowRecord{}}});
  build();
  run_then_quit();
  EXPECT_EQ(geometry_requests(client->rt->log), (Strings{"main.show", "main.set_focus"}));
  EXPECT_EQ(saved()->at("main"), (WindowRecord{1280, 860, 0, 0, 0, 0, false, true, true, false}));
}

// The size request fails, so maximising, full screen, show and focus are never asked for. The
// steps before it, frame and position, stand.
TEST_F(WindowState, AFailedRequestEndsTheRestoreAtThatStep) {
  WindowRecord maximized = kNormal;
  maximized.maximized = true;
  store({{"main", maximized}});
  build([](MockRuntime& rt) { rt.failing.insert("main.set_inner_size 800x600"); });
  run_then_quit([](MockWindow& w) { w.user_moves({10, 20}); });
  EXPECT_EQ(geometry_requests(client->rt->log),
            (Strings{"main.set_decorated true", "main.set_outer_position 1700,800",
                     "main.set_inner_size 800x600"}));
  EXPECT_FALSE(client->main()->maximized);
  // Still tracked: the move was recorded.
  EXPECT_EQ(saved()->at("main").x, 10);
  // A move shifts the old position into the previous one: x was 1800, so after the move to 10 the
  // previous x is 1800 and no longer the stored 1700.
  EXPECT_EQ(saved()->at("main").prev_x, 1800);
}

// Covers both halves: what a maximised window writes at quit, and how the next client turns that
// back into a normal place plus a maximise.
TEST_F(WindowState, MaximisedAtQuitKeepsTheLastNormalGeometryAndComesBackMaximised) {
  build();
  run_then_quit([](MockWindow& w) {
    w.user_moves({300, 200});
    w.user_resizes({1000, 700});
    ASSERT_TRUE(w.maximize().ok()); // moves to the work area's corner and fills it
  });
  // The user's move set 300,200. Maximising then moved the window to 0,0, which pushed 300,200
  // into the previous position. The resize that came with it was ignored, so the size stays
  // 1000x700.
  const WindowRecord written{1000, 700, 0, 0, 300, 200, true, true, true, false};
  EXPECT_EQ(saved()->at("main"), written);

  // The second client reads the file the first one wrote, so the first has to be finished with.
  client.reset();
  build();
  client->run();
  EXPECT_EQ(geometry_requests(client->rt->log),
            (Strings{"main.set_decorated true", "main.set_outer_position 300,200",
                     "main.set_inner_size 1000x700", "main.maximize", "main.set_fullscreen false",
                     "main.show", "main.set_focus"}));
  EXPECT_TRUE(client->main()->maximized);
}

TEST_F(WindowState, MinimisedAtQuitWritesTheLastNormalValues) {
  build();
  run_then_quit([](MockWindow& w) {
    w.user_moves({200, 100});
    w.user_resizes({1000, 700});
    // Set before the parking move and resize, because the facility asks the window whether it is
    // minimised when they arrive. Neither they nor the save at quit may replace 1000x700 at
    // 200,100.
    w.minimized = true;
    w.user_moves({-32000, -32000}); // where some systems park minimised windows
    w.user_resizes({160, 28});
  });
  EXPECT_EQ(saved()->at("main"),
            (WindowRecord{1000, 700, 200, 100, 0, 0, false, true, true, false}));
}

TEST_F(WindowState, ResizesOfAMaximisedWindowAreIgnoredButItsMovesAreNot) {
  build();
  run_then_quit([&](MockWindow& w) {
    // Set directly, so the window sends no notification of its own and only the three calls below
    // are under test.
    w.maximized = true;
    w.user_resizes({1920, 1040});
    w.user_moves({0, 0});
    w.user_moves({5, 5});
    // The size remains 1280x860 and the position follows to 5,5, with 0,0 as the previous one. The
    // maximised field is still false: moves do not update it.
    EXPECT_EQ(facility().record("main"),
              (WindowRecord{1280, 860, 5, 5, 0, 0, false, true, true, false}));
  });
}

// Both conditions are really set, but the window cannot be asked about them. The move and the
// resize are then recorded as for a normal window, rather than dropped.
TEST_F(WindowState, FailedQueriesCountAsNotMaximisedAndNotMinimised) {
  build([](MockRuntime& rt) {
    rt.failing.insert("main.is_maximized");
    rt.failing.insert("main.is_minimized");
  });
  client->rt->idle_steps.push_back([&] {
    client->main()->maximized = client->main()->minimized = true;
    client->main()->user_moves({7, 8});
    client->main()->user_resizes({900, 650});
    EXPECT_EQ(facility().record("main"),
              (WindowRecord{900, 650, 7, 8, 0, 0, false, true, true, false}));
  });
  client->run();
}

TEST_F(WindowState, ABurstOfMovesAndResizesWritesNothingAndQuittingWritesOnce) {
  build();
  run_then_quit([&](MockWindow& w) {
    for (int i = 0; i < 1000; ++i) {
      w.user_moves({i, i / 2});
      w.user_resizes({800u + i, 600u + i});
    }
    EXPECT_EQ(counter->writes(), 0);
  });
  EXPECT_EQ(counter->writes(), 1);
  // From the last two rounds: i = 999 gives 1799x1599 at 999,499, and i = 998 left 998,499 as the
  // previous position. Integer division makes both y values 499.
  EXPECT_EQ(saved()->at("main"),
            (WindowRecord{1799, 1599, 999, 499, 998, 499, false, true, true, false}));
}

TEST_F(WindowState, QuittingWhileHiddenWritesVisibleFalseAndTheNextRunStillShows) {
  build();
  run_then_quit([](MockWindow& w) {
    w.position = {40, 30};                // a move the system did not report
    EXPECT_FALSE(w.fire_close_request()); // only hides
  });
  // The position is right although no move was reported, so the save at quit asks the window for
  // it. Hiding is recorded as visible false.
  EXPECT_EQ(saved()->at("main"),
            (WindowRecord{1280, 860, 40, 30, 0, 0, false, false, true, false}));

  client.reset();
  build();
  client->run();
  // No show or focus request here, since the record says the window was not visible. It must be
  // visible all the same, or the user would start the client and see nothing.
  EXPECT_EQ(geometry_requests(client->rt->log),
            (Strings{"main.set_decorated true", "main.set_outer_position 40,30",
                     "main.set_inner_size 1280x860", "main.set_fullscreen false"}));
  EXPECT_TRUE(client->main()->visible);
}

TEST_F(WindowState, RecordsOfOtherWindowsAreKeptAndWrittenBack) {
  // This client has no window called "settings". Its record uses negative positions and a
  // non-default value for each condition, so a field lost or reset on the way through would show.
  const WindowRecord other{300, 200, -10, -20, 1, 2, true, false, false, true};
  store({{"main", kNormal}, {"settings", other}});
  build();
  run_then_quit([](MockWindow& w) { w.user_moves({100, 100}); });
  EXPECT_EQ(saved()->at("settings"), other);
  EXPECT_EQ(saved()->at("main").x, 100);
}

TEST_F(WindowState, AMissingOrMalformedFileGivesAnEmptyCacheSilently) {
  // An array where an object belongs, text that breaks off, and a negative width: the first and
  // last are valid JSON with the wrong content.
  const std::string bad[] = {R"({"main": [800, 600]})", "{", R"({"main": {"width": -1}})"};
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    // Written directly, because store() can only produce a well-formed file.
    std::ofstream(file, std::ios::binary) << text;
    build();
    run_then_quit();
    EXPECT_EQ(geometry_requests(client->rt->log), (Strings{"main.show", "main.set_focus"}));
    ASSERT_TRUE(saved()); // replaced by a good file
    EXPECT_EQ(saved()->size(), 1u);
    client.reset();
  }
}

TEST_F(WindowState, AFolderThatCannotBeWrittenStillQuitsWithZero) {
  // A regular file takes the folder's place, so the folder can neither be used nor made again. The
  // save at quit fails, and the exit status must not show it.
  fs::remove_all(folder);
  std::ofstream(folder) << "a file where the folder goes";
  build();
  EXPECT_EQ(run_then_quit(), 0);
  EXPECT_EQ(client->rt->exit_status, 0);
}

TEST_F(WindowState, WithoutAGlobalPositionOnlySizeAndConditionAreKept) {
  store({{"main", kNormal}});
  build([](MockRuntime& rt) { rt.global_positions = false; });
  run_then_quit([](MockWindow& w) {
    w.user_moves({10, 10});
    w.user_resizes({1000, 700});
  });
  EXPECT_EQ(geometry_requests(client->rt->log),
            (Strings{"main.set_decorated true", "main.set_inner_size 800x600",
                     "main.set_fullscreen false", "main.show", "main.set_focus"}));
  // The move to 10,10 leaves no trace: both stored positions stay as they were, and only the new
  // size is taken over. Nor does the restore ask for a position.
  WindowRecord expected = kNormal;
  expected.width = 1000;
  expected.height = 700;
  EXPECT_EQ(saved()->at("main"), expected);
}

// A window fits the work area with its frame: the first one on a small screen, and a
// stored size that no screen here holds (X11 makes no window of 32767 pixels or more,
// and the web view then never starts). One spread over two monitors keeps its size.
TEST_F(WindowState, WindowsAreFittedToTheWorkAreasFrameAndAll) {
  struct Case {
    const char* what;
    std::vector<corvane::Monitor> monitors;
    corvane::FrameExtents frame;
    std::optional<corvane::PhysicalSize> stored;
    Strings requests;
    corvane::PhysicalSize saved;
  };
  // Each monitor has its full area, its work area and its scale. The laptop loses 28 of its 768
  // rows, leaving 740; the second screen begins where the first ends, at x 1366.
  const corvane::Monitor laptop{{{0, 0}, {1366, 768}}, {{0, 0}, {1366, 740}}, 1.0};
  const corvane::Monitor right{{{1366, 0}, {1920, 1080}}, {{1366, 0}, {1920, 1080}}, 1.0};
  // The frame takes 8 pixels across and 31 down. On the laptop that leaves 1366 - 8 = 1358 by 740
  // - 31 = 709 for the content, so 1280x860 becomes 1280x709: the width already fits and only the
  // height is cut.
  const corvane::FrameExtents frame{4, 4, 27, 4};
  const Case cases[] = {
      {"no record, no frame",
       {laptop},
       {},
       std::nullopt,
       {"main.set_inner_size 1280x740", "main.show", "main.set_focus"},
       {1280, 740}},
      {"no record, framed",
       {laptop},
       frame,
       std::nullopt,
       {"main.set_inner_size 1280x709", "main.show", "main.set_focus"},
       {1280, 709}},
      {"a stored size beyond what X11 can make",
       {laptop},
       frame,
       {{40000, 32767}},
       {"main.set_inner_size 1358x709", "main.show", "main.set_focus"},
       {1358, 709}},
      {"a stored size larger than the screen",
       {laptop},
       {},
       {{1280, 860}},
       {"main.set_inner_size 1280x740", "main.show", "main.set_focus"},
       {1280, 740}},
      {"a stored size over two monitors",
       {laptop, right},
       frame,
       {{3000, 700}},
       {"main.set_inner_size 3000x700", "main.show", "main.set_focus"},
       {3000, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each quit leaves a file behind, so a case without a record has to remove the one from the
    // case before.
    if (c.stored)
      store({{"main", {c.stored->width, c.stored->height, 0, 0, 0, 0, false, true, true, false}}});
    else
      fs::remove(file);
    // The screens and the frame are set while the client is being built, before any window is
    // fitted to them.
    build([&](MockRuntime& rt) {
      rt.monitor_list = c.monitors;
      rt.window_frame = c.frame;
    });
    run_then_quit();
    Strings requests;
    // Only size, show and focus are compared. A restored window also gets frame, position and
    // full-screen requests that a new one does not, and those are not the subject here.
    for (const auto& r : geometry_requests(client->rt->log))
      if (r.rfind("main.set_inner_size", 0) == 0 || r == "main.show" || r == "main.set_focus")
        requests.push_back(r);
    EXPECT_EQ(requests, c.requests);
    // The fitted size is also what the quit writes, so a size too large for the screen does not
    // come back in the next run.
    EXPECT_EQ(saved()->at("main").width, c.saved.width);
    EXPECT_EQ(saved()->at("main").height, c.saved.height);
    client.reset();
  }
}

TEST_F(WindowState, EndingTheProcessWithoutExitHandlingLeavesTheFileAsItWas) {
  store({{"main", kNormal}});
  const std::string before = contents();
  build();
  // The move makes the record differ from the file first. Any write on the way out would then
  // change the contents as well as the count.
  client->rt->idle_steps.push_back([&] {
    client->main()->user_moves({1, 1});
    client->app().end_process(0); // as a self-update ends it
  });
  client->run();
  EXPECT_EQ(client->rt->ended_status, 0);
  EXPECT_EQ(counter->writes(), 0);
  EXPECT_EQ(contents(), before);
}

TEST_F(WindowState, ARestoreWhileTrackingDoesNotRecordItsOwnMovesAndResizes) {
  build();
  run_with([&](MockWindow& w) {
    w.user_moves({100, 100});
    w.user_resizes({900, 700});
    ASSERT_TRUE(w.maximize().ok());
    // Brings the maximised field up to date, since moves and resizes alone leave it false. The
    // restore below needs it to choose the previous position and to maximise.
    ASSERT_TRUE(facility().save(client->app(), kAllKinds).ok()); // records "maximised"
    const WindowRecord maximized{900, 700, 0, 0, 100, 100, true, true, true, false};
    ASSERT_EQ(facility().record("main"), maximized);
    // Undone silently by setting the fields, so the record still says maximised and the restore
    // has real work to do.
    w.maximized = false;
    w.position = {300, 300};
    // Moves to (100, 100), sizes, maximises: each notifies at once, and none counts.
    ASSERT_TRUE(facility().restore(w, kAllKinds).ok());
    EXPECT_TRUE(w.maximized);
    EXPECT_EQ(facility().record("main"), maximized);
  });
}

// Puts both outcomes into one string, so a table can hold either: the JSON answer as it is, or the
// message after "error: ".
std::string answer_of(const shell::CommandResult& r) {
  return r.ok() ? r.value() : "error: " + r.error().message;
}

TEST_F(WindowState, PageCommandsAnswerAndRefuseAsDocumented) {
  struct Case {
    std::string_view command;
    std::string args, answer;
  };
  // Seventy arrays inside each other, over the limit of 64 levels. The brackets balance, so depth
  // is the only thing wrong with the text.
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  // Flags are checked in two stages. -1 and 1.0 are refused as numbers, since 1.0 is not written
  // as a whole number; 64 and 4294967295 pass that stage and are refused for bits that stand for
  // no kind.
  const Case cases[] = {
      {"window_state:filename", "{}", R"(".window-state.json")"},
      {"window_state:save", R"({"flags": 64})", "error: Invalid state flags bits: 64"},
      {"window_state:save", R"({"flags": 4294967295})",
       "error: Invalid state flags bits: 4294967295"},
      {"window_state:save", R"({"flags": -1})",
       "error: \"window_state:save\": argument \"flags\" must be a whole number from 0 to "
       "4294967295"},
      {"window_state:save", R"({"flags": 1.0})",
       "error: \"window_state:save\": argument \"flags\" must be a whole number from 0 to "
       "4294967295"},
      {"window_state:save", R"({"flags": 1, "flags": 1})",
       "error: \"window_state:save\": argument \"flags\" is given more than once"},
      {"window_state:save", "[]", "error: \"window_state:save\": arguments must be a JSON object"},
      {"window_state:restore", R"({"label": "nope"})",
       "error: Couldn't find window with label: nope"},
      {"window_state:restore", R"({"label": "main", "flags": 64})",
       "error: Invalid state flags bits: 64"},
      {"window_state:restore", "{}", "error: \"window_state:restore\": missing argument \"label\""},
      {"window_state:restore", R"({"label": 3})",
       "error: \"window_state:restore\": argument \"label\" must be a string"},
      // Read as the client's own commands are: half a surrogate pair reads as U+FFFD,
      // and the depth is bounded.
      {"window_state:restore", R"({"label": "\ud83d"})",
       "error: Couldn't find window with label: \xef\xbf\xbd"},
      {"window_state:save", R"({"flags": )" + deep + "}",
       "error: \"window_state:save\": arguments are nested deeper than 64 levels"},
  };
  build();
  run_with([&](MockWindow&) {
    // All cases share one client, so a refused call must also leave it able to answer the next.
    for (const auto& c : cases)
      EXPECT_EQ(answer_of(call(c.command, c.args)), c.answer) << c.command << " " << c.args;
    EXPECT_EQ(counter->writes(), 0) << "no refused call wrote";
  });
}

TEST_F(WindowState, APageSavesAndRestoresWithTheKindsItAsksFor) {
  build();
  run_with([&](MockWindow& w) { page_saves_and_restores(w); });
}

// Called from an idle step, while the window exists and the run has not begun to end. The steps
// build on each other: later ones rely on the record and file that earlier ones left.
void WindowState::page_saves_and_restores(MockWindow& w) {
  w.user_moves({100, 100});
  w.user_resizes({900, 700});
  // Without flags the save takes in all that changed, and it writes at once instead of waiting for
  // the quit.
  EXPECT_EQ(answer_of(call("window_state:save", "{}")), "null");
  EXPECT_EQ(counter->writes(), 1);
  EXPECT_EQ(saved()->at("main"),
            (WindowRecord{900, 700, 100, 100, 0, 0, false, true, true, false}));

  // Only the size comes back.
  w.position = {5, 5};
  // Set without a notification, so the record still holds 900x700 for the restore to bring back.
  w.size = corvane::PhysicalSize{500, 650};
  // Start-up has logged geometry requests of its own; only those after this point belong to the
  // restore.
  const auto mark = client->rt->log.size();
  // Flag 1 is the size alone: one size request, and neither the changed position nor show or focus
  // is touched.
  EXPECT_EQ(answer_of(call("window_state:restore", R"({"label": "main", "flags": 1})")), "null");
  EXPECT_EQ(geometry_requests(Strings(client->rt->log.begin() + mark, client->rt->log.end())),
            Strings{"main.set_inner_size 900x700"});

  // Saving the visible kind alone reads no size from the window.
  w.size = corvane::PhysicalSize{640, 650};
  // Flag 8 is the visible kind. The window is 640 wide by now, but the file must keep 900.
  EXPECT_EQ(answer_of(call("window_state:save", R"({"flags": 8})")), "null");
  EXPECT_EQ(saved()->at("main").width, 900u);

  // A save the disk refuses reaches the page as an error.
  fs::remove_all(folder);
  // With a regular file in the folder's place the save cannot create its folder.
  std::ofstream(folder) << "a file where the folder goes";
  // Only the start of the message is compared, because the rest is not fixed by this test. Here
  // the failure is returned to the caller, whereas the save at quit ignores it.
  EXPECT_EQ(answer_of(call("window_state:save", "{}")).rfind("error: cannot create", 0), 0u);
}

} // namespace
} // namespace corvane::state
