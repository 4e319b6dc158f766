// The hand-over message a second launch sends to the first instance, and its
// encoding: a tag, a payload length, then length-prefixed byte strings. Any byte
// sequence survives, NUL and invalid UTF-8 included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell::instance {

struct Handover {
  std::string working_directory; // empty when it could not be determined
  std::vector<std::string> args; // program path first, in the order of the command line
  // What the desktop gave the second launch to raise a window with; may be empty.
  std::string activation_token;
  friend bool operator==(const Handover&, const Handover&) = default;
};

// "CVH1" and the payload's length as a 32-bit big-endian number.
inline constexpr std::size_t kHeaderSize = 8;
// Far above what the system lets a program's arguments reach, so that nothing real
// is refused and a runaway peer cannot make us allocate without bound.
inline constexpr std::size_t kMaxPayload = 16 * 1024 * 1024;

// Header and payload.
std::string encode(const Handover& handover);
// The payload's length from a header, or nullopt for a foreign or oversized one.
std::optional<std::size_t> payload_size(std::string_view header);
// nullopt unless `payload` is exactly a sequence of well-formed strings, at least
// the working directory and the activation token.
std::optional<Handover> decode(std::string_view payload);

// Puts one message together from the bytes of a connection as they arrive, so that
// the receiver can serve many connections at once without waiting on any of them.
// Memory grows with the bytes received, never with the length a header claims.
class MessageReader {
public:
  enum class State { header, payload, complete, refused };

  State state() const { return state_; }
  // How many more bytes this message needs; 0 once it is complete or refused.
  std::size_t wanted() const;
  // Bytes of the connection, in order; how many of them belong to this message.
  std::size_t take(std::string_view bytes);
  // The message, once complete.
  Handover& message() { return *message_; }

private:
  // The header or the payload is in whole.
  void finish_part();

  State state_ = State::header;
  std::string bytes_;
  std::size_t payload_size_ = 0;
  std::optional<Handover> message_;
};

} // namespace corvane::shell::instance
