// What the executable tells the GTK backend when it loads it.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::shell::gtk {

struct Options {
  std::string_view app_id;
  std::string_view product_name; // the application name desktop notifications show
  // PEM of a certificate to trust for "localhost" and "127.0.0.1" (demo and test
  // builds only).
  std::string_view trusted_test_certificate;
  // Served as "/index.html" of the asset origin.
  std::string_view offline_page;
  // Frames at an address of this origin, and the built-in pages, may send the bridge
  // requests; the calls of every other frame get this error without leaving it.
  std::string_view bridge_origin;
  std::string_view bridge_refusal;
  // The largest download saved, in bytes.
  std::uint64_t download_limit;
};

// The backend library's one export, looked up by the loader.
inline constexpr const char* kEntrySymbol = "corvane_gtk_create_runtime";
inline constexpr const char* kLibraryName = "libcorvane_gtk.so";

} // namespace corvane::shell::gtk
