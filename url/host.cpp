#include "url/host.hpp"

#include "base/text.hpp"
#include "url/percent_encode.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <optional>

namespace corvane::url::detail {
namespace {

enum HostClass : std::uint8_t {
  kForbiddenHost = 1 << 0,   // https://url.spec.whatwg.org/#forbidden-host-code-point
  kForbiddenDomain = 1 << 1, // https://url.spec.whatwg.org/#forbidden-domain-code-point
};

constexpr std::array<std::uint8_t, 256> make_host_table() {
  std::array<std::uint8_t, 256> t{};
  for (char ch : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17))
    t[static_cast<unsigned char>(ch)] = kForbiddenHost | kForbiddenDomain;
  for (int b = 0; b < 0x20; ++b)
    t[b] |= kForbiddenDomain;
  t['%'] |= kForbiddenDomain;
  t[0x7f] |= kForbiddenDomain;
  return t;
}

constexpr std::array<std::uint8_t, 256> kHostTable = make_host_table();

bool contains_class(std::string_view s, HostClass cls) {
  for (char ch : s)
    if (kHostTable[static_cast<unsigned char>(ch)] & cls) return true;
  return false;
}

constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// https://url.spec.whatwg.org/#ipv4-number-parser. Values above 2^32 are clamped to
// 2^32 + 1: every caller only needs to know that they are too large.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  // 3-5. The radix follows a "0x" or "0" prefix.
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // 6. If input is the empty string, then return (0, true).
  std::uint64_t value = 0;
  constexpr std::uint64_t kTooLarge = (std::uint64_t{1} << 32) + 1;
  for (char ch : input) {
    const int digit = text::hex_value(ch);
    // 7. Digits outside the radix are a failure.
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    if (value > kTooLarge) value = kTooLarge;
  }
  return value;
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
  // 1-2. Split on "." and drop one trailing empty part, unless it is the only one.
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // 4. The last part is all ASCII digits.
  if (!last.empty()) {
    bool digits = true;
    for (char ch : last)
      digits = digits && is_ascii_digit(ch);
    if (digits) return true;
  }
  // 5. Or it parses as an IPv4 number (a hexadecimal form).
  return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  // 1-3. Split on "."; a trailing empty part is dropped.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // 4. More than four parts is a failure.
    if (count == 4) return std::nullopt;
    // 6.1-6.2. Every part is an IPv4 number.
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // 8. Any but the last number above 255 is a failure.
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return std::nullopt;
  // 9. The last number must be below 256^(5 - count).
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  // 10-13. Combine.
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i)
    ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void serialize_ipv4(std::uint32_t address, std::string& out) {
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xff);
    if (i != 0) out += '.';
  }
}

using Ipv6 = std::array<std::uint16_t, 8>;

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<Ipv6> parse_ipv6(std::string_view input) {
  // 1-5. address, pieceIndex, compress and pointer.
  Ipv6 address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  // 6. A leading "::".
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  // 7. While c is not the EOF code point.
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && text::hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(text::hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // 7.5. An embedded IPv4 address.
      if (length == 0) return std::nullopt;
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!is_ascii_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      // 7.6. A separator must be followed by something.
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  // 8. Move the pieces after "::" to the end.
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 9. Without compression all eight pieces are needed.
    return std::nullopt;
  }
  return address;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void serialize_ipv6(const Ipv6& address, std::string& out) {
  // 2. The first longest run of more than one zero piece is compressed.
  int compress = -1;
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0)
      ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char hex[4];
    int len = 0;
    unsigned v = address[i];
    do {
      hex[len++] = "0123456789abcdef"[v & 0xf];
      v >>= 4;
    } while (v != 0);
    while (len > 0)
      out += hex[--len];
    if (i != 7) out += ':';
  }
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
bool parse_opaque_host(std::string_view input, std::string& out) {
  if (contains_class(input, kForbiddenHost)) return false;
  append_percent_encoded(out, input, kC0Control);
  return true;
}

bool is_ascii(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

const UIDNA* uts46() {
  // Non-transitional processing with CheckBidi and CheckJoiners; UseSTD3ASCIIRules is off
  // (beStrict is false). The object is immutable and safe to share between threads.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

// Errors that the standard's non-strict mode does not treat as failures: CheckHyphens is
// false and VerifyDnsLength is false.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

} // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  // 1. An ASCII domain is only lowercased: in the standard's non-strict mode nothing of
  // UTS #46 ToASCII changes or refuses it, "xn--" labels included (toascii.json keeps
  // "xn--a" and "xn--1ug.example" as they are). ICU is called only for non-ASCII input.
  if (is_ascii(domain)) {
    if (domain.empty()) return false;
    const std::size_t start = out.size();
    out.append(domain);
    for (std::size_t i = start; i < out.size(); ++i)
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + ('a' - 'A'));
    return true;
  }
  const UIDNA* idna = uts46();
  if (idna == nullptr || domain.size() > 0x7fffffff) return false;
  // The result is rarely longer than four times the input (Punycode grows slowly); on
  // overflow ICU reports the size it needs and the call is repeated once.
  const std::size_t start = out.size();
  std::int32_t capacity = static_cast<std::int32_t>(domain.size() * 4 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(start + static_cast<std::size_t>(capacity));
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                               out.data() + start, capacity, &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      capacity = length;
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0 || length == 0) {
      out.resize(start);
      return false;
    }
    out.resize(start + static_cast<std::size_t>(length));
    return true;
  }
  out.resize(start);
  return false;
}

// https://url.spec.whatwg.org/#concept-host-parser
bool parse_host(std::string_view input, bool is_opaque, std::string& out) {
  // 1. An IPv6 address in brackets.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return false;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return false;
    out += '[';
    serialize_ipv6(*address, out);
    out += ']';
    return true;
  }
  // 2. Hosts of non-special URLs are opaque.
  if (is_opaque) return parse_opaque_host(input, out);
  // 4-5. Percent-decode, then domain to ASCII. Most hosts hold no '%'.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    domain = decoded;
  }
  const std::size_t start = out.size();
  if (!domain_to_ascii(domain, out)) return false;
  const std::string_view ascii_domain(out.data() + start, out.size() - start);
  // 7. No forbidden domain code points.
  if (contains_class(ascii_domain, kForbiddenDomain)) return false;
  // 8. A domain ending in a number is an IPv4 address.
  if (ends_in_a_number(ascii_domain)) {
    auto address = parse_ipv4(ascii_domain);
    out.resize(start);
    if (!address) return false;
    serialize_ipv4(*address, out);
  }
  return true;
}

} // namespace corvane::url::detail
