// The few WinRT interfaces through which the client shows a toast, declared from
// Microsoft's API reference (Windows.UI.Notifications, Windows.Data.Xml.Dom): each
// with its documented IID and its methods in their documented order, up to the last
// one called here. Debian's mingw-w64 ships no header for them.
#pragma once

#include <inspectable.h>

namespace corvane::shell::windows::winrt {

// Passed on as they are; none of their own methods is called.
struct IXmlDocument : IInspectable {};
struct IToastNotification : IInspectable {};

// Windows.Data.Xml.Dom.IXmlDocumentIO
struct IXmlDocumentIO : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};
inline constexpr IID IID_IXmlDocumentIO = {
    0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
inline constexpr IID IID_IXmlDocument = {
    0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};

// Windows.UI.Notifications.IToastNotifier
struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;
};

// Windows.UI.Notifications.IToastNotificationFactory
struct IToastNotificationFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content,
                                                            IToastNotification** value) = 0;
};
inline constexpr IID IID_IToastNotificationFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};

// Windows.UI.Notifications.IToastNotificationManagerStatics
struct IToastNotificationManagerStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING application_id,
                                                              IToastNotifier** value) = 0;
};
inline constexpr IID IID_IToastNotificationManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};

inline constexpr wchar_t kToastNotificationManager[] =
    L"Windows.UI.Notifications.ToastNotificationManager";
inline constexpr wchar_t kToastNotification[] = L"Windows.UI.Notifications.ToastNotification";
inline constexpr wchar_t kXmlDocument[] = L"Windows.Data.Xml.Dom.XmlDocument";

} // namespace corvane::shell::windows::winrt
