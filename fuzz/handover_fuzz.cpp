// Feeds arbitrary bytes to the hand-over decoding as the receiver sees them: the
// first eight bytes as a header, the rest as its payload. A header is accepted only
// with our tag and a length within the limit; a payload that decodes encodes back to
// exactly its own bytes. Fed to the receiver's reader in pieces of any size, the
// input ends in the same verdict and the same message. The same input, cut into
// strings, must also survive an encode and decode unchanged, whatever bytes the
// strings hold.
#include "shell/instance/handover.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace instance = corvane::shell::instance;

std::uint32_t big_endian(std::string_view four) {
  std::uint32_t value = 0;
  for (const char byte : four)
    value = (value << 8) | static_cast<std::uint8_t>(byte);
  return value;
}

void check_header(std::string_view header) {
  const auto size = instance::payload_size(header);
  if (!size) return;
  if (header.size() != instance::kHeaderSize || header.substr(0, 4) != "CVH1") std::abort();
  if (*size > instance::kMaxPayload || *size != big_endian(header.substr(4))) std::abort();
}

void check_payload(std::string_view payload) {
  const auto handover = instance::decode(payload);
  if (!handover) return;
  const std::string frame = instance::encode(*handover);
  if (std::string_view(frame).substr(instance::kHeaderSize) != payload) std::abort();
  if (instance::payload_size(std::string_view(frame).substr(0, instance::kHeaderSize)) !=
      payload.size())
    std::abort();
}

// What the reader makes of `bytes` in pieces of 1 to 16 bytes, their sizes taken
// from the input itself, must agree with reading the header and the payload whole.
void check_reader(std::string_view bytes) {
  instance::MessageReader reader;
  std::size_t used = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t piece = 1 + static_cast<std::uint8_t>(bytes[at]) % 16;
    const auto part = bytes.substr(at, piece);
    used += reader.take(part);
    at += part.size();
  }
  using State = instance::MessageReader::State;
  const auto size = instance::payload_size(bytes.substr(0, instance::kHeaderSize));
  if (bytes.size() < instance::kHeaderSize) {
    if (reader.state() != State::header || used != bytes.size()) std::abort();
    return;
  }
  if (!size) {
    if (reader.state() != State::refused || used != instance::kHeaderSize) std::abort();
    return;
  }
  const auto payload = bytes.substr(instance::kHeaderSize, *size);
  if (payload.size() < *size) {
    if (reader.state() != State::payload || used != bytes.size()) std::abort();
    return;
  }
  const auto handover = instance::decode(payload);
  if (used != instance::kHeaderSize + *size) std::abort();
  if (handover ? reader.state() != State::complete || reader.message() != *handover
               : reader.state() != State::refused)
    std::abort();
}

// The first byte separates the rest into the working directory, the activation token
// and the arguments, so that the strings may hold any byte but that one.
instance::Handover cut(std::string_view bytes) {
  instance::Handover handover;
  if (bytes.empty()) return handover;
  const char separator = bytes.front();
  bytes.remove_prefix(1);
  std::vector<std::string> pieces;
  for (;;) {
    const auto end = bytes.find(separator);
    pieces.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  handover.working_directory = pieces[0];
  if (pieces.size() > 1) handover.activation_token = pieces[1];
  for (std::size_t i = 2; i < pieces.size(); ++i)
    handover.args.push_back(pieces[i]);
  return handover;
}

void check_round_trip(const instance::Handover& handover) {
  const std::string frame = instance::encode(handover);
  const auto size =
      instance::payload_size(std::string_view(frame).substr(0, instance::kHeaderSize));
  if (size != frame.size() - instance::kHeaderSize) std::abort();
  if (instance::decode(std::string_view(frame).substr(instance::kHeaderSize)) != handover)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t header = size < instance::kHeaderSize ? size : instance::kHeaderSize;
  check_header(bytes.substr(0, header));
  check_payload(bytes.substr(header));
  check_reader(bytes);
  check_round_trip(cut(bytes));
  return 0;
}
