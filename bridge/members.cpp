#include "bridge/members.hpp"

#include <nlohmann/json.hpp>

#include <limits>

#include "base/json_text.hpp"
#include "bridge/errors.hpp"

namespace corvane::bridge {
namespace {

using Json = nlohmann::json;

// A SAX handler that keeps the values of the wanted top-level members and skips
// everything else, nested values of wanted members included.
class TopLevelMembers {
public:
  explicit TopLevelMembers(std::span<Member> wanted) : wanted_(wanted) {}

  bool is_object() const { return object_; }
  bool too_deep() const { return too_deep_; }

  bool null() { return value(Shape::other); }
  bool boolean(bool) { return value(Shape::other); }
  // Only a literal with a minus sign comes here, -0 included.
  bool number_integer(Json::number_integer_t) { return value(Shape::other); }
  // A literal without sign, fraction or exponent that fits in 64 bits.
  bool number_unsigned(Json::number_unsigned_t number) {
    if (current_ != nullptr) current_->whole = number;
    return value(Shape::whole);
  }
  bool number_float(Json::number_float_t, const Json::string_t&) { return value(Shape::other); }
  bool string(Json::string_t& text) {
    if (current_ != nullptr) current_->text = std::move(text);
    return value(Shape::string);
  }
  bool binary(Json::binary_t&) { return value(Shape::other); }

  bool start_object(std::size_t) {
    if (depth_ == 0) object_ = true;
    return open();
  }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& name) {
    if (depth_ != 1) return true;
    current_ = nullptr;
    for (Member& member : wanted_) {
      if (member.key == name) current_ = &member;
    }
    if (current_ != nullptr) ++current_->seen;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    object_ = false;
    return false;
  }

private:
  // A value at depth 1 is the value of the member whose key came last.
  bool value(Shape shape) {
    if (depth_ == 0) return false; // the arguments are not an object
    if (depth_ == 1 && current_ != nullptr) {
      current_->shape = shape;
      current_ = nullptr;
    }
    return true;
  }
  bool open() {
    if (depth_ != 0 && !value(Shape::other)) return false;
    if (depth_ == json::kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::span<Member> wanted_;
  std::size_t depth_ = 0;
  Member* current_ = nullptr;
  bool object_ = false;
  bool too_deep_ = false;
};

} // namespace

Result<void> read_members(std::string_view command, std::string_view json_args,
                          std::span<Member> wanted) {
  TopLevelMembers reader(wanted);
  const bool parsed = json::read_json(json_args, reader);
  if (reader.too_deep()) return fail(too_deep_text(command, json::kMaxJsonDepth));
  if (!parsed || !reader.is_object()) return fail(not_an_object_text(command));
  return success();
}

// Members are checked one at a time in the command's order of keys, so the first
// bad key is the one the error names.
Result<void> present_once(std::string_view command, const Member& member) {
  if (member.seen == 0) return fail(missing_argument_text(command, member.key));
  if (member.seen > 1) return fail(repeated_argument_text(command, member.key));
  return success();
}

Result<std::string> string_value(std::string_view command, Member& member) {
  if (member.shape != Shape::string) {
    return fail(wrong_argument_text(command, member.key, "a string"));
  }
  return std::move(member.text);
}

Result<std::string> string_member(std::string_view command, Member& member) {
  if (auto once = present_once(command, member); !once) return once.error();
  return string_value(command, member);
}

Result<std::uint32_t> whole_u32_value(std::string_view command, const Member& member) {
  if (member.shape != Shape::whole || member.whole > std::numeric_limits<std::uint32_t>::max())
    return fail(wrong_argument_text(command, member.key, "a whole number from 0 to 4294967295"));
  return static_cast<std::uint32_t>(member.whole);
}

} // namespace corvane::bridge
