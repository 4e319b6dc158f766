// Feeds arbitrary bytes to the argument decoders of the two page commands. Whatever
// a decoder accepts, a plain JSON reader must read the same way: an object whose
// members hold exactly the decoded values. The strict reader may refuse more than
// the plain one (written forms, repeated keys), never accept more. Both read lone
// surrogate escapes as U+FFFD, which the plain one does only once they are mended.
#include "bridge/commands.hpp"
#include "bridge/json_text.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Json = nlohmann::json;

void check_count(std::string_view text, const Json& plain) {
  const auto count = corvane::bridge::decode_count(text);
  if (!count) {
    if (count.error().message.empty()) std::abort();
    return;
  }
  if (!plain.is_object()) std::abort();
  const auto member = plain.find("count");
  if (member == plain.end() || !member->is_number_unsigned()) std::abort();
  if (member->get<std::uint64_t>() != count.value()) std::abort();
}

void check_notify(std::string_view text, const Json& plain) {
  const auto args = corvane::bridge::decode_notify(text);
  if (!args) {
    if (args.error().message.empty()) std::abort();
    return;
  }
  if (!plain.is_object()) std::abort();
  const auto title = plain.find("title");
  const auto body = plain.find("body");
  if (title == plain.end() || !title->is_string() || *title != args->title) std::abort();
  if (body == plain.end() || !body->is_string() || *body != args->body) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string mended;
  const Json plain =
      Json::parse(corvane::bridge::mend_lone_surrogates(text, mended), nullptr, false);
  check_count(text, plain);
  check_notify(text, plain);
  return 0;
}
