// The real client under Xvfb with a real window manager: the window is moved, resized
// and maximised as a user (or a pager) would, through the window manager; the client
// is quit from its tray menu, or killed, and started again.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "corvane/config.hpp"
#include "state/state_file.hpp"
#include "state/window_state.hpp"
#include "tests/integration/instance/process.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"
#include "tests/support/sni_watcher.hpp"

// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using XWindow = ::Window;

struct Geometry {
  int x = 0, y = 0;               // the frame's top-left corner
  unsigned width = 0, height = 0; // the client area
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// The test's own connection to the display, as a pager's.
class Screen {
public:
  explicit Screen(const char* name = nullptr) : display_(XOpenDisplay(name)) {
    // A window may go away between two requests; that is an answer, not a failure.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (display_) root_ = DefaultRootWindow(display_);
  }
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }

  // A window manager that has gone may leave its property on the root window; a live
  // one's check window names itself.
  bool has_window_manager() {
    const auto check = longs(root_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty()) return false;
    const auto self = longs(static_cast<XWindow>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !self.empty() && self[0] == check[0];
  }

  // The managed window of process `pid`, or 0.
  XWindow client_of(pid_t pid) {
    for (long window : longs(root_, "_NET_CLIENT_LIST", XA_WINDOW)) {
      auto owner = longs(window, "_NET_WM_PID", XA_CARDINAL);
      if (!owner.empty() && owner[0] == pid) return static_cast<XWindow>(window);
    }
    return 0;
  }

  std::optional<Geometry> geometry(XWindow window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    XWindow child = 0;
    if (!XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child)) return std::nullopt;
    const auto extents = longs(window, "_NET_FRAME_EXTENTS", XA_CARDINAL); // l, r, t, b
    if (extents.size() == 4) x -= static_cast<int>(extents[0]), y -= static_cast<int>(extents[2]);
    return Geometry{x, y, static_cast<unsigned>(attributes.width),
                    static_cast<unsigned>(attributes.height)};
  }

  bool maximized(XWindow window) {
    const auto states = longs(window, "_NET_WM_STATE", XA_ATOM);
    const auto has = [&](const char* name) {
      return std::find(states.begin(), states.end(), static_cast<long>(atom(name))) != states.end();
    };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
  }

  // As a pager asks: the window manager moves the frame's corner to (x, y).
  void move_resize(XWindow window, const Geometry& to) {
    const long flags = NorthWestGravity | 1 << 8 | 1 << 9 | 1 << 10 | 1 << 11 | 2 << 12;
    send(window, "_NET_MOVERESIZE_WINDOW",
         {flags, to.x, to.y, static_cast<long>(to.width), static_cast<long>(to.height)});
  }
  // As a pager's close button does: the window manager asks the window to close.
  void close(XWindow window) { send(window, "_NET_CLOSE_WINDOW", {0, 2, 0, 0, 0}); }
  // The frame's rectangle, frame included, and the work area of the first desktop.
  std::optional<Geometry> frame(XWindow window) {
    auto inner = geometry(window);
    const auto extents = longs(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (!inner || extents.size() != 4) return std::nullopt;
    return Geometry{inner->x, inner->y, inner->width + unsigned(extents[0] + extents[1]),
                    inner->height + unsigned(extents[2] + extents[3])};
  }
  std::optional<Geometry> work_area() {
    const auto area = longs(root_, "_NET_WORKAREA", XA_CARDINAL);
    if (area.size() < 4) return std::nullopt;
    return Geometry{int(area[0]), int(area[1]), unsigned(area[2]), unsigned(area[3])};
  }
  void set_maximized(XWindow window, bool on) {
    send(window, "_NET_WM_STATE",
         {on ? 1 : 0, static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
          static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ")), 2, 0});
  }

private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  std::vector<long> longs(XWindow window, const char* property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(display_, window, atom(property), 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
      const auto* values = reinterpret_cast<const long*>(data);
      out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
  }

  void send(XWindow window, const char* message, std::array<long, 5> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(message);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
      event.xclient.data.l[i] = data[static_cast<std::size_t>(i)];
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

  Display* display_ = nullptr;
  XWindow root_ = 0;
};

// A display with a window manager: the one the tests run on, or a screen of the
// test's own (an Xvfb it starts) of a given size. openbox is started where no window
// manager runs; both end with the desktop.
class Desktop {
public:
  // The display the tests run on.
  Desktop() : screen_(new Screen()) {}
  // A screen of its own, `width` x `height` pixels.
  Desktop(int width, int height) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    server_ = fork();
    if (server_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(pipe_fds[0]);
      const std::string fd = std::to_string(pipe_fds[1]);
      const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(),
            "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    // Xvfb writes its display's number once it accepts clients.
    char number[16] = {};
    ssize_t got = 0;
    while (server_ > 0 && got < ssize_t(sizeof number) - 1) {
      const ssize_t n = read(pipe_fds[0], number + got, sizeof number - 1 - got);
      if (n <= 0 || number[got + n - 1] == '\n') {
        got += std::max<ssize_t>(n, 0);
        break;
      }
      got += n;
    }
    close(pipe_fds[0]);
    if (got <= 1) return;
    name_ = ":" + std::string(number, std::strlen(number) - 1);
    screen_ = new Screen(name_.c_str());
  }
  ~Desktop() {
    test::signal_child(window_manager_, SIGTERM);
    test::wait_child(window_manager_, nullptr, 0);
    delete screen_;
    test::signal_child(server_, SIGTERM);
    test::wait_child(server_, nullptr, 0);
  }

  // Starts openbox unless a window manager runs; false when none runs then.
  bool managed() {
    if (!screen_ || !screen_->open()) return false;
    if (screen_->has_window_manager()) return true;
    window_manager_ = fork();
    if (window_manager_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the test, even when it is killed
      if (!name_.empty()) setenv("DISPLAY", name_.c_str(), 1);
      execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    return window_manager_ > 0 && pump_until([&] { return screen_->has_window_manager(); }, 20000);
  }
  Screen& screen() { return *screen_; }
  // Ends the screen's own X server, as the end of a session does; the test's
  // connection is closed first, while it still can be.
  void end_server() {
    delete screen_;
    screen_ = nullptr;
    test::signal_child(server_, SIGTERM);
    test::wait_child(server_, nullptr, 0);
    server_ = -1;
  }
  // DISPLAY for the client; empty: the tests' own.
  const std::string& name() const { return name_; }

private:
  Screen* screen_ = nullptr;
  std::string name_;
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
};

// The scale the tests run at: 1, or GDK_SCALE.
int scale() {
  const char* value = std::getenv("GDK_SCALE");
  return value && std::atoi(value) > 1 ? std::atoi(value) : 1;
}

// Places and sizes below are even and above the minimum size at scale 2 (840 x 1200
// physical pixels), so that one table serves both scales.
class WindowStateE2E : public testing::Test {
protected:
  static void SetUpTestSuite() { set_up_on(new Desktop()); }
  static void set_up_on(Desktop* desktop) {
    desktop_ = desktop;
    ASSERT_TRUE(desktop_->managed()) << "no window manager, and openbox did not start";
    screen_ = &desktop_->screen();
    service_ = new Service();
    ASSERT_TRUE(service_->ready());
    watcher_ = new SniWatcher();
    ASSERT_TRUE(watcher_->ready());
  }
  static void TearDownTestSuite() {
    delete watcher_;
    delete service_;
    delete desktop_;
  }

  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "corvane-state-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    config = name;
    folder = config / std::string(config::kBuild.app_id);
    file = folder / std::string(state::kStateFileName);
  }
  void TearDown() override {
    test::signal_child(client, SIGKILL);
    test::wait_child(client, nullptr, 0);
    fs::remove_all(config);
  }

  // Starts the client and waits until its window is managed and has come to rest.
  void start() {
    std::vector<std::pair<std::string, std::string>> env = {{"XDG_CONFIG_HOME", config.string()}};
    if (!desktop_->name().empty()) env.emplace_back("DISPLAY", desktop_->name());
    client = spawn({{client_binary()}, env, {}});
    ASSERT_GT(client, 0);
    ASSERT_TRUE(pump_until([&] { return (window = screen_->client_of(client)) != 0; }))
        << "the window never appeared";
    item = watcher_->wait_for_item("org.kde.StatusNotifierItem-" + std::to_string(client) + "-");
    ASSERT_FALSE(item.empty()) << "the tray item never registered";
    settle();
  }
  // Waits until the window's geometry has not changed for half a second.
  void settle() {
    std::optional<Geometry> last;
    pump_until(
        [&] {
          auto now = screen_->geometry(window);
          const bool still = now && now == last;
          last = now;
          if (!still) pump_for(500);
          return still;
        },
        15000);
  }
  std::optional<Geometry> geometry() { return screen_->geometry(window); }
  // Moves and resizes through the window manager, and waits until it is done.
  void move_resize(const Geometry& to) {
    screen_->move_resize(window, to);
    ASSERT_TRUE(pump_until([&] {
      auto now = geometry();
      return now && now->width == to.width && now->height == to.height;
    })) << "the window manager did not resize the window";
    settle();
  }
  // Quits from the tray; the exit status.
  std::optional<int> quit() {
    EXPECT_TRUE(choose_quit(item));
    return ended();
  }
  // The exit status once the client has ended.
  std::optional<int> ended() {
    int status = 0;
    const bool ended = pump_until([&] { return waitpid(client, &status, WNOHANG) == client; });
    if (!ended) return std::nullopt;
    client = -1;
    if (!WIFEXITED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }
  std::string contents() const {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::optional<state::WindowRecord> saved() const {
    auto cache = state::read_state_file(contents());
    if (!cache || !cache->contains("main")) return std::nullopt;
    return cache->at("main");
  }
  void maximize() {
    screen_->set_maximized(window, true);
    ASSERT_TRUE(pump_until([&] { return screen_->maximized(window); })) << "not maximised";
    settle();
  }

  static inline Desktop* desktop_ = nullptr;
  static inline Screen* screen_ = nullptr;
  static inline Service* service_ = nullptr;
  static inline SniWatcher* watcher_ = nullptr;

  fs::path config, folder, file;
  pid_t client = -1;
  XWindow window = 0;
  std::string item;
};

TEST_F(WindowStateE2E, AMovedAndResizedWindowReopensWhereAndAsLargeAsItWas) {
  start();
  move_resize({238, 152, 914, 1250});
  const auto before = geometry();
  ASSERT_TRUE(before);
  ASSERT_EQ(quit(), 0);

  auto saved = state::read_state_file(contents());
  ASSERT_TRUE(saved.ok()) << contents();
  const auto& record = saved->at("main");
  EXPECT_EQ((Geometry{record.x, record.y, record.width, record.height}), *before);
  EXPECT_FALSE(record.maximized);

  start();
  EXPECT_EQ(geometry(), before);
  EXPECT_EQ(quit(), 0);
}

TEST_F(WindowStateE2E, AMaximisedWindowReopensMaximisedAndUnmaximisesToItsOldPlace) {
  start();
  move_resize({302, 208, 900, 1220});
  const auto normal = geometry();
  ASSERT_TRUE(normal);
  screen_->set_maximized(window, true);
  ASSERT_TRUE(pump_until([&] { return screen_->maximized(window); })) << "not maximised";
  settle();
  ASSERT_EQ(quit(), 0);
  const std::string saved_text = contents();
  auto saved = state::read_state_file(saved_text);
  ASSERT_TRUE(saved.ok()) << saved_text;
  EXPECT_TRUE(saved->at("main").maximized);
  EXPECT_EQ(saved->at("main").width, normal->width);
  EXPECT_EQ(saved->at("main").height, normal->height);

  start();
  EXPECT_TRUE(pump_until([&] { return screen_->maximized(window); })) << "not maximised";
  screen_->set_maximized(window, false);
  ASSERT_TRUE(pump_until([&] { return !screen_->maximized(window); }));
  settle();
  EXPECT_EQ(geometry(), normal) << saved_text;
  EXPECT_EQ(quit(), 0);
}

TEST_F(WindowStateE2E, KillingTheClientLeavesThePreviousFileIntact) {
  start();
  move_resize({120, 90, 880, 1230});
  ASSERT_EQ(quit(), 0);
  const std::string previous = contents();
  ASSERT_FALSE(previous.empty());

  start();
  move_resize({400, 300, 860, 1210});
  test::signal_child(client, SIGKILL);
  test::wait_child(client, nullptr, 0);
  client = -1;
  EXPECT_EQ(contents(), previous);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder), {}), std::vector<fs::path>{file});
}

TEST_F(WindowStateE2E, AFolderThatCannotBeWrittenStillQuitsWithZero) {
  fs::create_directories(config);
  std::ofstream(folder) << "a file where the folder goes";
  start();
  EXPECT_EQ(quit(), 0);
  EXPECT_TRUE(fs::is_regular_file(folder));
}

// Closed to the tray, then quit from it: a hidden window has no place on an X11
// screen (GTK answers 0,0), the window manager drops its maximised state when it
// withdraws it, and openbox reports a move to 0,0 on the way. The window reopens as it
// was last shown.
TEST_F(WindowStateE2E, AWindowClosedToTheTrayReopensAsItWasLastShown) {
  for (bool maximized : {false, true}) {
    SCOPED_TRACE(maximized ? "maximised" : "normal");
    fs::remove(file);
    start();
    move_resize({maximized ? 326 : 262, 176, 904, 1240});
    const auto normal = geometry();
    ASSERT_TRUE(normal);
    if (maximized) maximize();
    screen_->close(window);
    ASSERT_TRUE(pump_until([&] { return screen_->client_of(client) == 0; }))
        << "the window was not closed to the tray";
    ASSERT_EQ(quit(), 0);
    const auto record = saved();
    ASSERT_TRUE(record) << contents();
    EXPECT_EQ(record->maximized, maximized) << contents();
    EXPECT_FALSE(record->visible) << contents();

    start();
    if (maximized) {
      EXPECT_TRUE(pump_until([&] { return screen_->maximized(window); })) << "not maximised";
      screen_->set_maximized(window, false);
      ASSERT_TRUE(pump_until([&] { return !screen_->maximized(window); }));
      settle();
    }
    EXPECT_EQ(geometry(), normal) << contents();
    EXPECT_EQ(quit(), 0);
  }
}

// The session's end (SIGTERM to its processes, SIGHUP when its leader goes) and a
// terminal's Ctrl+C end the client as the tray's quit does: with status 0 and the
// window state saved.
TEST_F(WindowStateE2E, EndingSignalsQuitAndSaveTheWindowState) {
  struct Case {
    int signal;
    Geometry to;
  };
  const Case cases[] = {
      {SIGTERM, {210, 130, 880, 1220}},
      {SIGINT, {250, 160, 900, 1230}},
      {SIGHUP, {290, 190, 920, 1240}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    fs::remove(file);
    start();
    move_resize(c.to);
    const auto before = geometry();
    ASSERT_TRUE(before);
    ASSERT_EQ(test::signal_child(client, c.signal), 0);
    EXPECT_EQ(ended(), 0);
    const auto record = saved();
    ASSERT_TRUE(record) << contents();
    EXPECT_EQ((Geometry{record->x, record->y, record->width, record->height}), *before);
  }
}

// A screen of 1366 x 768 (doubled at scale 2) of its own, where the first window,
// 1280 x 860 as built, does not fit.
class SmallScreenE2E : public WindowStateE2E {
protected:
  static void SetUpTestSuite() { set_up_on(new Desktop(1366 * scale(), 768 * scale())); }
};

// The window with the window manager's frame fits the work area: at the first start,
// and again when it reopens with what the first saved.
TEST_F(SmallScreenE2E, TheFirstWindowFitsTheScreenFrameAndAll) {
  std::optional<Geometry> area;
  ASSERT_TRUE(pump_until([&] { return (area = screen_->work_area()).has_value(); }))
      << "the window manager gives no work area";
  const auto fits = [&](const Geometry& frame) {
    return frame.x >= area->x && frame.y >= area->y &&
           frame.x + int(frame.width) <= area->x + int(area->width) &&
           frame.y + int(frame.height) <= area->y + int(area->height);
  };
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first start" : "restored");
    start();
    const auto frame = screen_->frame(window);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(fits(*frame)) << "frame " << *frame << ", work area " << *area;
    EXPECT_EQ(geometry()->width, 1280u * scale()) << "cut more than it needs";
    EXPECT_EQ(quit(), 0);
  }
}

// A screen of the test's own, whose X server the test ends.
class ServerEndE2E : public WindowStateE2E {
protected:
  static void SetUpTestSuite() { set_up_on(new Desktop(3000, 2000)); }
};

// The end of the X server, which is how a desktop session ends for the programs in it,
// ends the client as the tray's quit does: with status 0 and the window state saved,
// from what the client last heard of its window.
TEST_F(ServerEndE2E, TheEndOfTheXServerQuitsAndSavesTheWindowState) {
  start();
  move_resize({230, 170, 890, 1230});
  const auto before = geometry();
  ASSERT_TRUE(before);
  desktop_->end_server();
  EXPECT_EQ(ended(), 0);
  const auto record = saved();
  ASSERT_TRUE(record) << contents();
  EXPECT_EQ((Geometry{record->x, record->y, record->width, record->height}), *before);
}

} // namespace
} // namespace corvane::test
