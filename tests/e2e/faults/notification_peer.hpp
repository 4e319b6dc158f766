// A notification server on the session bus that misbehaves on purpose: it answers
// late or with an error. It runs on a bus connection and a thread of its own, so
// that a late answer keeps only the server waiting, never the client under test.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

class NotificationPeer {
public:
  enum class Mode { answer, slow, error };
  // How long a slow server takes to answer each call.
  static constexpr guint kSlowMs = 5000;

  // Owns org.freedesktop.Notifications; ready() once the name is ours.
  explicit NotificationPeer(Mode mode);
  ~NotificationPeer();
  NotificationPeer(const NotificationPeer&) = delete;
  NotificationPeer& operator=(const NotificationPeer&) = delete;

  bool ready() const { return owned_; }
  // The summaries and bodies of the Notify calls received, in order.
  std::vector<std::string> summaries() const;
  std::vector<std::string> bodies() const;
  // Calls received and not answered yet.
  std::size_t outstanding() const;

private:
  void run();
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self);

  Mode mode_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool owned_ = false;
  std::vector<std::string> summaries_, bodies_;
  std::size_t answered_ = 0;
};

} // namespace corvane::test
