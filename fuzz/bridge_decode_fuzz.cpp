// Feeds arbitrary bytes to the argument decoders of the page commands: the client's
// own two, the standard Notification's and the scoped URL operations'. Whatever a
// decoder accepts, a plain JSON reader must read the same way: an object whose
// members hold exactly the decoded values. The strict reader may refuse more than
// the plain one (written forms, repeated keys, nesting), never accept more; and a
// refusal names the right fault.
#include "bridge/decode.hpp"
#include "fuzz/plain_json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using corvane::fuzz::check_refusal;
using corvane::fuzz::Plain;
using Json = nlohmann::json;

constexpr std::string_view kOpenUrl = "opener:open_url";

// The member `key` is there, a string equal to `decoded`.
void check_string(const Json& object, std::string_view key, const std::string& decoded) {
  const auto member = object.find(key);
  if (member == object.end() || !member->is_string() || *member != decoded) std::abort();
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
  if (!read.mended.is_object()) std::abort();
  check_string(read.mended, "title", args->title);
  check_string(read.mended, "body", args->body);
}

// As notify, but a body left out reads as "".
void check_show(std::string_view text, const Plain& read) {
  const auto args = corvane::bridge::decode_show(text);
  if (!args) return check_refusal(args.error().message, corvane::bridge::kShowNotification, read);
  if (!read.mended.is_object()) std::abort();
  check_string(read.mended, "title", args->title);
  if (read.mended.contains("body"))
    check_string(read.mended, "body", args->body);
  else if (!args->body.empty())
    std::abort();
}

void check_url(std::string_view text, const Plain& read) {
  const auto url = corvane::bridge::decode_url(kOpenUrl, text);
  if (!url) return check_refusal(url.error().message, kOpenUrl, read);
  if (!read.mended.is_object()) std::abort();
  check_string(read.mended, "url", url.value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Plain plain = corvane::fuzz::read_plain(text);
  check_count(text, plain);
  check_notify(text, plain);
  check_show(text, plain);
  check_url(text, plain);
  return 0;
}
