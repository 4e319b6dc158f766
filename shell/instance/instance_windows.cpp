// The instance lock and the hand-over receiver on Windows: a named mutex in the
// session's namespace ("Local\") and a named pipe that only the current user may open
// and that refuses clients on other machines. The pipe's name carries the session id
// and the user's SID, since pipe names, unlike the mutex's, are machine-wide.
#include "shell/instance/instance.hpp"

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/windows/utf16.hpp"

namespace corvane::shell::instance {
namespace {

using Clock = std::chrono::steady_clock;
using windows::utf8;
using windows::wide;

// How long a connection may take for its header, and for its whole message. Each
// connection has limits of its own and none waits for another, so a peer that
// stalls holds up only itself. A second launch sends its message as soon as it
// has connected, and even the largest takes milliseconds.
constexpr std::chrono::seconds kHeaderLimit{1};
constexpr std::chrono::seconds kMessageLimit{3};
// Connections read at the same time. One more drops the oldest: a flood of silent
// peers cannot crowd out a launch that has just connected, which sends at once.
// With the stop event and the listening instance, well below the 64 handles one
// wait can take.
constexpr std::size_t kMaxConnections = 32;
// How long the first instance may take to read its acknowledgement.
constexpr std::chrono::seconds kAcknowledgeLimit{10};
// A first instance that was killed may still be taking its pipe down when the next
// one has the mutex; the pipe goes with the old process's last handle.
constexpr int kStalePipeLooks = 40;
constexpr DWORD kStalePipeInterval = 25;

constexpr Clock::time_point kNever = Clock::time_point::max();

// A handle that closes itself: one owner, never copied.
class UniqueHandle {
public:
  explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (*this) CloseHandle(handle_);
    handle_ = handle;
  }

private:
  HANDLE handle_;
};

Error system_error(const std::string& what, DWORD code = GetLastError()) {
  return fail(what + ": Windows error " + std::to_string(code));
}

// The token's user as a security identifier, in its "S-1-5-..." form.
Result<std::string> user_sid_of(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
    return system_error("cannot read the user of a process token");
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return system_error("cannot spell the user's security identifier");
  std::string sid = utf8(text);
  LocalFree(text);
  return sid;
}

Result<std::string> current_user_sid() {
  static const Result<std::string> sid = [] {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
      return Result<std::string>(system_error("cannot open this process's token"));
    auto result = user_sid_of(token);
    CloseHandle(token);
    return result;
  }();
  return sid;
}

bool process_runs_as_this_user(ULONG pid) {
  const auto mine = current_user_sid();
  if (!mine) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  HANDLE token = nullptr;
  const bool opened = OpenProcessToken(process, TOKEN_QUERY, &token);
  CloseHandle(process);
  if (!opened) return false;
  const auto theirs = user_sid_of(token);
  CloseHandle(token);
  return theirs && *theirs == *mine;
}

DWORD remaining_ms(Clock::time_point deadline) {
  if (deadline == kNever) return INFINITE;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, INFINITE - 1));
}

// One overlapped operation on a pipe at a time. An operation that does not finish in
// time is cancelled, and the cancellation waited for, before its buffer may go.
class Overlapped {
public:
  Overlapped() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = event_;
  }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
  ~Overlapped() {
    if (event_) CloseHandle(event_);
  }
  OVERLAPPED* get() { return &overlapped_; }
  HANDLE event() const { return event_; }
  // Once the event is set: the bytes moved, or nullopt for an operation that failed.
  std::optional<DWORD> result(HANDLE pipe) {
    DWORD moved = 0;
    if (!GetOverlappedResult(pipe, &overlapped_, &moved, FALSE)) return std::nullopt;
    return moved;
  }

  // After an operation was started with get() and returned `done`, with `error` from
  // GetLastError() when it returned false: the bytes moved, or nullopt.
  std::optional<DWORD> finish(HANDLE pipe, BOOL done, DWORD error, Clock::time_point deadline) {
    if (done) return result(pipe);
    if (error != ERROR_IO_PENDING) return std::nullopt;
    if (WaitForSingleObject(event_, remaining_ms(deadline)) != WAIT_OBJECT_0) {
      cancel(pipe);
      return std::nullopt;
    }
    return result(pipe);
  }
  // Ends a pending operation; it is over when this returns.
  void cancel(HANDLE pipe) {
    CancelIoEx(pipe, &overlapped_);
    DWORD ignored = 0;
    GetOverlappedResult(pipe, &overlapped_, &ignored, TRUE);
  }

private:
  HANDLE event_;
  OVERLAPPED overlapped_{};
};

bool read_exact(HANDLE pipe, char* out, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    Overlapped op;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    const BOOL done = ReadFile(pipe, out, want, nullptr, op.get());
    const auto n = op.finish(pipe, done, done ? 0 : GetLastError(), deadline);
    if (!n || *n == 0) return false;
    out += *n;
    size -= *n;
  }
  return true;
}

bool write_all(HANDLE pipe, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    Overlapped op;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20));
    const BOOL done = WriteFile(pipe, data.data(), want, nullptr, op.get());
    const auto n = op.finish(pipe, done, done ? 0 : GetLastError(), deadline);
    if (!n || *n == 0) return false;
    data.remove_prefix(*n);
  }
  return true;
}

// A new instance of the pipe, open to the current user alone. The first one must be
// the pipe's first: a pipe already there under our name is someone else's.
HANDLE create_pipe_instance(const std::wstring& name, bool first) {
  const auto sid = current_user_sid();
  if (!sid) return INVALID_HANDLE_VALUE;
  // Protected DACL with a single entry: all access for this user; no one else, not
  // even administrators or the system account, may open it.
  const std::wstring sddl = L"D:P(A;;GA;;;" + wide(*sid) + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const DWORD open_mode =
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  HANDLE pipe = CreateNamedPipeW(name.c_str(), open_mode,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_REJECT_REMOTE_CLIENTS,
                                 PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributes);
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return pipe;
}

// A connected pipe instance whose message has been handed on.
class PipeDelivery final : public Delivery {
public:
  explicit PipeDelivery(HANDLE pipe) : pipe_(pipe) {}
  void acknowledge() override {
    if (!pipe_) return;
    const char done = 1;
    if (write_all(pipe_.get(), {&done, 1}, Clock::now() + kAcknowledgeLimit))
      FlushFileBuffers(pipe_.get()); // until read, so that closing loses nothing
    pipe_.reset();
  }

private:
  UniqueHandle pipe_;
};

// One connected pipe instance whose message has not yet come in whole, with a read
// pending on it as long as it lasts. Not movable: the system writes into its buffer
// and its OVERLAPPED until the read is done or cancelled.
class Connection {
public:
  explicit Connection(HANDLE pipe) : pipe_(pipe), accepted_(Clock::now()) { start_read(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }

  HANDLE event() const { return read_.event(); }
  // Closed, or handed on with its message.
  bool finished() const { return pipe_ == INVALID_HANDLE_VALUE; }
  Clock::time_point deadline() const {
    return accepted_ +
           (reader_.state() == MessageReader::State::header ? kHeaderLimit : kMessageLimit);
  }

  // The pending read is done. A complete message goes to `on_handover` with the
  // connection, on which the acknowledgement is to be sent; anything else that ends
  // the message (a refused one, the peer gone) closes the connection.
  void read_arrived(const OnHandover& on_handover) {
    pending_ = false;
    const auto n = read_.result(pipe_);
    if (!n || *n == 0) return close();
    reader_.take({buffer_.data(), *n});
    if (reader_.state() == MessageReader::State::complete) {
      on_handover(std::move(reader_.message()),
                  std::make_shared<PipeDelivery>(std::exchange(pipe_, INVALID_HANDLE_VALUE)));
    } else if (reader_.state() == MessageReader::State::refused) {
      close();
    } else {
      start_read();
    }
  }

private:
  void start_read() {
    const DWORD want = static_cast<DWORD>(std::min(buffer_.size(), reader_.wanted()));
    // Done at once or later, the event is set either way.
    if (ReadFile(pipe_, buffer_.data(), want, nullptr, read_.get()) ||
        GetLastError() == ERROR_IO_PENDING)
      pending_ = true;
    else
      close();
  }
  void close() {
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    if (pending_) read_.cancel(pipe_);
    pending_ = false;
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }

  HANDLE pipe_;
  Clock::time_point accepted_;
  MessageReader reader_;
  Overlapped read_;
  bool pending_ = false;
  std::array<char, 64 * 1024> buffer_;
};

Result<Location> location_with(std::string_view app_id, const std::string& qualifier) {
  const auto sid = current_user_sid();
  if (!sid) return sid.error();
  const std::string base = std::string(app_id) + "." + qualifier;
  return Location{"Local\\" + base + ".instance",
                  "\\\\.\\pipe\\" + base + "." + *sid + ".handover"};
}

} // namespace

Result<Location> session_location(std::string_view app_id) {
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session))
    return system_error("cannot tell this process's session");
  return location_with(app_id, "session" + std::to_string(session));
}

// The session's namespace cannot be cleaned away under a running client: whoever
// holds the mutex is the first instance.
Result<Claim> claim_session(std::string_view app_id) {
  auto location = session_location(app_id);
  if (!location) return location.error();
  auto held = hold_instance_lock(location->lock);
  if (!held) return held.error();
  return Claim{held.value(), location->endpoint};
}

Result<Location> process_location(std::string_view app_id) {
  // Both objects go with the process; nothing is left to remove.
  return location_with(app_id, "process" + std::to_string(GetCurrentProcessId()));
}

// Windows has no such token: the second launch lets the first instance take the
// foreground instead (Sender::connect).
std::string activation_token() {
  return {};
}

std::string working_directory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  const DWORD written = GetCurrentDirectoryW(size, path.data());
  if (written == 0 || written >= size) return {};
  path.resize(written);
  return utf8(path);
}

Result<bool> hold_instance_lock(const std::string& lock) {
  static std::mutex mutex;
  static std::set<std::string> held;
  std::lock_guard guard(mutex);
  if (held.count(lock)) return true;

  // Not inheritable, so that a program we start does not keep the lock after we have
  // gone. The handle stays open until the process ends.
  HANDLE mutex_handle = CreateMutexW(nullptr, TRUE, wide(lock).c_str());
  const DWORD error = GetLastError();
  if (!mutex_handle) return system_error("cannot create the instance lock " + lock, error);
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex_handle);
    return false;
  }
  held.insert(lock);
  return true;
}

namespace {

class PipeReceiver final : public Receiver {
public:
  PipeReceiver(std::wstring name, HANDLE listening, HANDLE stop)
      : name_(std::move(name)), listening_(listening), stop_(stop) {}
  ~PipeReceiver() override {
    if (thread_.joinable()) {
      SetEvent(stop_.get());
      thread_.join();
    }
  }
  void serve(OnHandover on_handover) override {
    if (thread_.joinable()) return;
    thread_ = std::thread([this, on_handover = std::move(on_handover)] { read_loop(on_handover); });
  }

private:
  void read_loop(const OnHandover& on_handover);

  std::wstring name_;
  // Always waiting for the next second launch. Once one has connected, its instance
  // becomes a connection and a fresh instance takes its place, so that the launches
  // behind it find the pipe open.
  UniqueHandle listening_;
  UniqueHandle stop_; // manual reset: once set, it stops the reader wherever it waits
  std::thread thread_;
};

void PipeReceiver::read_loop(const OnHandover& on_handover) {
  Overlapped listening;
  bool listening_pending = false;
  std::vector<std::unique_ptr<Connection>> connections;
  for (;;) {
    if (!listening_) return; // no instance left to listen on
    const HANDLE pipe = listening_.get();
    bool connected = false;
    if (!listening_pending) {
      const BOOL done = ConnectNamedPipe(pipe, listening.get());
      const DWORD error = done ? 0 : GetLastError();
      // A launch may have connected between the instance's creation and this call.
      connected = error == ERROR_PIPE_CONNECTED;
      listening_pending = error == ERROR_IO_PENDING;
      if (!connected && !listening_pending) {
        DisconnectNamedPipe(pipe); // the launch has gone already; listen again
        continue;
      }
    }

    if (!connected) {
      std::vector<HANDLE> waits = {stop_.get(), listening.event()};
      auto next = kNever;
      for (const auto& connection : connections) {
        waits.push_back(connection->event());
        next = std::min(next, connection->deadline());
      }
      const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(),
                                                FALSE, remaining_ms(next));
      if (woke == WAIT_OBJECT_0) {
        if (listening_pending) listening.cancel(pipe);
        return; // the connections cancel their own reads
      }
      if (woke == WAIT_OBJECT_0 + 1) {
        listening_pending = false;
        connected = listening.result(pipe).has_value();
        if (!connected) DisconnectNamedPipe(pipe);
      } else if (woke > WAIT_OBJECT_0 + 1 && woke < WAIT_OBJECT_0 + waits.size()) {
        connections[woke - WAIT_OBJECT_0 - 2]->read_arrived(on_handover);
      }
      const auto now = Clock::now();
      std::erase_if(connections, [now](const auto& connection) {
        return connection->finished() || now >= connection->deadline();
      });
    }

    if (connected) {
      if (connections.size() == kMaxConnections) connections.erase(connections.begin());
      connections.push_back(std::make_unique<Connection>(listening_.release()));
      listening_.reset(create_pipe_instance(name_, false));
    }
  }
}

class PipeSender final : public Sender {
public:
  explicit PipeSender(HANDLE pipe) : pipe_(pipe) {}
  bool deliver(const Handover& handover, std::chrono::milliseconds wait) override {
    const auto deadline = Clock::now() + wait;
    if (!write_all(pipe_.get(), encode(handover), deadline)) return false;
    char done = 0;
    return read_exact(pipe_.get(), &done, 1, deadline);
  }

private:
  UniqueHandle pipe_;
};

} // namespace

Result<std::unique_ptr<Receiver>> Receiver::listen(const std::string& endpoint) {
  std::wstring name = wide(endpoint);
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (int look = 1;; ++look) {
    pipe = create_pipe_instance(name, true);
    // The first-instance flag refuses a pipe that exists; counting the instances
    // refuses it where the flag is not honoured (Wine).
    DWORD instances = 0;
    if (pipe != INVALID_HANDLE_VALUE &&
        (!GetNamedPipeHandleStateW(pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0) ||
         instances != 1)) {
      CloseHandle(pipe);
      pipe = INVALID_HANDLE_VALUE;
      SetLastError(ERROR_ACCESS_DENIED);
    }
    if (pipe != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED || look == kStalePipeLooks)
      return system_error("cannot create the pipe " + endpoint, error);
    Sleep(kStalePipeInterval);
  }
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stop) {
    auto error = system_error("cannot create the receiver's stop event");
    CloseHandle(pipe);
    return error;
  }
  return std::unique_ptr<Receiver>(new PipeReceiver(std::move(name), pipe, stop));
}

std::unique_ptr<Sender> Sender::connect(const std::string& endpoint) {
  // Identification only: the receiver may learn who we are, never act as us.
  UniqueHandle pipe(
      CreateFileW(wide(endpoint).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  // Busy (every instance taken for a moment) counts as not found; the caller looks again.
  if (!pipe) return nullptr;
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe.get(), &server) || !process_runs_as_this_user(server))
    return nullptr;
  // The first instance is about to bring its window to the front for us; only the
  // process that has the foreground may let it.
  AllowSetForegroundWindow(server);
  return std::make_unique<PipeSender>(pipe.release());
}

} // namespace corvane::shell::instance
