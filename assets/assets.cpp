#include "assets/assets.hpp"

#include "embedded.hpp"

namespace corvane::assets {

// The tray shows the 32-pixel icon itself; keeping one file means the two never drift.
std::span<const std::uint8_t> tray_png() {
  return embedded::icon_32();
}

std::span<const IconPng> icon_pngs() {
  static const IconPng kIcons[] = {
      {16, embedded::icon_16()},   {24, embedded::icon_24()}, {32, embedded::icon_32()},
      {48, embedded::icon_48()},   {64, embedded::icon_64()}, {128, embedded::icon_128()},
      {256, embedded::icon_256()},
  };
  return kIcons;
}

std::string_view offline_page() {
  const auto bytes = embedded::offline_page_html();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace corvane::assets
