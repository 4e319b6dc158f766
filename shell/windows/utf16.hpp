// UTF-8, the portable core's text, to and from UTF-16, the wide Win32 functions' text.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace corvane::shell::windows {

inline std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

inline std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// At most `units` UTF-16 code units of `text`, never half of a surrogate pair: for the
// fixed-size text fields of Win32 structures.
inline std::wstring fit_utf16(std::wstring_view text, std::size_t units) {
  if (text.size() <= units) return std::wstring(text);
  std::size_t end = units;
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  return std::wstring(text.substr(0, end));
}

} // namespace corvane::shell::windows
