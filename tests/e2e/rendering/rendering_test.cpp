// The client's web views draw with the CPU and the engine's DMA-BUF renderer is off:
// the page still reaches the screen, and the system's GL never starts in the client.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"

namespace corvane {
namespace {

constexpr char kDisableDmabufRenderer[] = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Threads of Mesa's software GL (llvmpipe) in this process.
int software_gl_threads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.starts_with("llvmpipe")) ++count;
  }
  return count;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// What the display shows of the view, read back from the X server.
class Screen {
public:
  explicit Screen(GtkWidget* view) {
    GtkAllocation area;
    gtk_widget_get_allocation(view, &area);
    int x = 0, y = 0;
    GtkWidget* top = gtk_widget_get_toplevel(view);
    gtk_widget_translate_coordinates(view, top, 0, 0, &x, &y);
    pixels_ = gdk_pixbuf_get_from_window(gtk_widget_get_window(top), x, y, area.width, area.height);
  }
  ~Screen() {
    if (pixels_) g_object_unref(pixels_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  int width() const { return pixels_ ? gdk_pixbuf_get_width(pixels_) : 0; }
  int height() const { return pixels_ ? gdk_pixbuf_get_height(pixels_) : 0; }
  Rgb at(int x, int y) const {
    if (!pixels_ || x < 0 || y < 0 || x >= width() || y >= height()) return {-1, -1, -1};
    const guchar* p = gdk_pixbuf_get_pixels(pixels_) + y * gdk_pixbuf_get_rowstride(pixels_) +
                      x * gdk_pixbuf_get_n_channels(pixels_);
    return {p[0], p[1], p[2]};
  }
  void save(const std::string& path) const {
    if (pixels_) gdk_pixbuf_save(pixels_, path.c_str(), "png", nullptr, nullptr);
  }

private:
  GdkPixbuf* pixels_ = nullptr;
};

TEST(RenderingE2E, ThePageReachesTheScreenWithoutTheSystemsGl) {
  // The client's own choice, not one inherited from whoever ran the test.
  g_unsetenv(kDisableDmabufRenderer);
  test::Service service;
  ASSERT_TRUE(service.ready());
  auto client = test::GtkClient::start();
  ASSERT_NE(client, nullptr);

  // The service's page, repainted in two colours that nothing else on screen has: a
  // block at the top left on a full-page ground.
  constexpr Rgb kGround{240, 0, 170}, kBlock{0, 160, 80};
  ASSERT_TRUE(test::run_js(client->view(), R"(
    document.documentElement.style.background = 'rgb(240, 0, 170)';
    document.body.style.visibility = 'hidden';
    const block = document.createElement('div');
    block.style.cssText = 'position: fixed; left: 0; top: 0; width: 200px; height: 100px;' +
                          'visibility: visible; background: rgb(0, 160, 80)';
    document.body.appendChild(block);
    return true;)"));
  GtkWidget* view = GTK_WIDGET(client->view());
  // Logical pixels of the page are device pixels here (scale 1).
  const auto shows_the_page = [&] {
    Screen screen(view);
    return screen.width() > 400 && screen.at(10, 10) == kBlock && screen.at(190, 90) == kBlock &&
           screen.at(210, 50) == kGround && screen.at(100, 110) == kGround &&
           screen.at(screen.width() - 5, screen.height() - 5) == kGround;
  };
  const bool shown = test::pump_until(shows_the_page, 10000);
  Screen screen(view);
  screen.save(std::string(CORVANE_BUILD_DIR) + "/e2e-rendering.png");
  EXPECT_TRUE(shown) << "the display does not show the page (see e2e-rendering.png)";

  EXPECT_EQ(software_gl_threads(), 0) << "the engine started the system's GL in the client";
  // Programs that the client starts get the environment it was given.
  EXPECT_EQ(g_getenv(kDisableDmabufRenderer), nullptr);
}

} // namespace
} // namespace corvane
