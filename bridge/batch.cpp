/*
 * Turns a request body into a list of calls, and their results into one reply. The parser drives a
 * handler that fills the list directly, without building a JSON tree, and a handler method that
 * returns false stops the parse. A wrongly shaped element is only marked, so the calls around it
 * still run and each answer keeps its place.
 */
#include "bridge/batch.hpp"

#include "bridge/errors.hpp"
#include "bridge/json_text.hpp"

namespace corvane::bridge {
namespace {

using Json = nlohmann::json;

// Collects the elements of the top-level array. Depth 1 is the batch, depth 2 a
// call; anything deeper makes its call unreadable.
class BatchReader {
public:
  explicit BatchReader(std::vector<BatchCall>& calls) : calls_(calls) {}

  bool is_array() const { return array_; }
  bool too_deep() const { return too_deep_; }

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(Json::number_integer_t) { return scalar(); }
  bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
  bool binary(Json::binary_t&) { return scalar(); }
  bool string(Json::string_t& text) {
    // The first string becomes the command and the second the arguments; a third falls through to
    // scalar() and spoils the call.
    if (depth_ == 2 && strings_ < 2) {
      BatchCall& call = calls_.back();
      (strings_ == 0 ? call.command : call.args_json) = std::move(text);
      ++strings_;
      return true;
    }
    return scalar();
  }
  bool key(Json::string_t&) { return true; }

  bool start_array(std::size_t) {
    if (depth_ == 0) array_ = true;
    return open(true);
  }
  bool start_object(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool end_object() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

private:
  // A value other than the call's two strings.
  bool scalar() {
    if (depth_ == 0) return false;          // not an array
    if (depth_ == 1) calls_.emplace_back(); // an element that is no pair at all
    if (depth_ >= 1) extra_ = true;
    return true;
  }
  bool open(bool array) {
    if (depth_ == 0 && !array) return false;
    // Depth counts open containers, so 64 may be open at once and the 65th stops the parse.
    if (depth_ == kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    if (depth_ == 1) {
      calls_.emplace_back();
      strings_ = 0;
      // An object's values also arrive at depth 2, so {"a":"x","b":"y"} would fill both strings;
      // starting with extra_ set keeps it unreadable.
      extra_ = !array;
    } else if (depth_ >= 2) {
      extra_ = true;
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    // Judged only when a call itself closes (2 to 1): ["a","{}"] is readable, ["a"] and
    // ["a","{}",1] are not.
    if (depth_ == 1) calls_.back().readable = !extra_ && strings_ == 2;
    return true;
  }

  std::vector<BatchCall>& calls_;
  std::size_t depth_ = 0;
  // strings_ and extra_ describe the current call only, and open() resets them at depth 1.
  int strings_ = 0;
  bool extra_ = false;
  bool array_ = false;
  bool too_deep_ = false;
};

void append_error(std::string& out, std::string_view text) {
  out += "{\"error\":";
  // dump() adds the quotes and escapes, and throws if the text is not valid UTF-8.
  out += Json(text).dump();
  out += '}';
}

} // namespace

Result<std::vector<BatchCall>> read_batch(std::string_view body) {
  std::vector<BatchCall> calls;
  BatchReader reader(calls);
  const bool parsed = read_json(body, reader);
  // Excess depth also makes the parse fail, so it is tested first to get its own message.
  if (reader.too_deep()) return fail("the batch is nested too deeply");
  if (!parsed || !reader.is_array()) return fail("not a batch of page commands");
  return calls;
}

std::string answer_batch(const std::vector<BatchCall>& calls, const RunCall& run) {
  std::string out = "[";
  for (const BatchCall& call : calls) {
    if (out.size() > 1) out += ',';
    if (!call.readable) {
      append_error(out, not_a_call_text());
      continue;
    }
    const Result<std::string> result = run(call.command, call.args_json);
    if (result) {
      out += "{\"ok\":";
      // The result goes in verbatim, so `run` must return complete JSON text; an empty string
      // would break the whole reply.
      out += result.value();
      out += '}';
    } else {
      append_error(out, result.error().message);
    }
  }
  return out + "]";
}

std::string answer_all(std::string_view error) {
  std::string out;
  append_error(out, error);
  return out;
}

} // namespace corvane::bridge
