// Plain value types shared by the seam and the portable code.
#pragma once

#include <cstdint>
#include <vector>

namespace corvane {

// Device-independent pixels; the display's scale factor turns them into physical ones.
struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

// A rectangle on the virtual screen in physical pixels; x grows to the right, y down.
struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

// What the system draws around a window's content (its frame and title bar), in
// physical pixels on each side.
struct FrameExtents {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// One display as the system lists it. The work area leaves out panels and docks.
struct Monitor {
  PhysicalRect bounds;
  PhysicalRect work_area;
  double scale_factor = 1.0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// 8-bit RGBA, rows top to bottom, 4 bytes per pixel in the order red, green, blue, alpha.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

} // namespace corvane
