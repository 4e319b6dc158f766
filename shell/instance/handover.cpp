/*
 * Turns a hand-over into one framed byte string and back. The receiving side feeds a
 * MessageReader, which gathers the header, has payload_size() check it, gathers that many bytes
 * and passes them to decode(). Both directions must keep the same string order: working directory,
 * activation token, then arguments.
 */
#include "shell/instance/handover.hpp"

namespace corvane::shell::instance {
namespace {

constexpr std::string_view kTag = "CVH1";

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xff);
}

std::uint32_t get_u32(std::string_view bytes) {
  std::uint32_t value = 0;
  // Where char is signed, a byte from 0x80 up would sign-extend and overwrite the higher bytes
  // without this cast. Callers make sure four bytes are there.
  for (int i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

void put_string(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// Takes one length-prefixed string off the front of `bytes`.
std::optional<std::string> take_string(std::string_view& bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::uint32_t size = get_u32(bytes);
  bytes.remove_prefix(4);
  if (size > bytes.size()) return std::nullopt;
  std::string text(bytes.substr(0, size));
  bytes.remove_prefix(size);
  return text;
}

} // namespace

std::string encode(const Handover& handover) {
  std::string payload;
  put_string(payload, handover.working_directory);
  put_string(payload, handover.activation_token);
  // No count is written: decode() reads arguments until the payload ends. An empty argument still
  // takes its four length bytes, so it survives.
  for (const auto& arg : handover.args)
    put_string(payload, arg);

  std::string frame(kTag);
  put_u32(frame, static_cast<std::uint32_t>(payload.size()));
  return frame + payload;
}

std::optional<std::size_t> payload_size(std::string_view header) {
  if (header.size() != kHeaderSize || header.substr(0, 4) != kTag) return std::nullopt;
  const std::size_t size = get_u32(header.substr(4));
  if (size > kMaxPayload) return std::nullopt;
  return size;
}

std::optional<Handover> decode(std::string_view payload) {
  Handover handover;
  auto working_directory = take_string(payload);
  auto token = working_directory ? take_string(payload) : std::nullopt;
  if (!token) return std::nullopt;
  handover.working_directory = std::move(*working_directory);
  handover.activation_token = std::move(*token);
  while (!payload.empty()) {
    auto arg = take_string(payload);
    if (!arg) return std::nullopt;
    handover.args.push_back(std::move(*arg));
  }
  return handover;
}

std::size_t MessageReader::wanted() const {
  switch (state_) {
  case State::header:
    return kHeaderSize - bytes_.size();
  case State::payload:
    return payload_size_ - bytes_.size();
  case State::complete:
  case State::refused:
    return 0;
  }
  return 0;
}

std::size_t MessageReader::take(std::string_view bytes) {
  const std::size_t given = bytes.size();
  // finish_part() can raise wanted() again, so one call may cross from header to payload. Given 20
  // bytes where the payload is 8 long, the loop takes 8 and 8 and returns 16.
  while (wanted() > 0 && !bytes.empty()) {
    const auto part = bytes.substr(0, wanted());
    bytes_ += part;
    bytes.remove_prefix(part.size());
    if (wanted() == 0) finish_part();
  }
  return given - bytes.size();
}

void MessageReader::finish_part() {
  if (state_ == State::header) {
    const auto size = payload_size(bytes_);
    bytes_.clear();
    if (!size) {
      state_ = State::refused;
      return;
    }
    payload_size_ = *size;
    state_ = State::payload;
    // An empty payload must go on to decode() now, since take() stops once nothing is wanted; it
    // is refused there for lack of a working directory.
    if (payload_size_ > 0) return;
  }
  message_ = decode(bytes_);
  bytes_ = {};
  // The state is complete only when message_ holds a value, which message() relies on.
  state_ = message_ ? State::complete : State::refused;
}

} // namespace corvane::shell::instance
