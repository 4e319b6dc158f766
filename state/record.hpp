// What the client remembers of a window between runs, and which parts of it a save
// or a restore covers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace corvane::state {

// State kinds, as bit flags. A value with any other bit set is invalid.
using StateFlags = std::uint32_t;
inline constexpr StateFlags kSize = 1;
inline constexpr StateFlags kPosition = 2;
inline constexpr StateFlags kMaximized = 4;
inline constexpr StateFlags kVisible = 8;
inline constexpr StateFlags kDecorations = 16;
inline constexpr StateFlags kFullscreen = 32;
inline constexpr StateFlags kAllKinds = 63;

constexpr bool valid_flags(std::uint64_t value) {
  return (value & ~std::uint64_t{kAllKinds}) == 0;
}

// Physical pixels. The order of the fields is the order in the file.
struct WindowRecord {
  std::uint32_t width = 0; // inner (content) size
  std::uint32_t height = 0;
  std::int32_t x = 0; // outer (frame) top-left corner on the virtual screen
  std::int32_t y = 0;
  std::int32_t prev_x = 0; // x, y before the most recent recorded move
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  friend bool operator==(const WindowRecord&, const WindowRecord&) = default;
};

// A stored record equal to the default is no saved state at all.
inline bool counts_as_none(const WindowRecord& record) {
  return record == WindowRecord{};
}

// Window label -> record, also for labels of windows that do not exist in this run.
using StateCache = std::map<std::string, WindowRecord, std::less<>>;

} // namespace corvane::state
