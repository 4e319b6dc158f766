// The Win32 backend's own decisions, and the icons it hands the system, read back
// through GetIconInfo.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstring>

#include "desktop/unread.hpp"
#include "shell/windows/default_handler.hpp"
#include "shell/windows/geometry.hpp"
#include "shell/windows/icons.hpp"
#include "shell/windows/toast.hpp"
#include "shell/windows/tray_events.hpp"
#include "shell/windows/url_scheme.hpp"
#include "shell/windows/utf16.hpp"

namespace corvane::shell::windows {
namespace {

// The expected size is logical * dpi / 96: at 144 dpi, 1280 becomes 1920 and 860 becomes 1290.
// Each row divides evenly, so the table settles nothing about how a fraction is rounded.
TEST(Geometry, LogicalPixelsScaleWithTheDpi) {
  struct Case {
    LogicalSize logical;
    unsigned dpi;
    PhysicalSize physical;
  };
  const Case cases[] = {
      {{1280, 860}, 96, {1280, 860}},   {{1280, 860}, 144, {1920, 1290}},
      {{420, 600}, 120, {525, 750}},    {{420, 600}, 192, {840, 1200}},
      {{1280, 860}, 168, {2240, 1505}}, // 175 %: 1505 exactly
  };
  for (const auto& c : cases)
    EXPECT_EQ(physical_size(c.logical, c.dpi), c.physical) << c.dpi;
  EXPECT_DOUBLE_EQ(scale_factor(144), 1.5);
}

// A rectangle is a position followed by a size, not two corners. In the second row the right edge
// lies at 800 + 1296 = 2096, which is 176 past 1920, so x drops to 624; the bottom edge is 259 too
// low, so y drops to 141. The size changes only when the window is larger than the work area.
TEST(Geometry, TheFirstWindowFitsTheWorkArea) {
  const PhysicalRect work{{0, 0}, {1920, 1040}};
  struct Case {
    const char* what;
    PhysicalRect window, fitted;
  };
  const Case cases[] = {
      {"fits: left alone", {{26, 26}, {1296, 899}}, {{26, 26}, {1296, 899}}},
      {"sticks out at the bottom right: moved back",
       {{800, 400}, {1296, 899}},
       {{624, 141}, {1296, 899}}},
      {"taller than the work area: as tall as it, at its top",
       {{26, 26}, {1936, 1329}},
       {{0, 0}, {1920, 1040}}},
      {"above and left of it: moved in", {{-50, -20}, {800, 600}}, {{0, 0}, {800, 600}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fit_into(c.window, work), c.fitted) << c.what;
  // A work area that does not start at the origin (a panel on the left, a second monitor).
  EXPECT_EQ(fit_into({{0, 0}, {500, 500}}, {{1920, 40}, {1280, 984}}),
            (PhysicalRect{{1920, 40}, {500, 500}}));
}

TEST(TrayEvents, Version4CallbacksBecomeOneEventEach) {
  using K = TrayEvent::Kind;
  using B = PointerButton;
  struct Case {
    UINT message;
    bool menu_on_left;
    // Empty when the message must produce no event. The menu flag is kept apart from it because
    // one message can ask for both: NIN_SELECT with menu_on_left is a release and also opens the
    // menu.
    std::optional<std::pair<K, B>> event;
    bool menu;
  };
  const Case cases[] = {
      {WM_LBUTTONDOWN, false, {{K::press, B::left}}, false},
      {WM_LBUTTONUP, false, std::nullopt, false}, // NIN_SELECT follows: the release
      {NIN_SELECT, false, {{K::release, B::left}}, false},
      {NIN_SELECT, true, {{K::release, B::left}}, true},
      {NIN_KEYSELECT, false, {{K::release, B::left}}, false},
      {WM_RBUTTONDOWN, false, {{K::press, B::right}}, false},
      {WM_RBUTTONUP, false, std::nullopt, false}, // WM_CONTEXTMENU follows
      {WM_CONTEXTMENU, false, {{K::release, B::right}}, true},
      {WM_MBUTTONDOWN, false, {{K::press, B::middle}}, false},
      {WM_MBUTTONUP, false, {{K::release, B::middle}}, false},
      {WM_LBUTTONDBLCLK, false, {{K::double_click, B::left}}, false},
      {WM_MOUSEMOVE, false, std::nullopt, false},
      {NIN_BALLOONUSERCLICK, false, std::nullopt, false},
      {NIN_POPUPOPEN, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto action = tray_action(c.message, 640, 1060, c.menu_on_left);
    // Fatal, because the checks below dereference action.event on the strength of c.event alone.
    ASSERT_EQ(action.event.has_value(), c.event.has_value()) << c.message;
    EXPECT_EQ(action.open_menu, c.menu) << c.message;
    // The menu flag is compared before this point, so messages without an event are still held to
    // opening no menu.
    if (!c.event) continue;
    EXPECT_EQ(action.event->kind, c.event->first) << c.message;
    EXPECT_EQ(action.event->button, c.event->second) << c.message;
    EXPECT_EQ(action.event->position, (PhysicalPosition{640, 1060}));
  }
}

// The scheme decides, whatever its case. A bare path, a program name and an empty string are
// refused along with foreign schemes, and so is the application's own corvane: scheme.
TEST(DefaultHandler, OnlyWebMailAndTelephoneAddressesReachTheShell) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://www.example.org/a?b=1", true},
      {"http://www.example.org/", true},
      {"mailto:a@b.example", true},
      {"tel:+441234567", true},
      {"HTTPS://www.example.org/", true},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc.exe", false},
      {"ms-settings:privacy", false},
      {"corvane://inbox", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(may_open_with_default_handler(c.url), c.opens) << c.url;
  // The opening call must refuse by itself, so that the rule does not depend on a caller asking
  // may_open_with_default_handler first.
  EXPECT_FALSE(open_with_default_handler("file:///C:/Windows/System32/calc.exe"));
}

TEST(Utf16, FixedFieldsNeverHoldHalfASurrogatePair) {
  struct Case {
    std::wstring text;
    // A limit in UTF-16 units, not characters. wchar_t is 16 bits wide on Windows, so "ab" and the
    // emoji take four units; a plain cut at 3 would leave a lone high surrogate, hence the
    // expected two units.
    std::size_t units;
    std::wstring fitted;
  };
  const Case cases[] = {
      {L"Corvane", 127, L"Corvane"},         {L"abcdef", 3, L"abc"},
      {L"ab\U0001F600", 3, L"ab"}, // the emoji's two units do not fit in one
      {L"ab\U0001F600", 4, L"ab\U0001F600"}, {L"", 0, L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fit_utf16(c.text, c.units), c.fitted);
  EXPECT_EQ(wide("Zo\xC3\xAB"), L"Zo\u00EB");
  EXPECT_EQ(utf8(L"Corvane \u2014 7 unread"), "Corvane \xE2\x80\x94 7 unread");
}

// Each special character is escaped exactly once: the ampersand that starts an inserted "&lt;"
// must not itself turn into "&amp;lt;".
TEST(Toast, TheTextsAreEscapedIntoTheGenericTemplate) {
  EXPECT_EQ(toast_xml(L"A <b> & \"c\"", L"x>y"),
            L"<toast><visual><binding template=\"ToastGeneric\"><text>A &lt;b&gt; &amp; "
            L"&quot;c&quot;</text><text>x&gt;y</text></binding></visual></toast>");
}

// Both parts need their quotes. The path contains a space and would otherwise split after
// "Program", and the quotes around %1, which the shell replaces with the link, keep a link with
// spaces in one argument.
TEST(UrlScheme, TheLinkIsTheOneArgumentAfterTheProgram) {
  EXPECT_EQ(open_command(std::filesystem::path(L"C:\\Program Files\\Zo\u00EB\\corvane.exe")),
            L"\"C:\\Program Files\\Zo\u00EB\\corvane.exe\" \"%1\"");
}

// The badge as the taskbar receives it: the portable code's red dot, pixel for pixel,
// with its alpha.
TEST(Icons, AnIconKeepsEveryPixelOfItsImage) {
  const RgbaImage badge = desktop::unread_badge();
  auto icon = make_icon(badge);
  ASSERT_TRUE(icon) << icon.error().message;
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon->get(), &info));
  // GetIconInfo creates new bitmaps that the caller must delete, so both get an owner at once,
  // before an assertion can leave the test.
  UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = 16;
  // A negative height asks for rows from the top down, the order of the badge's own pixels. With
  // 16 the rows would arrive bottom first and pixel i would be compared with the wrong row.
  header.bmiHeader.biHeight = -16;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bgra(16 * 16 * 4);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, colour.get(), 0, 16, bgra.data(), &header, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // Checked after the DC is released, since a failing ASSERT returns from the test.
  ASSERT_EQ(rows, 16);
  for (std::size_t i = 0; i < 16 * 16; ++i) {
    // GDI stores a 32-bit pixel as blue, green, red, alpha, while the badge holds red first; hence
    // the indices 2, 1, 0, 3.
    const std::uint8_t expected[4] = {badge.rgba[i * 4 + 2], badge.rgba[i * 4 + 1],
                                      badge.rgba[i * 4 + 0], badge.rgba[i * 4 + 3]};
    ASSERT_EQ(std::memcmp(&bgra[i * 4], expected, 4), 0) << "pixel " << i;
  }
  // An image that claims 16 by 16 but brings no pixels must give an error instead of an icon.
  EXPECT_FALSE(make_icon(RgbaImage{16, 16, {}}));
}

TEST(Icons, TheNearestSizeIsPicked) {
  std::vector<RgbaImage> images;
  // The pixel data stays empty because the choice depends on the dimensions alone.
  for (std::uint32_t size : {16u, 24u, 32u, 48u})
    images.push_back({size, size, {}});
  struct Case {
    int size;
    std::uint32_t picked;
  };
  // 20 is as far from 16 as from 24, and 40 as far from 32 as from 48; both go to the larger
  // image. Requests beyond either end, 256 and 1, get the largest and the smallest.
  const Case cases[] = {{16, 16}, {20, 24}, {32, 32}, {40, 48}, {256, 48}, {1, 16}};
  for (const auto& c : cases)
    EXPECT_EQ(nearest_image(images, c.size)->width, c.picked) << c.size;
  // With nothing to choose from the result is null, so a caller whose list may be empty has to
  // test it.
  EXPECT_EQ(nearest_image({}, 32), nullptr);
}

} // namespace
} // namespace corvane::shell::windows
