/*
 * Shows toasts through WinRT's COM interfaces. open() finds out beforehand whether the toast
 * classes and the shortcut are there; show() then loads the XML into a document, makes a
 * notification of it and hands that to a notifier for the application's id. Each show() fetches
 * its factories anew, so a Toasts holds nothing but the id and can be copied into a task for
 * another thread.
 */
#include "shell/windows/toast.hpp"

#include "base/text.hpp"

#include <windows.h>

#include <roapi.h>
#include <winstring.h>

#include <filesystem>

#include "shell/windows/folders.hpp"
#include "shell/windows/handles.hpp"
#include "shell/windows/toast_api.hpp"
#include "shell/windows/utf16.hpp"

namespace corvane::shell::windows {
namespace {

// An HSTRING that goes with its scope.
class HString {
public:
  explicit HString(std::wstring_view text) {
    // A failed creation leaves null, which WinRT takes as the empty string and WindowsDeleteString
    // accepts.
    if (FAILED(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &value_)))
      value_ = nullptr;
  }
  // A copy would delete the same string a second time.
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;
  ~HString() { WindowsDeleteString(value_); }
  HSTRING get() const { return value_; }

private:
  HSTRING value_ = nullptr;
};

Error com_error(const std::string& what, HRESULT result) {
  // The cast keeps a failure, which is a negative number, from printing with a minus sign:
  // 0x80004005 reads 2147500037.
  return fail(what + " (HRESULT " + std::to_string(static_cast<unsigned long>(result)) + ")");
}

template <class T> Result<ComPtr<T>> factory(const wchar_t* class_name, const IID& iid) {
  ComPtr<T> out;
  // The temporary string lives until the end of the whole expression, so its handle is valid
  // throughout the call.
  const HRESULT result = RoGetActivationFactory(HString(class_name).get(), iid, out.put_void());
  if (FAILED(result)) return com_error("no toast classes", result);
  return out;
}

} // namespace

std::wstring toast_xml(std::wstring_view title, std::wstring_view body) {
  // The notifications' own escape, quotes included: the texts are XML element content.
  const auto escaped = [](std::wstring_view text) {
    // The escape works on UTF-8, hence the way there and back. Without it a less-than sign in a
    // title would be read as the start of a tag.
    return wide(text::escape_markup(utf8(text), /*quotes=*/true));
  };
  return L"<toast><visual><binding template=\"ToastGeneric\"><text>" + escaped(title) +
         L"</text><text>" + escaped(body) + L"</text></binding></visual></toast>";
}

Result<Toasts> Toasts::open(std::wstring app_id, std::wstring_view product_name) {
  // Fetched only to see whether the classes are there; show() gets its own on the thread it runs
  // on.
  auto manager = factory<winrt::IToastNotificationManagerStatics>(
      winrt::kToastNotificationManager, winrt::IID_IToastNotificationManagerStatics);
  if (!manager) return manager.error();
  auto programs = known_folder(FOLDERID_Programs);
  if (!programs) return programs.error();
  std::error_code error;
  // The overload with an error code returns false where the other would throw, so a path that
  // cannot be examined counts as no shortcut. Only the file's existence is tested, not the id in
  // it.
  if (!std::filesystem::exists(*programs / (std::wstring(product_name) + L".lnk"), error))
    return fail("no Start-menu shortcut carries the application's id");
  return Toasts(std::move(app_id));
}

Result<void> Toasts::show(std::wstring_view title, std::wstring_view body) const {
  auto manager = factory<winrt::IToastNotificationManagerStatics>(
      winrt::kToastNotificationManager, winrt::IID_IToastNotificationManagerStatics);
  if (!manager) return manager.error();
  auto toasts = factory<winrt::IToastNotificationFactory>(winrt::kToastNotification,
                                                          winrt::IID_IToastNotificationFactory);
  if (!toasts) return toasts.error();

  ComPtr<IInspectable> document;
  HRESULT result = RoActivateInstance(HString(winrt::kXmlDocument).get(), document.put());
  if (FAILED(result)) return com_error("cannot make the toast's document", result);
  ComPtr<winrt::IXmlDocumentIO> io;
  ComPtr<winrt::IXmlDocument> xml;
  // One object seen through two interfaces: the first loads the text, the second is what
  // CreateToastNotification takes. The chain stops at the first failure, with result holding its
  // HRESULT, so no call uses a pointer that an earlier one failed to fill.
  if (FAILED(result = document->QueryInterface(winrt::IID_IXmlDocumentIO, io.put_void())) ||
      FAILED(result = document->QueryInterface(winrt::IID_IXmlDocument, xml.put_void())) ||
      FAILED(result = io->LoadXml(HString(toast_xml(title, body)).get())))
    return com_error("cannot fill the toast's document", result);

  ComPtr<winrt::IToastNotification> toast;
  ComPtr<winrt::IToastNotifier> notifier;
  if (FAILED(result = (*toasts)->CreateToastNotification(xml.get(), toast.put())) ||
      FAILED(result =
                 (*manager)->CreateToastNotifierWithId(HString(app_id_).get(), notifier.put())) ||
      FAILED(result = notifier->Show(toast.get())))
    return com_error("the notification centre refused the toast", result);
  return success();
}

} // namespace corvane::shell::windows
