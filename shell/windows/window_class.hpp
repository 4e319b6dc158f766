// Window classes whose procedure hands each message to the C++ object that created the
// window (its address travels in CreateWindowExW's last argument).
#pragma once

#include <windows.h>

namespace corvane::shell::windows {

// T has `LRESULT handle(HWND, UINT, WPARAM, LPARAM)`. Messages before WM_NCCREATE, and
// after the object has let go of the window, get the default handling.
template <class T> LRESULT CALLBACK route_to_object(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* object = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!object) return DefWindowProcW(hwnd, message, w, l);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return object->handle(hwnd, message, w, l);
}

// Registers the class once per process; later calls find it registered.
template <class T>
bool register_class(const wchar_t* name, HICON large = nullptr, HICON small = nullptr) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = route_to_object<T>;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.hIcon = large;
  wc.hIconSm = small;
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace corvane::shell::windows
