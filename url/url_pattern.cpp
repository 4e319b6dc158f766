#include "url/url_pattern.hpp"

#include "base/text.hpp"
#include "url/host.hpp"
#include "url/percent_encode.hpp"
#include "url/scheme.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <optional>

namespace corvane::url {
namespace {

// https://urlpattern.spec.whatwg.org/#tokenizing, restricted to the tokens that a pattern of
// literals and "*" may hold. Tokens that open groups, regular expressions or names are
// refused right away; modifiers are kept because a '?' can also start the search component.
enum class TokenType { kChar, kEscapedChar, kInvalidChar, kAsterisk, kModifier, kEnd };

struct Token {
  TokenType type;
  std::size_t index;  // first byte in the constructor string
  std::size_t length; // bytes, including a leading backslash
  char value;         // the (escaped) character when it is ASCII, else 0
};

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point (the first code point).
bool starts_name(std::string_view s, std::size_t i) {
  if (i >= s.size()) return false;
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '$' || b == '_';
  const text::Utf8Sequence next = text::next_utf8(s, i);
  return next.valid && u_hasBinaryProperty(static_cast<UChar32>(next.scalar), UCHAR_ID_START);
}

// https://urlpattern.spec.whatwg.org/#tokenize
corvane::Result<std::vector<Token>> tokenize(std::string_view input) {
  std::vector<Token> tokens;
  // 4. While the index is within the input: 4.1. the next code point.
  for (std::size_t i = 0; i < input.size();) {
    const char c = input[i];
    const std::size_t len = text::next_utf8(input, i).length;
    const char ascii = static_cast<unsigned char>(c) < 0x80 ? c : 0;
    switch (c) {
    case '*':
      // 4.2. An "asterisk" token.
      tokens.push_back({TokenType::kAsterisk, i, 1, c});
      break;
    case '+':
    case '?':
      // 4.3. An "other-modifier" token.
      tokens.push_back({TokenType::kModifier, i, 1, c});
      break;
    case '\\': {
      // 4.4. An "escaped-char" token for the code point after the backslash; a lone
      // backslash at the end (a tokenizing error) is refused.
      if (i + 1 >= input.size()) return corvane::fail("URL pattern ends in a lone backslash");
      const std::size_t escaped = text::next_utf8(input, i + 1).length;
      const char value = static_cast<unsigned char>(input[i + 1]) < 0x80 ? input[i + 1] : 0;
      tokens.push_back({TokenType::kEscapedChar, i, 1 + escaped, value});
      i += 1 + escaped;
      continue;
    }
    case '{':
    case '}':
      // 4.5-4.6. "open" and "close" tokens: refused.
      return corvane::fail("URL pattern groups (\"{...}\") are not supported");
    case '(':
      // 4.8. A "regexp" token: refused.
      return corvane::fail("URL pattern regular expressions are not supported");
    case ':':
      // 4.7. A "name" token (refused), or without a name an "invalid-char" token.
      if (starts_name(input, i + 1))
        return corvane::fail("URL pattern named groups are not supported");
      tokens.push_back({TokenType::kInvalidChar, i, 1, c});
      break;
    default:
      // 4.9. A "char" token.
      tokens.push_back({TokenType::kChar, i, len, ascii});
      break;
    }
    i += len;
  }
  // 5. The "end" token.
  tokens.push_back({TokenType::kEnd, input.size(), 0, 0});
  return tokens;
}

// https://urlpattern.spec.whatwg.org/#constructor-string-parsing, without groups and without
// a base URL. The result is each component's pattern text, or none when the string omits it.
class ConstructorParser {
public:
  using Parts = std::array<std::optional<std::string>, kPatternComponentCount>;

  ConstructorParser(std::string_view input, const std::vector<Token>& tokens)
      : input_(input), tokens_(tokens) {}

  // `special` tells whether a protocol pattern matches a special scheme.
  template <class Special> corvane::Result<Parts> parse(Special special);

private:
  enum class State {
    kInit,
    kProtocol,
    kAuthority,
    kUsername,
    kPassword,
    kHostname,
    kPort,
    kPathname,
    kSearch,
    kHash,
    kDone
  };

  // https://urlpattern.spec.whatwg.org/#get-a-safe-token
  const Token& token(std::size_t i) const {
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }

  // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
  bool is_char(std::size_t i, char value) const {
    // 1. The safe token at i; 2. its value; 3. a "char", "escaped-char" or "invalid-char".
    const Token& t = token(i);
    return t.value == value && (t.type == TokenType::kChar || t.type == TokenType::kEscapedChar ||
                                t.type == TokenType::kInvalidChar);
  }
  bool is_char(char value) const { return is_char(index_, value); }

  // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
  bool is_search_prefix() const {
    // 1. A non-special '?'.
    if (is_char('?')) return true;
    // 2. Otherwise the value must be '?' (here an "other-modifier" token).
    const Token& t = token(index_);
    if (t.type != TokenType::kModifier || t.value != '?') return false;
    // 3-7. First in the list, or after anything but a "name", "regexp", "close" or
    // "asterisk" token (only the last exists here): a '?' after "*" is that wildcard's
    // modifier (refused later), not the search prefix.
    return index_ == 0 || token(index_ - 1).type != TokenType::kAsterisk;
  }

  // The component a state reads; only called for states that read one.
  static std::size_t component_of(State s) {
    // The states from kUsername to kHash are in the components' order, two places on.
    static_assert(static_cast<std::size_t>(State::kUsername) - 2 == kUsername &&
                  static_cast<std::size_t>(State::kHash) - 2 == kHash);
    return s == State::kProtocol ? std::size_t{kProtocol} : static_cast<std::size_t>(s) - 2;
  }

  // https://urlpattern.spec.whatwg.org/#make-a-component-string
  std::string component_string() const {
    // 2-6. The input from the component start token's index to the current token's.
    const std::size_t from = token(start_).index;
    return std::string(input_.substr(from, token(index_).index - from));
  }

  // https://urlpattern.spec.whatwg.org/#change-state
  void change_state(State next, std::size_t skip) {
    // 1. The component just read.
    if (state_ != State::kInit && state_ != State::kAuthority && state_ != State::kDone)
      parts_[component_of(state_)] = component_string();
    // 2. Components that the new state skips over get their defaults: 2.1 an empty hostname,
    // 2.2 the pathname "/" (special) or "", 2.3 an empty search.
    if (state_ != State::kInit && next != State::kDone) {
      const bool before_host = state_ == State::kProtocol || state_ == State::kAuthority ||
                               state_ == State::kUsername || state_ == State::kPassword;
      const bool before_path = before_host || state_ == State::kHostname || state_ == State::kPort;
      if (before_host &&
          (next == State::kPort || next == State::kPathname || next == State::kSearch ||
           next == State::kHash) &&
          !parts_[kHostname])
        parts_[kHostname] = "";
      if (before_path && (next == State::kSearch || next == State::kHash) && !parts_[kPathname])
        parts_[kPathname] = protocol_is_special_ ? "/" : "";
      if ((before_path || state_ == State::kPathname) && next == State::kHash && !parts_[kSearch])
        parts_[kSearch] = "";
    }
    // 3-6.
    state_ = next;
    index_ += skip;
    start_ = index_;
    increment_ = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
  void rewind_and_set_state(State s) {
    index_ = start_;
    increment_ = 0;
    state_ = s;
  }

  std::string_view input_;
  const std::vector<Token>& tokens_;
  Parts parts_{};
  State state_ = State::kInit;
  std::size_t index_ = 0;
  std::size_t increment_ = 1;
  std::size_t start_ = 0;
  int ipv6_depth_ = 0;
  bool protocol_is_special_ = false;
};

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
template <class Special>
corvane::Result<ConstructorParser::Parts> ConstructorParser::parse(Special special) {
  // 2. While the token index is within the token list:
  while (index_ < tokens_.size()) {
    // 2.1.
    increment_ = 1;
    // 2.2. At the "end" token:
    if (token(index_).type == TokenType::kEnd) {
      // 2.2.1. Still in "init": the string is relative, which needs a base URL.
      if (state_ == State::kInit)
        return corvane::fail("URL pattern has no protocol; relative patterns are not supported");
      // 2.2.2. In "authority": rewind and read a hostname.
      if (state_ == State::kAuthority) {
        rewind_and_set_state(State::kHostname);
        index_ += increment_;
        continue;
      }
      // 2.2.3-2.2.4.
      change_state(State::kDone, 0);
      break;
    }
    // 2.3-2.4 (groups) cannot happen: the tokenizer refuses them. 2.5. By state:
    switch (state_) {
    case State::kInit:
      // "init" 1. A protocol suffix: rewind and read the protocol.
      if (is_char(':')) rewind_and_set_state(State::kProtocol);
      break;
    case State::kProtocol:
      if (is_char(':')) {
        // "protocol" 1.1. Whether the protocol matches a special scheme.
        auto protocol = component_string();
        auto is_special = special(protocol);
        if (!is_special.ok()) return is_special.error();
        protocol_is_special_ = is_special.value();
        // 1.2-1.3.
        State next = State::kPathname;
        std::size_t skip = 1;
        if (is_char(index_ + 1, '/') && is_char(index_ + 2, '/')) {
          // 1.4. "//" follows: the authority, past it.
          next = State::kAuthority;
          skip = 3;
        } else if (protocol_is_special_) {
          // 1.5. A special protocol has an authority anyway.
          next = State::kAuthority;
        }
        // 1.6.
        change_state(next, skip);
      }
      break;
    case State::kAuthority:
      // "authority" 1. An identity terminator: rewind and read a username; 2. a pathname
      // start, search prefix or hash prefix: rewind and read a hostname.
      if (is_char('@'))
        rewind_and_set_state(State::kUsername);
      else if (is_char('/') || is_search_prefix() || is_char('#'))
        rewind_and_set_state(State::kHostname);
      break;
    case State::kUsername:
      // "username" 1. A password prefix; 2. an identity terminator.
      if (is_char(':'))
        change_state(State::kPassword, 1);
      else if (is_char('@'))
        change_state(State::kHostname, 1);
      break;
    case State::kPassword:
      // "password" 1. An identity terminator.
      if (is_char('@')) change_state(State::kHostname, 1);
      break;
    case State::kHostname:
      // "hostname" 1-2. IPv6 brackets; 3. a port prefix outside them; 4. a pathname start;
      // 5. a search prefix; 6. a hash prefix.
      if (is_char('['))
        ++ipv6_depth_;
      else if (is_char(']'))
        --ipv6_depth_;
      else if (is_char(':') && ipv6_depth_ == 0)
        change_state(State::kPort, 1);
      else if (is_char('/'))
        change_state(State::kPathname, 0);
      else if (is_search_prefix())
        change_state(State::kSearch, 1);
      else if (is_char('#'))
        change_state(State::kHash, 1);
      break;
    case State::kPort:
      // "port" 1. A pathname start; 2. a search prefix; 3. a hash prefix.
      if (is_char('/'))
        change_state(State::kPathname, 0);
      else if (is_search_prefix())
        change_state(State::kSearch, 1);
      else if (is_char('#'))
        change_state(State::kHash, 1);
      break;
    case State::kPathname:
      // "pathname" 1. A search prefix; 2. a hash prefix.
      if (is_search_prefix())
        change_state(State::kSearch, 1);
      else if (is_char('#'))
        change_state(State::kHash, 1);
      break;
    case State::kSearch:
      // "search" 1. A hash prefix.
      if (is_char('#')) change_state(State::kHash, 1);
      break;
    case State::kHash:
    case State::kDone:
      break;
    }
    // 2.6.
    index_ += increment_;
  }
  // 3. A pattern that names a host but no port wants the default port.
  if (parts_[kHostname] && !parts_[kPort]) parts_[kPort] = "";
  return parts_;
}

// A component pattern split at its wildcards:
// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string for patterns of fixed text and full
// wildcards.
corvane::Result<std::vector<std::string>> split_pattern(std::string_view text) {
  // 2. The tokens, in strict mode (a lone backslash is refused by both modes here).
  auto tokens = tokenize(text);
  if (!tokens.ok()) return tokens.error();
  std::vector<std::string> pieces(1);
  // 3. While there are tokens:
  for (const Token& t : tokens.value()) {
    switch (t.type) {
    case TokenType::kChar:
      // 3.1, 3.13. A "char" is fixed text: it goes into the pending fixed value.
      pieces.back().append(text.substr(t.index, t.length));
      break;
    case TokenType::kEscapedChar:
      // 3.13. So is an "escaped-char", without its backslash.
      pieces.back().append(text.substr(t.index + 1, t.length - 1));
      break;
    case TokenType::kAsterisk:
      // 3.3-3.4. An "asterisk" is a full wildcard part: the fixed text so far ends there.
      pieces.emplace_back();
      break;
    case TokenType::kModifier:
      return corvane::fail("URL pattern modifiers (\"?\", \"+\") are not supported");
    case TokenType::kInvalidChar:
      return corvane::fail("URL pattern has a ':' that must be escaped");
    case TokenType::kEnd:
      break;
    }
  }
  return pieces;
}

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The canonicalisations of https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks,
// applied to each fixed piece of a pattern.

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol: 3-5. The scheme state accepts
// an ASCII alpha, then ASCII alphanumerics, '+', '-' and '.', and lowercases them.
corvane::Result<std::string> canonicalize_protocol(std::string_view piece, bool first) {
  std::string out;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (!is_scheme_char(piece[i], first && i == 0))
      return corvane::fail("URL pattern protocol is not a valid scheme");
    out += text::ascii_lower(piece[i]);
  }
  return out;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username, -a-password, -a-search and
// -a-hash: the URL's setters and states percent-encode the piece with their set.

std::string encode(std::string_view piece, detail::EncodeSet set) {
  std::string out;
  detail::append_percent_encoded(out, piece, set);
  return out;
}

corvane::Result<std::string> canonicalize_hostname(std::string_view piece, bool ipv6) {
  std::string out;
  if (ipv6) {
    // https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
    for (char c : piece) {
      // 2.1. Only ASCII hex digits, '[', ']' and ':'.
      if (text::hex_value(c) < 0 && c != '[' && c != ']' && c != ':')
        return corvane::fail("URL pattern IPv6 hostname holds an invalid character");
      // 2.2. Lowercased.
      out += text::ascii_lower(c);
    }
    return out;
  }
  // https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname: 1. the empty string stays;
  // 3-5. otherwise the host parser's serialisation.
  if (!piece.empty() && !detail::parse_host(piece, /*is_opaque=*/false, out))
    return corvane::fail("URL pattern hostname is not a valid host");
  return out;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port: 1. the empty string stays; 4-6.
// otherwise the port state: ASCII digits up to 65535, serialised as a number.
corvane::Result<std::string> canonicalize_port(std::string_view piece) {
  if (piece.empty()) return std::string();
  unsigned value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return corvane::fail("URL pattern port is not a number");
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return corvane::fail("URL pattern port is out of range");
  }
  return std::to_string(value);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname for special protocols, and
// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname (the C0 control
// percent-encode set) for the others.
corvane::Result<std::string> canonicalize_pathname(std::string_view piece, bool special) {
  if (!special) return encode(piece, detail::kC0Control);
  // 1. The empty string stays.
  if (piece.empty()) return std::string();
  // 2-4. A piece that does not start with '/' is parsed behind "/-".
  const bool leading_slash = piece.front() == '/';
  std::string dummy = "https://dummy.invalid";
  dummy += leading_slash ? "" : "/-";
  dummy += piece;
  // 6-8. The path state, dot segments included, and the path's serialisation.
  const auto url = Url::parse(dummy);
  if (!url) return corvane::fail("URL pattern pathname is not a valid path");
  std::string_view path = url->pathname();
  // 9. Without the "/-".
  if (!leading_slash) path.remove_prefix(2);
  return std::string(path);
}

} // namespace

bool UrlPattern::Component::matches(std::string_view value) const {
  // pieces[0] * pieces[1] * ... * pieces[n-1]: a prefix, a suffix, and the middle pieces in
  // order between them; taking the leftmost place of each middle piece is never wrong.
  const std::string& first = pieces.front();
  if (pieces.size() == 1) return value == first;
  const std::string& last = pieces.back();
  if (value.size() < first.size() + last.size() || value.substr(0, first.size()) != first ||
      value.substr(value.size() - last.size()) != last)
    return false;
  std::string_view middle = value.substr(first.size(), value.size() - first.size() - last.size());
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::size_t at = middle.find(pieces[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + pieces[i].size());
  }
  return true;
}

// https://urlpattern.spec.whatwg.org/#dom-urlpattern-urlpattern for a constructor string
// without a base URL and without options.
// The steps are those of https://urlpattern.spec.whatwg.org/#url-pattern-create.
corvane::Result<UrlPattern> UrlPattern::create(std::string_view constructor_string) {
  // 2.1. Parse the constructor string (its tokens in lenient mode).
  auto tokens = tokenize(constructor_string);
  if (!tokens.ok()) return tokens.error();

  UrlPattern pattern;
  auto protocol_special = [&](const std::string& text) -> corvane::Result<bool> {
    auto pieces = split_pattern(text);
    if (!pieces.ok()) return pieces.error();
    Component protocol;
    for (std::size_t i = 0; i < pieces.value().size(); ++i) {
      auto piece = canonicalize_protocol(pieces.value()[i], i == 0);
      if (!piece.ok()) return piece.error();
      protocol.pieces.push_back(std::move(piece.value()));
    }
    // https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
    // 2. Any special scheme that the protocol component matches.
    for (const SpecialScheme& scheme : kSpecialSchemes)
      if (protocol.matches(scheme.name)) return true;
    return false;
  };
  ConstructorParser parser(constructor_string, tokens.value());
  auto parts = parser.parse(protocol_special);
  if (!parts.ok()) return parts.error();

  // 5. Components the string leaves out match anything.
  for (auto& part : parts.value())
    if (!part) part = "*";
  auto& text = parts.value();
  auto special = protocol_special(*text[kProtocol]);
  if (!special.ok()) return special.error();
  // 6. A special scheme's default port is written as no port.
  for (const SpecialScheme& scheme : kSpecialSchemes)
    if (*text[kProtocol] == scheme.name && scheme.default_port >= 0 &&
        *text[kPort] == std::to_string(scheme.default_port))
      text[kPort] = "";

  // 8-18. Each component compiled with its canonicalisation: the hostname as IPv6 when
  // its pattern starts with '[', the pathname as a path when the protocol matches a special
  // scheme. https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
  const bool ipv6 = !text[kHostname]->empty() &&
                    ((*text[kHostname])[0] == '[' || text[kHostname]->rfind("\\[", 0) == 0);
  for (std::size_t c = kProtocol; c < kPatternComponentCount; ++c) {
    auto pieces = split_pattern(*text[c]);
    if (!pieces.ok()) return pieces.error();
    Component& component = pattern.components_[c];
    const std::size_t count = pieces.value().size();
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view piece = pieces.value()[i];
      corvane::Result<std::string> canonical = std::string();
      switch (c) {
      case kProtocol:
        canonical = canonicalize_protocol(piece, i == 0);
        break;
      case kUsername:
      case kPassword:
        canonical = encode(piece, detail::kUserinfo);
        break;
      case kHostname:
        canonical = canonicalize_hostname(piece, ipv6);
        break;
      case kPort:
        canonical = canonicalize_port(piece);
        break;
      case kPathname: {
        // A '/' right before "*" is the standard's part prefix, canonicalised on its own.
        const bool prefix = i + 1 < count && !piece.empty() && piece.back() == '/';
        if (prefix) piece.remove_suffix(1);
        canonical = canonicalize_pathname(piece, special.value());
        if (prefix && canonical.ok()) canonical.value() += '/';
        break;
      }
      case kSearch:
        canonical = encode(piece, special.value() ? detail::kSpecialQuery : detail::kQuery);
        break;
      case kHash:
        canonical = encode(piece, detail::kFragment);
        break;
      }
      if (!canonical.ok()) return canonical.error();
      component.pieces.push_back(std::move(canonical.value()));
    }
  }
  return pattern;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match for a parsed URL: the URL's
// components as the standard reads them (the port and an empty host serialised, the query
// and fragment without their '?' and '#'), then every component's match.
bool UrlPattern::test(const Url& url) const {
  char port_text[8];
  std::string_view port;
  if (const auto p = url.port()) {
    const auto r = std::to_chars(port_text, port_text + sizeof port_text, *p);
    port = std::string_view(port_text, static_cast<std::size_t>(r.ptr - port_text));
  }
  std::string_view search = url.search();
  if (!search.empty()) search.remove_prefix(1);
  std::string_view hash = url.hash();
  if (!hash.empty()) hash.remove_prefix(1);
  return components_[kProtocol].matches(url.scheme()) &&
         components_[kHostname].matches(url.hostname()) && components_[kPort].matches(port) &&
         components_[kPathname].matches(url.pathname()) &&
         components_[kUsername].matches(url.username()) &&
         components_[kPassword].matches(url.password()) && components_[kSearch].matches(search) &&
         components_[kHash].matches(hash);
}

} // namespace corvane::url
