// Percent-encode sets and helpers of the WHATWG URL standard
// (https://url.spec.whatwg.org/#percent-encoded-bytes).
#pragma once

#include "base/text.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::url::detail {

// One bit per set; a byte's entry says in which sets it must be encoded.
enum EncodeSet : std::uint8_t {
  kC0Control = 1 << 0,
  kFragment = 1 << 1,
  kQuery = 1 << 2,
  kSpecialQuery = 1 << 3,
  kPath = 1 << 4,
  kUserinfo = 1 << 5,
  kComponent = 1 << 6,
};

constexpr std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> t{};
  auto add = [&t](std::uint8_t sets, std::string_view bytes) {
    for (char ch : bytes)
      t[static_cast<unsigned char>(ch)] |= sets;
  };
  // https://url.spec.whatwg.org/#c0-control-percent-encode-set: C0 controls and everything
  // above U+007E, in every set; each set then adds the code points the standard lists.
  for (int b = 0; b < 256; ++b)
    if (b < 0x20 || b > 0x7e) t[b] = 0x7f;
  add(kFragment, " \"<>`");
  add(kQuery | kSpecialQuery | kPath | kUserinfo | kComponent, " \"#<>");
  add(kSpecialQuery, "'");
  add(kPath | kUserinfo | kComponent, "?^`{}");
  add(kUserinfo | kComponent, "/:;=@[\\]|");
  add(kComponent, "$%&+,");
  return t;
}

inline constexpr std::array<std::uint8_t, 256> kEncodeTable = make_encode_table();

constexpr bool in_set(unsigned char byte, EncodeSet set) {
  return (kEncodeTable[byte] & set) != 0;
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

inline void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  const char encoded[3] = {'%', kUpperHex[byte >> 4], kUpperHex[byte & 0xf]};
  out.append(encoded, 3);
}

// https://url.spec.whatwg.org/#string-percent-encode-after-encoding, for UTF-8 input.
inline void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set) {
  std::size_t run = 0; // start of the bytes not yet copied
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (in_set(byte, set)) {
      out.append(input.data() + run, i - run);
      append_percent_encoded_byte(out, byte);
      run = i + 1;
    }
  }
  out.append(input.data() + run, input.size() - run);
}

// https://url.spec.whatwg.org/#percent-decode
inline std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (c == '%' && i + 2 < input.size()) {
      const int hi = text::hex_value(input[i + 1]);
      const int lo = text::hex_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

} // namespace corvane::url::detail
