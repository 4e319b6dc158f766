#include "state/command_args.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

#include "bridge/errors.hpp"
#include "base/json_text.hpp"

namespace corvane::state {

namespace {

using Json = nlohmann::json;

// One wanted top-level member: how often it came and how it was written. Only the
// reader sees the written form, which tells 3 from 3.0.
struct Member {
  explicit Member(std::string_view name) : key(name) {}
  std::string_view key;
  int seen = 0;
  enum class Shape { whole, string, other } shape = Shape::other;
  std::uint64_t whole = 0;
  std::string text;
};

class TopLevel {
public:
  TopLevel(Member* members, std::size_t count) : members_(members), count_(count) {}
  bool object = false;
  bool too_deep = false;

  bool null() { return value(Member::Shape::other); }
  bool boolean(bool) { return value(Member::Shape::other); }
  bool number_integer(Json::number_integer_t) { return value(Member::Shape::other); }
  bool number_unsigned(Json::number_unsigned_t n) {
    if (depth_ == 1 && current_) current_->whole = n;
    return value(Member::Shape::whole);
  }
  bool number_float(Json::number_float_t, const Json::string_t&) {
    return value(Member::Shape::other);
  }
  bool string(Json::string_t& s) {
    if (depth_ == 1 && current_) current_->text = std::move(s);
    return value(Member::Shape::string);
  }
  bool binary(Json::binary_t&) { return value(Member::Shape::other); }
  bool start_object(std::size_t) {
    if (depth_ == 0) object = true;
    return open();
  }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return --depth_, true; }
  bool end_array() { return --depth_, true; }
  bool key(Json::string_t& name) {
    if (depth_ != 1) return true;
    current_ = nullptr;
    for (std::size_t i = 0; i < count_; ++i)
      if (members_[i].key == name) current_ = &members_[i];
    if (current_) ++current_->seen;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    object = false;
    return false;
  }

private:
  bool value(Member::Shape shape) {
    if (depth_ == 0) return false;
    if (depth_ == 1 && current_) current_->shape = shape, current_ = nullptr;
    return true;
  }
  bool open() {
    if (depth_ != 0 && !value(Member::Shape::other)) return false;
    if (depth_ == json::kMaxJsonDepth) {
      too_deep = true;
      return false;
    }
    ++depth_;
    return true;
  }

  Member* members_;
  std::size_t count_;
  std::size_t depth_ = 0;
  Member* current_ = nullptr;
};

Result<void> read(std::string_view command, std::string_view json, Member* members,
                  std::size_t count) {
  // Read as the bridge reads the client's own commands: lone surrogates mended, the
  // depth bounded.
  TopLevel reader(members, count);
  const bool parsed = json::read_json(json, reader);
  if (reader.too_deep) return fail(bridge::too_deep_text(command, json::kMaxJsonDepth));
  if (!parsed || !reader.object) return fail(bridge::not_an_object_text(command));
  for (std::size_t i = 0; i < count; ++i)
    if (members[i].seen > 1) return fail(bridge::repeated_argument_text(command, members[i].key));
  return success();
}

Result<StateFlags> flags_of(std::string_view command, const Member& flags) {
  if (flags.seen == 0) return kAllKinds;
  if (flags.shape != Member::Shape::whole ||
      flags.whole > std::numeric_limits<std::uint32_t>::max())
    return fail(
        bridge::wrong_argument_text(command, flags.key, "a whole number from 0 to 4294967295"));
  if (!valid_flags(flags.whole))
    return fail("Invalid state flags bits: " + std::to_string(flags.whole));
  return static_cast<StateFlags>(flags.whole);
}

} // namespace

Result<StateFlags> decode_save_args(std::string_view command, std::string_view json_args) {
  Member members[] = {Member("flags")};
  if (auto r = read(command, json_args, members, 1); !r) return r.error();
  return flags_of(command, members[0]);
}

Result<RestoreArgs> decode_restore_args(std::string_view command, std::string_view json_args) {
  Member members[] = {Member("label"), Member("flags")};
  if (auto r = read(command, json_args, members, 2); !r) return r.error();
  if (members[0].seen == 0) return fail(bridge::missing_argument_text(command, "label"));
  if (members[0].shape != Member::Shape::string)
    return fail(bridge::wrong_argument_text(command, "label", "a string"));
  auto flags = flags_of(command, members[1]);
  if (!flags) return flags.error();
  return RestoreArgs{std::move(members[0].text), flags.value()};
}

} // namespace corvane::state
