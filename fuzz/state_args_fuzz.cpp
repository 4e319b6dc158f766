// Feeds arbitrary bytes to the argument readers of the window-state commands, held
// against a plain JSON reader: what they accept is an object whose "label" is the
// label read and whose "flags", when there, is the whole number read, within the six
// kinds; without "flags" every kind is meant. A refusal names the right fault.
#include "fuzz/plain_json.hpp"
#include "state/command_args.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using corvane::fuzz::check_refusal;
using corvane::fuzz::Plain;
using namespace corvane::state;

constexpr std::string_view kSave = "window_state:save";
constexpr std::string_view kRestore = "window_state:restore";

void check_flags(const nlohmann::json& object, StateFlags decoded) {
  const auto flags = object.find("flags");
  if (flags == object.end()) {
    if (decoded != kAllKinds) std::abort();
    return;
  }
  if (!flags->is_number_unsigned() || flags->get<std::uint64_t>() != decoded) std::abort();
  if (!valid_flags(decoded)) std::abort();
}

void check_save(std::string_view text, const Plain& read) {
  const auto flags = decode_save_args(kSave, text);
  if (!flags) return check_refusal(flags.error().message, kSave, read);
  if (!read.mended.is_object()) std::abort();
  check_flags(read.mended, flags.value());
}

void check_restore(std::string_view text, const Plain& read) {
  const auto args = decode_restore_args(kRestore, text);
  if (!args) return check_refusal(args.error().message, kRestore, read);
  if (!read.mended.is_object()) std::abort();
  const auto label = read.mended.find("label");
  if (label == read.mended.end() || !label->is_string() || *label != args->label) std::abort();
  check_flags(read.mended, args->flags);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Plain plain = corvane::fuzz::read_plain(text);
  check_save(text, plain);
  check_restore(text, plain);
  return 0;
}
