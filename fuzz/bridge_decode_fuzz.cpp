// Feeds arbitrary bytes to the argument decoders of the two page commands. Whatever
// a decoder accepts, a plain JSON reader must read the same way: an object whose
// members hold exactly the decoded values. The strict reader may refuse more than
// the plain one (written forms, repeated keys, nesting), never accept more; and a
// refusal names the right fault.
//
// Ours reads a lone surrogate escape as U+FFFD, which the plain reader refuses: what
// ours accepts is held against the text with those escapes written as "\ufffd", mended
// here independently of the decoders' own mending.
#include "base/json_text.hpp"
#include "bridge/decode.hpp"
#include "bridge/errors.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Json = nlohmann::json;
using corvane::bridge::not_an_object_text;

// The UTF-16 code unit of the "\uXXXX" escape at `at`, if there is one.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (char c : text.substr(at + 2, 4)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

bool is_high(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// `text` with every lone surrogate escape replaced by "\ufffd". A backslash outside a
// string makes the text unreadable whatever follows it, so escapes are read as pairs
// throughout.
std::string lone_surrogates_replaced(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '\\') {
      out += text[at++];
      continue;
    }
    const auto unit = escape_at(text, at);
    if (!unit) {
      out += text.substr(at, 2);
      at += 2;
    } else if (is_high(*unit) && escape_at(text, at + 6) && is_low(*escape_at(text, at + 6))) {
      out += text.substr(at, 12);
      at += 12;
    } else if (is_high(*unit) || is_low(*unit)) {
      out += "\\ufffd";
      at += 6;
    } else {
      out += text.substr(at, 6);
      at += 6;
    }
  }
  return out;
}

struct Plain {
  Json as_written; // discarded when refused
  Json mended;     // lone surrogate escapes as "\ufffd"
};

// Refused as not an object only what the plain reader does not read as one, and for
// any other fault but nesting only what it reads as an object.
void check_refusal(const std::string& message, std::string_view command, const Plain& plain) {
  if (message == corvane::bridge::too_deep_text(command, corvane::json::kMaxJsonDepth)) return;
  const bool not_an_object = message == not_an_object_text(command);
  if (not_an_object && plain.as_written.is_object()) std::abort();
  if (!not_an_object && !plain.mended.is_object()) std::abort();
}

void check_count(std::string_view text, const Plain& read) {
  const auto count = corvane::bridge::decode_count(text);
  if (!count) return check_refusal(count.error().message, corvane::bridge::kSetUnreadCount, read);
  const Json& plain = read.mended;
  if (!plain.is_object()) std::abort();
  const auto member = plain.find("count");
  if (member == plain.end() || !member->is_number_unsigned()) std::abort();
  if (member->get<std::uint64_t>() != count.value()) std::abort();
}

void check_notify(std::string_view text, const Plain& read) {
  const auto args = corvane::bridge::decode_notify(text);
  if (!args) return check_refusal(args.error().message, corvane::bridge::kNotifyDesktop, read);
  const Json& plain = read.mended;
  if (!plain.is_object()) std::abort();
  const auto title = plain.find("title");
  const auto body = plain.find("body");
  if (title == plain.end() || !title->is_string() || *title != args->title) std::abort();
  if (body == plain.end() || !body->is_string() || *body != args->body) std::abort();
}

// The plain reader, but for a NUL byte, where nlohmann's reader would end the text:
// no JSON text holds one.
Json plain_read(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return Json::value_t::discarded;
  return Json::parse(text, nullptr, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Plain plain{plain_read(text), plain_read(lone_surrogates_replaced(text))};
  check_count(text, plain);
  check_notify(text, plain);
  return 0;
}
