#include "url/url_pattern.hpp"

#include "base/text.hpp"
#include "url/host.hpp"
#include "url/percent_encode.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <optional>

namespace corvane::url {
namespace {

// https://urlpattern.spec.whatwg.org/#tokenizing, restricted to the tokens that a pattern of
// literals and "*" may hold. Tokens that open groups, regular expressions or names are
// refused right away; modifiers are kept because a '?' can also start the search component.
enum class TokenType { kChar, kEscapedChar, kInvalidChar, kAsterisk, kModifier, kEnd };

// Holds offsets rather than text, so a token only makes sense together with the string it was cut
// from. The 0 in `value` for non-ASCII characters keeps a UTF-8 lead byte from being compared with
// a delimiter.
struct Token {
  TokenType type;
  std::size_t index;  // first byte in the constructor string
  std::size_t length; // bytes, including a leading backslash
  char value;         // the (escaped) character when it is ASCII, else 0
};

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point (the first code point).
bool starts_name(std::string_view s, std::size_t i) {
  // A ':' at the very end of the string has nothing after it and so opens no named group.
  if (i >= s.size()) return false;
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '$' || b == '_';
  const text::Utf8Sequence next = text::next_utf8(s, i);
  return next.valid && u_hasBinaryProperty(static_cast<UChar32>(next.scalar), UCHAR_ID_START);
}

// The list ends in a kEnd token even for empty input. ConstructorParser depends on that: token()
// falls back to the last token, and component_string() takes the end offset of the last component
// from it.
corvane::Result<std::vector<Token>> tokenize(std::string_view input) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < input.size();) {
    const char c = input[i];
    const std::size_t len = text::next_utf8(input, i).length;
    const char ascii = static_cast<unsigned char>(c) < 0x80 ? c : 0;
    switch (c) {
    case '*':
      tokens.push_back({TokenType::kAsterisk, i, 1, c});
      break;
    case '+':
    case '?':
      tokens.push_back({TokenType::kModifier, i, 1, c});
      break;
    case '\\': {
      // This has to come before the two reads at i + 1 below.
      if (i + 1 >= input.size()) return corvane::fail("URL pattern ends in a lone backslash");
      const std::size_t escaped = text::next_utf8(input, i + 1).length;
      const char value = static_cast<unsigned char>(input[i + 1]) < 0x80 ? input[i + 1] : 0;
      tokens.push_back({TokenType::kEscapedChar, i, 1 + escaped, value});
      // `len` covers just the backslash, so this case advances by itself and skips the `i += len`
      // below. For "\*" the token is 2 bytes long while `len` is 1.
      i += 1 + escaped;
      continue;
    }
    case '{':
    case '}':
      return corvane::fail("URL pattern groups (\"{...}\") are not supported");
    case '(':
      return corvane::fail("URL pattern regular expressions are not supported");
    case ':':
      if (starts_name(input, i + 1))
        return corvane::fail("URL pattern named groups are not supported");
      tokens.push_back({TokenType::kInvalidChar, i, 1, c});
      break;
    default:
      tokens.push_back({TokenType::kChar, i, len, ascii});
      break;
    }
    i += len;
  }
  tokens.push_back({TokenType::kEnd, input.size(), 0, 0});
  return tokens;
}

// The values index both Parts and UrlPattern::components_, and ConstructorParser::component_of
// computes them from State, so the order must stay in step with that enum.
enum ComponentIndex {
  kProtocol,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash
};

constexpr std::string_view kSpecialSchemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

// https://urlpattern.spec.whatwg.org/#constructor-string-parsing, without groups and without
// a base URL. The result is each component's pattern text, or none when the string omits it.
class ConstructorParser {
public:
  using Parts = std::array<std::optional<std::string>, 8>;

  ConstructorParser(std::string_view input, const std::vector<Token>& tokens)
      : input_(input), tokens_(tokens) {}

  // `special` tells whether a protocol pattern matches a special scheme.
  template <class Special> corvane::Result<Parts> parse(Special special);

private:
  // From kUsername to kHash the order follows ComponentIndex two places later; component_of relies
  // on it.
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

  // Looking ahead past the end yields the kEnd token, so callers may ask for index_ + 2 without a
  // bounds check.
  const Token& token(std::size_t i) const {
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }

  // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
  bool is_char(std::size_t i, char value) const {
    // Escaped characters count as delimiters too: "\?" starts the search just as a plain '?' can.
    // An unescaped '?' is a kModifier token and does not match here, which is why
    // is_search_prefix() has a second test.
    const Token& t = token(i);
    return t.value == value && (t.type == TokenType::kChar || t.type == TokenType::kEscapedChar ||
                                t.type == TokenType::kInvalidChar);
  }
  bool is_char(char value) const { return is_char(index_, value); }

  // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
  bool is_search_prefix() const {
    if (is_char('?')) return true;
    const Token& t = token(index_);
    if (t.type != TokenType::kModifier || t.value != '?') return false;
    // A '?' after "*" is that wildcard's modifier (refused later), not the search prefix.
    return index_ == 0 || token(index_ - 1).type != TokenType::kAsterisk;
  }

  // The component a state reads; only called for states that read one.
  static std::size_t component_of(State s) {
    // kProtocol is the exception because kAuthority, which has no component, sits between it and
    // kUsername. For example kHostname is state 5 and component 3.
    return s == State::kProtocol ? std::size_t{kProtocol} : static_cast<std::size_t>(s) - 2;
  }

  // https://urlpattern.spec.whatwg.org/#make-a-component-string
  std::string component_string() const {
    // Covers the tokens from start_ up to but not including index_, with backslashes still in
    // place; split_pattern removes them later.
    const std::size_t from = token(start_).index;
    return std::string(input_.substr(from, token(index_).index - from));
  }

  // https://urlpattern.spec.whatwg.org/#change-state
  void change_state(State next, std::size_t skip) {
    // kAuthority must be excluded: component_of would map it to 0 and overwrite the protocol text.
    if (state_ != State::kInit && state_ != State::kAuthority && state_ != State::kDone)
      parts_[component_of(state_)] = component_string();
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
    state_ = next;
    index_ += skip;
    start_ = index_;
    // Cancels the step at the end of the loop in parse(), since index_ already stands on the first
    // token of the new component. Without this that token would never be examined in the new
    // state.
    increment_ = 0;
  }

  // Used when a lookahead has settled which component begins at start_; the same tokens are then
  // read again in state `s`. Nothing is stored in parts_.
  void rewind_and_set_state(State s) {
    index_ = start_;
    increment_ = 0;
    state_ = s;
  }

  std::string_view input_;
  // Held by reference, so the token vector must outlive the parser; create() keeps it in a local
  // for that reason.
  const std::vector<Token>& tokens_;
  Parts parts_{};
  State state_ = State::kInit;
  std::size_t index_ = 0;
  std::size_t increment_ = 1;
  std::size_t start_ = 0;
  // Above zero inside "[...]", where a ':' belongs to the address and does not start the port.
  int ipv6_depth_ = 0;
  bool protocol_is_special_ = false;
};

// Runs the state machine over the tokens, one per turn unless a state change or rewind has set
// increment_ to 0. The parser's members are consumed on the way, so an object can parse only once.
template <class Special>
corvane::Result<ConstructorParser::Parts> ConstructorParser::parse(Special special) {
  while (index_ < tokens_.size()) {
    increment_ = 1;
    if (token(index_).type == TokenType::kEnd) {
      if (state_ == State::kInit)
        return corvane::fail("URL pattern has no protocol; relative patterns are not supported");
      if (state_ == State::kAuthority) {
        // No '@', '/', '?' or '#' followed the authority start, so everything since then is host
        // and perhaps port. The rewind zeroes increment_, so the addition below leaves index_ at
        // start_ for the second reading.
        rewind_and_set_state(State::kHostname);
        index_ += increment_;
        continue;
      }
      change_state(State::kDone, 0);
      break;
    }
    switch (state_) {
    case State::kInit:
      // Only the presence of a ':' is established here; the protocol state then reads the same
      // tokens again from the start.
      if (is_char(':')) rewind_and_set_state(State::kProtocol);
      break;
    case State::kProtocol:
      if (is_char(':')) {
        // The protocol has to be judged now, because the answer selects the next state and later
        // the default pathname in change_state().
        auto protocol = component_string();
        auto is_special = special(protocol);
        if (!is_special.ok()) return is_special.error();
        protocol_is_special_ = is_special.value();
        // "//" leads to an authority under any scheme, and a special scheme has one even without
        // the slashes. Otherwise the rest is a pathname, and only the ':' is skipped.
        State next = State::kPathname;
        std::size_t skip = 1;
        if (is_char(index_ + 1, '/') && is_char(index_ + 2, '/')) {
          next = State::kAuthority;
          skip = 3;
        } else if (protocol_is_special_) {
          next = State::kAuthority;
        }
        change_state(next, skip);
      }
      break;
    case State::kAuthority:
      if (is_char('@'))
        rewind_and_set_state(State::kUsername);
      else if (is_char('/') || is_search_prefix() || is_char('#'))
        rewind_and_set_state(State::kHostname);
      break;
    case State::kUsername:
      if (is_char(':'))
        change_state(State::kPassword, 1);
      else if (is_char('@'))
        change_state(State::kHostname, 1);
      break;
    case State::kPassword:
      if (is_char('@')) change_state(State::kHostname, 1);
      break;
    case State::kHostname:
      // With "[\:\:1]:8080" the escaped colons are passed over at depth 1, and the one after ']'
      // starts the port at depth 0. The '/' that ends a host is kept (skip 0) because it belongs
      // to the pathname, whereas '?' and '#' are dropped.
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
      if (is_char('/'))
        change_state(State::kPathname, 0);
      else if (is_search_prefix())
        change_state(State::kSearch, 1);
      else if (is_char('#'))
        change_state(State::kHash, 1);
      break;
    case State::kPathname:
      if (is_search_prefix())
        change_state(State::kSearch, 1);
      else if (is_char('#'))
        change_state(State::kHash, 1);
      break;
    case State::kSearch:
      if (is_char('#')) change_state(State::kHash, 1);
      break;
    case State::kHash:
    case State::kDone:
      break;
    }
    index_ += increment_;
  }
  // A pattern that names a host but no port wants the default port.
  if (parts_[kHostname] && !parts_[kPort]) parts_[kPort] = "";
  return parts_;
}

// A component pattern split at its wildcards:
// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string for patterns of fixed text and full
// wildcards.
corvane::Result<std::vector<std::string>> split_pattern(std::string_view text) {
  auto tokens = tokenize(text);
  if (!tokens.ok()) return tokens.error();
  // Starting with one piece and adding one per "*" gives n wildcards n + 1 pieces: "a*b" becomes
  // "a", "b", and "*" becomes two empty ones. The list is therefore never empty, which
  // Component::matches needs.
  std::vector<std::string> pieces(1);
  for (const Token& t : tokens.value()) {
    switch (t.type) {
    case TokenType::kChar:
      pieces.back().append(text.substr(t.index, t.length));
      break;
    case TokenType::kEscapedChar:
      // Drops the backslash, so an escaped "*" ends up as ordinary text within a piece.
      pieces.back().append(text.substr(t.index + 1, t.length - 1));
      break;
    case TokenType::kAsterisk:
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
corvane::Result<std::string> canonicalize_protocol(std::string_view piece, bool first) {
  std::string out;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    // Only the first character of the whole protocol must be a letter. In "h*2" the piece "2" is
    // accepted because it follows a wildcard.
    if (!is_scheme_char(piece[i], first && i == 0))
      return corvane::fail("URL pattern protocol is not a valid scheme");
    out += (piece[i] >= 'A' && piece[i] <= 'Z') ? static_cast<char>(piece[i] + 32) : piece[i];
  }
  return out;
}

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
      // A piece may be just a fragment of an address, so characters are checked and lowercased but
      // the address as a whole is not parsed. Brackets stay, as Url::hostname() returns them too.
      if (text::hex_value(c) < 0 && c != '[' && c != ']' && c != ':')
        return corvane::fail("URL pattern IPv6 hostname holds an invalid character");
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return out;
  }
  // Empty pieces are normal next to a wildcard and skip the host parser; `out` then stays empty.
  if (!piece.empty() && !detail::parse_host(piece, /*is_opaque=*/false, out))
    return corvane::fail("URL pattern hostname is not a valid host");
  return out;
}

corvane::Result<std::string> canonicalize_port(std::string_view piece) {
  if (piece.empty()) return std::string();
  unsigned value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return corvane::fail("URL pattern port is not a number");
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps `value` at 65535 or less before the next multiplication, so
    // it cannot overflow however long the piece is. Going through a number also drops leading
    // zeros: "0080" becomes "80".
    if (value > 65535) return corvane::fail("URL pattern port is out of range");
  }
  return std::to_string(value);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname: the path parser, dot segments
// included, on the piece; a piece that does not start with '/' is parsed behind "/-".
corvane::Result<std::string> canonicalize_pathname(std::string_view piece, bool special) {
  if (!special) return encode(piece, detail::kC0Control);
  // An empty piece must stay empty, since running it through the parser would add path text; it
  // also makes front() below valid.
  if (piece.empty()) return std::string();
  const bool leading_slash = piece.front() == '/';
  // The piece cannot hold a '?' or '#' that would end the path early: ConstructorParser closes the
  // pathname at either, even when escaped, and split_pattern refuses a '?' that follows "*".
  std::string dummy = "https://dummy.invalid";
  dummy += leading_slash ? "" : "/-";
  dummy += piece;
  const auto url = Url::parse(dummy);
  if (!url) return corvane::fail("URL pattern pathname is not a valid path");
  std::string_view path = url->pathname();
  if (!leading_slash) path.remove_prefix(2);
  return std::string(path);
}

} // namespace

bool UrlPattern::Component::matches(std::string_view value) const {
  // pieces[0] * pieces[1] * ... * pieces[n-1]: a prefix, a suffix, and the middle pieces in
  // order between them; taking the leftmost place of each middle piece is never wrong.
  const std::string& first = pieces.front();
  // One piece means no wildcard, so the whole value must be equal; "" matches only an empty value.
  if (pieces.size() == 1) return value == first;
  const std::string& last = pieces.back();
  // The length test stops prefix and suffix from sharing characters: "ab*ba" must not match "aba",
  // which has 3 characters against the 4 required. It also keeps both subtractions below from
  // wrapping.
  if (value.size() < first.size() + last.size() || value.substr(0, first.size()) != first ||
      value.substr(value.size() - last.size()) != last)
    return false;
  std::string_view middle = value.substr(first.size(), value.size() - first.size() - last.size());
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    // For "a*b*c" and "axbyc" the middle is "xby"; "b" is found at 1 and the leftover "y" falls to
    // the last wildcard. An empty piece, as from "**", is found at 0 and consumes nothing.
    const std::size_t at = middle.find(pieces[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + pieces[i].size());
  }
  return true;
}

// https://urlpattern.spec.whatwg.org/#dom-urlpattern-urlpattern for a constructor string
// without a base URL and without options.
corvane::Result<UrlPattern> UrlPattern::create(std::string_view constructor_string) {
  auto tokens = tokenize(constructor_string);
  if (!tokens.ok()) return tokens.error();

  UrlPattern pattern;
  // Compiles the protocol text into a temporary Component and tries it against the special
  // schemes, so a wildcard counts if it can match one of them: "http*" is special. The parser
  // calls it in mid-parse, and create() calls it again below for its own use.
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
    for (std::string_view scheme : kSpecialSchemes)
      if (protocol.matches(scheme)) return true;
    return false;
  };
  ConstructorParser parser(constructor_string, tokens.value());
  auto parts = parser.parse(protocol_special);
  if (!parts.ok()) return parts.error();

  // Components the string leaves out match anything.
  for (auto& part : parts.value())
    if (!part) part = "*";
  auto& text = parts.value();
  auto special = protocol_special(*text[kProtocol]);
  if (!special.ok()) return special.error();
  // A special scheme's default port is written as no port.
  for (std::string_view scheme : kSpecialSchemes)
    if (*text[kProtocol] == scheme && default_port(scheme) &&
        *text[kPort] == std::to_string(*default_port(scheme)))
      text[kPort] = "";

  // Decided once on the whole hostname text, because a piece after a wildcard no longer shows the
  // opening bracket. The second test covers the escaped form "\[".
  const bool ipv6 = !text[kHostname]->empty() &&
                    ((*text[kHostname])[0] == '[' || text[kHostname]->rfind("\\[", 0) == 0);
  for (int c = kProtocol; c <= kHash; ++c) {
    auto pieces = split_pattern(*text[static_cast<std::size_t>(c)]);
    if (!pieces.ok()) return pieces.error();
    Component& component = pattern.components_[static_cast<std::size_t>(c)];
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
      // Pieces are added one for one, empty ones included, because their number encodes where the
      // wildcards are.
      component.pieces.push_back(std::move(canonical.value()));
    }
  }
  return pattern;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match for a parsed URL.
bool UrlPattern::test(const Url& url) const {
  // `port` is a view into this buffer, so the buffer must live until the comparison at the end. A
  // 16-bit port needs at most 5 digits, and to_chars writes no terminator. Without a port the view
  // stays empty and matches a port pattern of "".
  char port_text[8];
  std::string_view port;
  if (const auto p = url.port()) {
    const auto r = std::to_chars(port_text, port_text + sizeof port_text, *p);
    port = std::string_view(port_text, static_cast<std::size_t>(r.ptr - port_text));
  }
  // The pattern texts were stored without their '?' and '#', so the URL's slices lose theirs
  // before comparison.
  std::string_view search = url.search();
  if (!search.empty()) search.remove_prefix(1);
  std::string_view hash = url.hash();
  if (!hash.empty()) hash.remove_prefix(1);
  // All eight components must match; the first mismatch ends the evaluation.
  return components_[kProtocol].matches(url.scheme()) &&
         components_[kHostname].matches(url.hostname()) && components_[kPort].matches(port) &&
         components_[kPathname].matches(url.pathname()) &&
         components_[kUsername].matches(url.username()) &&
         components_[kPassword].matches(url.password()) && components_[kSearch].matches(search) &&
         components_[kHash].matches(hash);
}

} // namespace corvane::url
