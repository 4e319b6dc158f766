// The WebView2 SDK's completion and event handlers are COM interfaces with one method,
// Invoke; without WRL each is this small class around a function.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

#include "webview2_uuids.h"

namespace corvane::shell::windows {

template <class Interface, class... Args> class Handler final : public Interface {
public:
  using Function = std::function<HRESULT(Args...)>;
  // The caller owns the one reference it returns; the engine takes its own.
  static Interface* make(Function run) { return new Handler(std::move(run)); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return run_(args...); }

private:
  explicit Handler(Function run) : run_(std::move(run)) {}
  std::atomic<ULONG> references_{1};
  Function run_;
};

} // namespace corvane::shell::windows
