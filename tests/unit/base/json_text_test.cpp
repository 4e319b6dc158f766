#include "base/json_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace corvane::json {
namespace {

using namespace std::string_literals;
using Json = nlohmann::json;

// Takes every value, so that only the reader itself refuses.
struct Accepting {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool key(Json::string_t&) { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

TEST(ReadJson, TextWithANulByteIsRefusedWherever) {
  struct Case {
    std::string text;
    bool read;
  };
  const Case kCases[] = {
      {R"({"count":3})", true},
      {R"({"t":"\u0000"})", true}, // an escaped NUL is a character like any other
      // nlohmann's reader takes a NUL byte for the end of the text.
      {"{\"count\":3}\0{\"count\":5}"s, false},
      {"{\"count\":3}\0"s, false},
      {"\0{\"count\":3}"s, false},
      {"{\"t\":\"a\0b\"}"s, false},
  };
  for (const Case& c : kCases) {
    Accepting handler;
    EXPECT_EQ(read_json(c.text, handler), c.read) << c.text;
  }
}

} // namespace
} // namespace corvane::json
