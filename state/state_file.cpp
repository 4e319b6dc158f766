/*
 * Turns the text of the window-state file into a cache of records and back. Reading is driven by
 * the JSON library, which reports each token to a Reader; its handlers move a small state machine
 * along and return false to stop the parse. Scalars pass through one function that picks the field
 * and has store check the range, and a record enters the cache only once it is complete. One bad
 * record therefore rejects the whole text. Writing is a plain walk over the cache that builds the
 * text by hand, so the layout does not depend on the library.
 */
#include "state/state_file.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>

namespace corvane::state {

namespace {

using Json = nlohmann::json;

// The order is part of the file format, since a record written as an array is read by position.
// store relies on it too: 0 and 1 are unsigned, 2 to 5 signed, 6 to 9 booleans. A change here must
// be matched there and in the size of seen_.
constexpr std::array<std::string_view, 10> kFields = {
    "width",  "height",    "x",       "y",         "prev_x",
    "prev_y", "maximized", "visible", "decorated", "fullscreen"};

// A scalar as the reader met it; whole numbers keep their written sign.
struct Scalar {
  // The default kind is one that store refuses for every field, so an empty Scalar stands for
  // null, strings and fractions alike.
  enum class Kind { unsigned_whole, negative_whole, boolean, other } kind = Kind::other;
  std::uint64_t magnitude = 0;
  std::int64_t negative = 0;
  bool flag = false;
};

// Stores `value` into field `index` of `record`; false when it does not fit its type.
bool store(WindowRecord& record, std::size_t index, const Scalar& value) {
  using K = Scalar::Kind;
  if (index >= 6) {
    if (value.kind != K::boolean) return false;
    bool* flags[] = {&record.maximized, &record.visible, &record.decorated, &record.fullscreen};
    *flags[index - 6] = value.flag;
    return true;
  }
  if (index < 2) {
    if (value.kind != K::unsigned_whole ||
        value.magnitude > std::numeric_limits<std::uint32_t>::max())
      return false;
    (index == 0 ? record.width : record.height) = static_cast<std::uint32_t>(value.magnitude);
    return true;
  }
  std::int64_t number = 0;
  if (value.kind == K::unsigned_whole) {
    // Compared before the cast, while still unsigned: 2147483647 passes, and 2147483648 is refused
    // rather than wrapped to a negative position.
    if (value.magnitude > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) return false;
    number = static_cast<std::int64_t>(value.magnitude);
  } else if (value.kind == K::negative_whole) {
    if (value.negative < std::numeric_limits<std::int32_t>::min()) return false;
    number = value.negative;
  } else {
    return false;
  }
  std::int32_t* signed_fields[] = {&record.x, &record.y, &record.prev_x, &record.prev_y};
  *signed_fields[index - 2] = static_cast<std::int32_t>(number);
  return true;
}

// A SAX reader of the whole file. Any event out of place stops the parse.
class Reader {
public:
  StateCache cache;

  bool null() { return scalar({}); }
  bool boolean(bool value) { return scalar({Scalar::Kind::boolean, 0, 0, value}); }
  // The library calls this for numbers written with a minus sign, -0 included, so -0 is accepted
  // as an x but refused as a width.
  bool number_integer(Json::number_integer_t value) {
    return scalar({Scalar::Kind::negative_whole, 0, value, false});
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return scalar({Scalar::Kind::unsigned_whole, value, 0, false});
  }
  // Fractions, exponents and integers beyond 64 bits: never a field's value.
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar({}); }
  bool string(Json::string_t&) { return scalar({}); }
  bool binary(Json::binary_t&) { return scalar({}); }

  bool start_object(std::size_t) {
    // Tested before the state, because an ignored value may hold objects and arrays that would be
    // out of place anywhere else.
    if (skipping_ > 0 || skip_next_) return enter_skipped();
    switch (at_) {
    case At::start:
      at_ = At::labels;
      return true;
    case At::record_value:
      begin_record(At::record_members);
      return true;
    default:
      return false;
    }
  }
  bool start_array(std::size_t) {
    if (skipping_ > 0 || skip_next_) return enter_skipped();
    if (at_ != At::record_value) return false;
    begin_record(At::record_items);
    return true;
  }
  bool end_object() {
    if (skipping_ > 0) return leave_skipped();
    if (at_ == At::labels) {
      at_ = At::done;
      return true;
    }
    // end_record runs only in the matching state; it returns false if a member is missing, which
    // stops the parse.
    return at_ == At::record_members && end_record();
  }
  bool end_array() {
    if (skipping_ > 0) return leave_skipped();
    return at_ == At::record_items && end_record();
  }

  bool key(Json::string_t& name) {
    if (skipping_ > 0) return true;
    if (at_ == At::labels) {
      if (!labels_.insert(name).second) return false; // a window given twice
      // The set has already taken its own copy, so the parser's string can be moved from here.
      label_ = std::move(name);
      at_ = At::record_value;
      return true;
    }
    if (at_ != At::record_members) return false;
    // Without the reset an unknown name would keep the previous member's index and be taken for a
    // repeat of it.
    field_.reset();
    for (std::size_t i = 0; i < kFields.size(); ++i)
      if (kFields[i] == name) field_ = i;
    if (!field_) {
      skip_next_ = true; // a member of some other kind: its value is ignored, whatever it is
      return true;
    }
    // The mark is set when a value has been stored, so the second "width" in a record stops the
    // parse here. Ignored members may repeat.
    if (seen_[*field_]) return false;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

private:
  enum class At { start, labels, record_value, record_members, record_items, done };

  bool scalar(const Scalar& value) {
    if (skipping_ > 0) return true;
    if (skip_next_) {
      skip_next_ = false;
      return true;
    }
    std::size_t index = 0;
    if (at_ == At::record_members && field_) {
      // field_ was set by the key just before this value. In the array form next_item_ counts
      // instead, and an eleventh item finds no index and is refused.
      index = *field_;
    } else if (at_ == At::record_items && next_item_ < kFields.size()) {
      index = next_item_++;
    } else {
      return false;
    }
    if (!store(record_, index, value)) return false;
    seen_[index] = true;
    return true;
  }

  // The value of an ignored member, or something nested in it.
  bool enter_skipped() {
    skip_next_ = false;
    // A depth rather than a flag, so that inner brackets do not end the skipping early: for {"a":
    // [1]} it goes 1, 2, 1, 0, and only then are events read again.
    ++skipping_;
    return true;
  }
  bool leave_skipped() {
    --skipping_;
    return true;
  }

  // Clears what the previous record left behind; stale marks in seen_ would let an incomplete
  // record pass end_record. The label stays, as key has just set it.
  void begin_record(At form) {
    at_ = form;
    record_ = {};
    seen_ = {};
    next_item_ = 0;
  }
  bool end_record() {
    for (bool seen : seen_)
      if (!seen) return false; // every member is required
    cache.insert_or_assign(label_, record_);
    at_ = At::labels;
    return true;
  }

  At at_ = At::start;
  std::set<std::string, std::less<>> labels_;
  std::string label_;
  WindowRecord record_;
  std::array<bool, 10> seen_{};
  std::optional<std::size_t> field_;
  std::size_t next_item_ = 0;
  bool skip_next_ = false;
  int skipping_ = 0;
};

// JSON string escaping: quote, backslash and the controls below U+0020; the rest of
// the text stays as it is.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        out += "\\u00";
        out += kHex[(c >> 4) & 0xf];
        out += kHex[c & 0xf];
      } else {
        out += c;
      }
    }
  }
  out += '"';
}

} // namespace

Result<StateCache> read_state_file(std::string_view text) {
  // A byte-order mark is not JSON white space, although the JSON library would skip it.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("the window-state file is not JSON");
  // Nor is a NUL byte, at which the JSON library stops reading as if the text ended.
  if (text.find('\0') != std::string_view::npos) return fail("the window-state file is not JSON");
  Reader reader;
  bool parsed = false;
  try {
    // The final true makes the library refuse anything but white space after the closing brace. An
    // empty text fails here as well, while "{}" gives an empty cache.
    parsed = Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json, true);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed) return fail("the window-state file is malformed");
  // The move is spelled out because a member of a local object is not moved from implicitly on
  // return.
  return std::move(reader.cache);
}

std::string write_state_file(const StateCache& cache) {
  // The loop would otherwise leave a line break between the braces.
  if (cache.empty()) return "{}";
  std::string out = "{";
  bool first = true;
  for (const auto& [label, r] : cache) {
    // The separator goes before each label, so no comma follows the last record.
    out += first ? "\n  " : ",\n  ";
    first = false;
    append_json_string(out, label);
    out += ": {\n";
    const auto member = [&out](std::string_view name, const std::string& value, bool last) {
      out += "    \"";
      out += name;
      out += "\": ";
      out += value;
      out += last ? "\n" : ",\n";
    };
    const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    // The reader requires all ten members under exactly these names, so one dropped or renamed
    // here would make the whole file unreadable at the next start.
    member("width", std::to_string(r.width), false);
    member("height", std::to_string(r.height), false);
    member("x", std::to_string(r.x), false);
    member("y", std::to_string(r.y), false);
    member("prev_x", std::to_string(r.prev_x), false);
    member("prev_y", std::to_string(r.prev_y), false);
    member("maximized", flag(r.maximized), false);
    member("visible", flag(r.visible), false);
    member("decorated", flag(r.decorated), false);
    member("fullscreen", flag(r.fullscreen), true);
    out += "  }";
  }
  out += "\n}";
  return out;
}

} // namespace corvane::state
