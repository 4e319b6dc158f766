// What fills a window's content area (the web view): it follows the area's size, the
// window's visibility and the navigations the portable code asks for.
#pragma once

#include <windows.h>

#include "base/result.hpp"
#include "url/url.hpp"

namespace corvane::shell::windows {

class ContentView {
public:
  virtual ~ContentView() = default;
  virtual Result<void> navigate(const url::Url& url) = 0;
  virtual void fit(const RECT& area) = 0;
  // A hidden window's view stops drawing and may go idle.
  virtual void set_visible(bool visible) = 0;
};

} // namespace corvane::shell::windows
