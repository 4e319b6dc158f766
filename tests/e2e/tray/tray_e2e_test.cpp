// The tray as a StatusNotifierItem on a real session bus: registration with a watcher
// that comes later or changes hands, the icon, the exported menu, clicks and choices
// reaching the main window, the tooltip following the page, and quitting the process.
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include "app/commands.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "assets/assets.hpp"
#include "shell/builder.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"
#include "tests/support/sni_watcher.hpp"

// The tests play the desktop's part: they read and call the tray item over the bus, then look for
// the effect in a client that runs in this same process. The fixture starts one service, client
// and watcher for the whole suite, and its tests share them, so a test that expects a window to
// appear hides it first. Menu clicks start from a layout read over the bus, where an entry's label
// gives the id that is sent back. The last test spawns the executable instead, so it can quit it
// and read its exit status.
extern char** environ;

namespace corvane::app {
namespace {

using test::bus_call;
using test::bus_property;
using test::pump_until;

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItem = "org.kde.StatusNotifierItem";
constexpr const char* kMenu = "com.canonical.dbusmenu";

// The closing dash ends the pid: the prefix for 12 does not match an item of process 123.
std::string item_prefix(pid_t pid) {
  return "org.kde.StatusNotifierItem-" + std::to_string(pid) + "-";
}

// The defaults stand for properties a reply leaves out, so an entry without "enabled" counts as
// enabled and one without "type" as a plain entry.
struct MenuNode {
  gint32 id = 0;
  std::string type, label;
  bool enabled = true;
  std::vector<MenuNode> children;
};

// Calls itself for each child, so the result mirrors the whole tree that the reply carries.
MenuNode read_node(GVariant* node) {
  MenuNode out;
  g_autoptr(GVariant) props = nullptr;
  g_autoptr(GVariantIter) children = nullptr;
  g_variant_get(node, "(i@a{sv}av)", &out.id, &props, &children);
  // The "&s" lookups lend a pointer into props, so the text is copied into the node before props
  // is released.
  const char* text = nullptr;
  if (g_variant_lookup(props, "type", "&s", &text)) out.type = text;
  if (g_variant_lookup(props, "label", "&s", &text)) out.label = text;
  // GLib writes a gboolean, which is as wide as an int; the address of a C++ bool would be too
  // small for it.
  gboolean enabled = TRUE;
  if (g_variant_lookup(props, "enabled", "b", &enabled)) out.enabled = enabled;
  GVariant* child = nullptr;
  // The "v" format unwraps the variant around each child and hands over a reference, which the
  // loop has to drop itself.
  while (g_variant_iter_next(children, "v", &child)) {
    out.children.push_back(read_node(child));
    g_variant_unref(child);
  }
  return out;
}

// The whole layout as a host asks for it: from the root, every level, every property.
std::optional<MenuNode> menu_layout(const std::string& item) {
  // The menu's path is taken from the item's own property; a missing property or a failed call
  // ends in nullopt.
  g_autoptr(GVariant) path = bus_property(item, kItemPath, kItem, "Menu");
  if (!path) return std::nullopt;
  g_autoptr(GVariant) reply =
      bus_call(item, g_variant_get_string(path, nullptr), kMenu, "GetLayout",
               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!reply) return std::nullopt;
  // Child 0 of the reply is the layout's revision number, child 1 the root node.
  g_autoptr(GVariant) root = g_variant_get_child_value(reply, 1);
  return read_node(root);
}

// Searches only the entries directly under the root. The first match wins, and -1 means there is
// no such label.
gint32 menu_id(const MenuNode& root, std::string_view label) {
  for (const auto& c : root.children)
    if (c.label == label) return c.id;
  return -1;
}

// A host telling the item that the user clicked an entry.
bool click(const std::string& item, gint32 id) {
  // The event's data and timestamp are both sent as 0. A true result says only that the call was
  // answered, so callers wait for the effect separately.
  g_autoptr(GVariant) reply =
      bus_call(item, "/MenuBar", kMenu, "Event",
               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  return reply != nullptr;
}

std::string tooltip_of(const std::string& item) {
  g_autoptr(GVariant) tip = bus_property(item, kItemPath, kItem, "ToolTip");
  if (!tip) return "no tooltip";
  const char* title = nullptr;
  // Null pointers skip the icon name, the icon data and the body text. The title is borrowed from
  // tip and copied into the returned string before tip is released.
  g_variant_get(tip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  return title;
}

class TrayE2E : public testing::Test {
protected:
  // The order matters: the client starts before the watcher, so the item can be found only if the
  // client notices a watcher that appears later.
  static void SetUpTestSuite() {
    service_ = new test::Service();
    ASSERT_TRUE(service_->ready());
    // No watcher is on the bus yet: set-up still succeeds.
    client_ = test::GtkClient::start().release();
    ASSERT_NE(client_, nullptr);
    view_ = client_->view();

    watcher_ = new test::SniWatcher();
    ASSERT_TRUE(watcher_->ready());
    item_ = watcher_->wait_for_item(item_prefix(getpid()));
  }

  static void TearDownTestSuite() {
    delete watcher_;
    delete service_;
  }

  // If the suite's set-up stops early, item_ is still empty, and this check ends each test before
  // it uses a null pointer.
  void SetUp() override { ASSERT_FALSE(item_.empty()) << "the item never registered"; }

  std::shared_ptr<shell::Window> main() { return client_->app().get_window("main"); }

  void hide_main() {
    ASSERT_TRUE(main()->hide().ok());
    // A successful hide() is not taken as proof: the loop runs until the window reports itself
    // hidden, for 5000 ms at most.
    ASSERT_TRUE(pump_until([&] { return !main()->is_visible().value(); }, 5000));
  }

  static inline test::Service* service_;
  static inline test::GtkClient* client_;
  static inline WebKitWebView* view_;
  static inline test::SniWatcher* watcher_;
  static inline std::string item_;
};

TEST_F(TrayE2E, TheItemRegistersWithAWatcherThatCameLaterAndWithEachNewOwner) {
  // Comparing the whole list also catches a second registration of the same item.
  EXPECT_EQ(watcher_->registered(), std::vector<std::string>{item_});
  test::SniWatcher replacement;
  ASSERT_TRUE(replacement.ready());
  // The new owner must be given the same name as before, not that of a second item.
  EXPECT_EQ(replacement.wait_for_item(item_prefix(getpid())), item_);
}

TEST_F(TrayE2E, TheItemDescribesItself) {
  struct Case {
    const char* property;
    std::string value;
  };
  const Case cases[] = {
      {"Category", "'ApplicationStatus'"},
      {"Id", "'corvane-tray'"},
      {"Title", "'Corvane'"},
      {"Status", "'Active'"},
      {"ItemIsMenu", "false"},
      {"Menu", "objectpath '/MenuBar'"},
  };
  for (const auto& c : cases) {
    g_autoptr(GVariant) value = bus_property(item_, kItemPath, kItem, c.property);
    ASSERT_NE(value, nullptr) << c.property;
    // TRUE adds type annotations to the text, so a menu path sent as a plain string would print
    // without "objectpath" and fail.
    g_autofree char* text = g_variant_print(value, TRUE);
    EXPECT_EQ(text, c.value) << c.property;
  }
  EXPECT_EQ(tooltip_of(item_), "Corvane");
}

TEST_F(TrayE2E, TheIconIsTheTrayImageAsArgbInNetworkOrder) {
  g_autoptr(GVariant) pixmaps = bus_property(item_, kItemPath, kItem, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0, height = 0;
  g_autoptr(GVariant) bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  gsize size = 0;
  const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  const auto rgba = assets::decode_png(assets::tray_png()).value().rgba;
  // Equal sizes make every index of the loop below valid in both arrays.
  ASSERT_EQ(size, rgba.size());
  std::size_t opaque = 0;
  for (std::size_t i = 0; i < size; i += 4) {
    // The decoder gives red, green, blue, alpha; the bus wants alpha first. A pixel of 10, 20, 30,
    // 255 is expected as 255, 10, 20, 30.
    const std::uint8_t expected[] = {rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]};
    ASSERT_TRUE(std::equal(expected, expected + 4, argb + i)) << "pixel " << i / 4;
    opaque += argb[i] == 255;
  }
  EXPECT_GT(opaque, 0u); // the figure is there, not a transparent square
}

TEST_F(TrayE2E, TheMenuHasTheSixEntriesInOrder) {
  auto root = menu_layout(item_);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->id, 0);
  std::vector<std::string> seen;
  for (const auto& c : root->children) {
    EXPECT_TRUE(c.children.empty());
    EXPECT_TRUE(c.enabled) << c.label;
    EXPECT_TRUE(c.type.empty() || c.type == "separator") << c.type;
    // Separators become "---", so one comparison covers labels, separators and their order.
    seen.push_back(c.type == "separator" ? "---" : c.label);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Open Corvane", "---", "Inbox", "Chat", "---",
                                            "Quit Corvane"}));
}

// Activate is the left click, SecondaryActivate the middle one.
TEST_F(TrayE2E, OnlyActivateShowsTheHiddenWindow) {
  struct Case {
    const char* method;
    bool shows;
  };
  for (const Case& c : {Case{"SecondaryActivate", false}, Case{"Activate", true}}) {
    // Hiding again in each round gives both methods the same starting point.
    hide_main();
    g_autoptr(GVariant) reply =
        bus_call(item_, kItemPath, kItem, c.method, g_variant_new("(ii)", 10, 10));
    ASSERT_NE(reply, nullptr) << c.method;
    if (c.shows) {
      EXPECT_TRUE(pump_until([&] { return main()->is_visible().value(); }, 5000));
    } else {
      // There is no event to wait for when nothing should happen, so the loop runs for 300 ms to
      // let a wrongly shown window appear.
      test::pump_for(300);
      EXPECT_FALSE(main()->is_visible().value()) << c.method;
    }
  }
}

// Wayland hosts hand the item a token before the click it belongs to.
TEST_F(TrayE2E, AnActivationTokenBeforeActivateIsTaken) {
  hide_main();
  g_autoptr(GVariant) taken = bus_call(item_, kItemPath, kItem, "ProvideXdgActivationToken",
                                       g_variant_new("(s)", "test-token"));
  ASSERT_NE(taken, nullptr);
  g_autoptr(GVariant) reply =
      bus_call(item_, kItemPath, kItem, "Activate", g_variant_new("(ii)", 10, 10));
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(pump_until([&] { return main()->is_visible().value(); }, 5000));
}

TEST_F(TrayE2E, InboxAndChatLoadTheirPageInTheHiddenWindow) {
  // The layout is read once and its ids serve both clicks, so they have to stay valid while the
  // window is hidden and shown.
  auto root = menu_layout(item_);
  ASSERT_TRUE(root);
  for (const char* page : {"inbox", "chat"}) {
    hide_main();
    const std::string label = page == std::string("inbox") ? "Inbox" : "Chat";
    ASSERT_TRUE(click(item_, menu_id(*root, label))) << label;
    EXPECT_TRUE(pump_until([&] { return test::page_loaded(view_, page); })) << page;
    EXPECT_EQ(webkit_web_view_get_uri(view_), test::Service::origin() + "/" + page);
    EXPECT_TRUE(main()->is_visible().value());
    const auto requests = service_->requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), std::string("GET /") + page),
              requests.end());
  }
}

TEST_F(TrayE2E, TheTooltipFollowsTheUnreadCountOfThePage) {
  int announced = 0;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // The callback runs only while this thread's loop is pumped, so the plain int needs no lock.
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, nullptr, kItem, "NewToolTip", kItemPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
         gpointer count) { ++*static_cast<int*>(count); },
      &announced, nullptr);
  EXPECT_EQ(tooltip_of(item_), "Corvane");
  EXPECT_EQ(test::run_js(view_, "return await corvane.invoke('set_unread_count', {count: 7});"),
            "null");
  EXPECT_TRUE(pump_until([&] { return announced == 1; }, 5000));
  EXPECT_EQ(tooltip_of(item_), "Corvane \u2014 7 unread");
  // Going back to 0 must restore the bare title; it also leaves the shared client as the other
  // tooltip check expects it.
  EXPECT_EQ(test::run_js(view_, "return await corvane.invoke('set_unread_count', {count: 0});"),
            "null");
  EXPECT_TRUE(pump_until([&] { return announced == 2; }, 5000));
  EXPECT_EQ(tooltip_of(item_), "Corvane");
  // The callback holds the address of a local variable, so the subscription must end before the
  // test returns.
  g_dbus_connection_signal_unsubscribe(bus, subscription);
}

// The client's own menu, for hosts that ask the item to show it.
GtkMenu* shown_menu() {
  GtkMenu* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    // A menu popped up by GTK sits in a toplevel window of its own. The mapped check leaves out
    // menus that exist but are not on screen.
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) found = GTK_MENU(child);
  }
  // Frees the list alone; the windows still belong to GTK.
  g_list_free(all);
  return found;
}

TEST_F(TrayE2E, ContextMenuShowsTheMenuAndItsChoicesWork) {
  hide_main();
  g_autoptr(GVariant) reply =
      bus_call(item_, kItemPath, kItem, "ContextMenu", g_variant_new("(ii)", 40, 40));
  ASSERT_NE(reply, nullptr);
  // The call may be answered before the menu is on screen, hence the wait.
  ASSERT_TRUE(pump_until([] { return shown_menu() != nullptr; }, 5000));
  GtkMenu* menu = shown_menu();
  std::vector<std::string> seen;
  GtkWidget* open = nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(l->data)) {
      seen.push_back("---");
      continue;
    }
    seen.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
    if (seen.back() == "Open Corvane") open = GTK_WIDGET(l->data);
  }
  g_list_free(items);
  EXPECT_EQ(seen, (std::vector<std::string>{"Open Corvane", "---", "Inbox", "Chat", "---",
                                            "Quit Corvane"}));
  EXPECT_FALSE(main()->is_visible().value()); // a right click shows only the menu
  ASSERT_NE(open, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(open));
  // Activating the item directly runs its handler but does not close the menu, so it is closed
  // here.
  gtk_menu_popdown(menu);
  EXPECT_TRUE(pump_until([&] { return main()->is_visible().value(); }, 5000));
}

// The real executable, quit from its menu the way a host does it.
TEST(TrayProcessE2E, QuitCorvaneEndsTheProcessWithStatusZero) {
  test::Service service;
  ASSERT_TRUE(service.ready());
  test::SniWatcher watcher;
  ASSERT_TRUE(watcher.ready());

  const std::string program = std::string(CORVANE_BUILD_DIR) + "/corvane";
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child = -1;
  // Passing environ lets the child reach the same session bus and display as the test.
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = -1;
  // With WNOHANG the wait gives 0 while the child runs and its pid once it has ended, filling
  // status at that moment.
  const auto exited = [&] { return test::wait_child(child, &status, WNOHANG) == child; };

  const std::string item = watcher.wait_for_item(item_prefix(child));
  // A failure here must not leave the test, or the child would be neither waited for nor killed
  // below.
  EXPECT_FALSE(item.empty()) << "the client's item never registered";
  if (!item.empty()) {
    auto root = menu_layout(item);
    EXPECT_TRUE(root);
    // The answer may be lost when the process ends right after sending it.
    if (root) (void)click(item, menu_id(*root, "Quit Corvane"));
  }
  const bool ended = pump_until(exited, 10000);
  if (!ended) {
    test::signal_child(child, SIGKILL);
    // After the kill a blocking wait collects the child, so the assertion that follows cannot
    // leave a process behind.
    test::wait_child(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the client did not end after Quit Corvane";
  // The exit status has meaning only after a normal exit; death by a signal fails here first.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace corvane::app
