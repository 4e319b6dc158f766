#include "url/url.hpp"

#include "base/text.hpp"
#include "url/host.hpp"
#include "url/percent_encode.hpp"

#include <array>
#include <cstddef>

namespace corvane::url {
namespace {

using detail::append_percent_encoded_byte;
using detail::EncodeSet;
using detail::in_set;

constexpr int kEof = -1;

enum ByteClass : std::uint8_t {
  kAlpha = 1 << 0,
  kDigit = 1 << 1,
  kSchemeExtra = 1 << 2, // '+', '-', '.'
  kC0OrSpace = 1 << 3,   // https://infra.spec.whatwg.org/#c0-control-or-space
  kTabOrNewline = 1 << 4,
  kPathEnd = 1 << 5,   // '/', '?', '#'
  kBackslash = 1 << 6, // ends a path segment of special URLs too
  kHash = 1 << 7,      // ends a query
};

constexpr std::array<std::uint8_t, 256> make_byte_table() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 'a'; b <= 'z'; ++b)
    t[b] = kAlpha;
  for (int b = 'A'; b <= 'Z'; ++b)
    t[b] = kAlpha;
  for (int b = '0'; b <= '9'; ++b)
    t[b] = kDigit;
  t['+'] = t['-'] = t['.'] = kSchemeExtra;
  for (int b = 0; b <= 0x20; ++b)
    t[b] = kC0OrSpace;
  t['\t'] |= kTabOrNewline;
  t['\n'] |= kTabOrNewline;
  t['\r'] |= kTabOrNewline;
  t['/'] |= kPathEnd;
  t['?'] |= kPathEnd;
  t['#'] |= kPathEnd | kHash;
  t['\\'] |= kBackslash;
  return t;
}

constexpr std::array<std::uint8_t, 256> kBytes = make_byte_table();

// Bytes at which the authority and host states have something to do; the states skip over
// everything else in one go.
enum StopClass : std::uint8_t { kAuthorityStop = 1 << 0, kHostStop = 1 << 1 };

constexpr std::array<std::uint8_t, 256> make_stop_table() {
  std::array<std::uint8_t, 256> t{};
  for (char ch : std::string_view("@/?#\\"))
    t[static_cast<unsigned char>(ch)] |= kAuthorityStop;
  for (char ch : std::string_view(":/?#\\[]"))
    t[static_cast<unsigned char>(ch)] |= kHostStop;
  return t;
}

constexpr std::array<std::uint8_t, 256> kStops = make_stop_table();

constexpr bool is(int c, std::uint8_t cls) {
  return c >= 0 && (kBytes[static_cast<unsigned char>(c)] & cls) != 0;
}

enum class Scheme : std::uint8_t { kOther, kHttp, kHttps, kWs, kWss, kFtp, kFile };

Scheme classify_scheme(std::string_view s) {
  switch (s.size()) {
  case 2:
    return s == "ws" ? Scheme::kWs : Scheme::kOther;
  case 3:
    return s == "wss" ? Scheme::kWss : s == "ftp" ? Scheme::kFtp : Scheme::kOther;
  case 4:
    return s == "http" ? Scheme::kHttp : s == "file" ? Scheme::kFile : Scheme::kOther;
  case 5:
    return s == "https" ? Scheme::kHttps : Scheme::kOther;
  default:
    return Scheme::kOther;
  }
}

constexpr int scheme_default_port(Scheme s) {
  switch (s) {
  case Scheme::kHttp:
  case Scheme::kWs:
    return 80;
  case Scheme::kHttps:
  case Scheme::kWss:
    return 443;
  case Scheme::kFtp:
    return 21;
  default:
    return -1;
  }
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is(s[0], kAlpha) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is(s[0], kAlpha) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_percent_2e(std::string_view s) {
  return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E');
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot(std::string_view s) {
  return s == "." || is_percent_2e(s);
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot(std::string_view s) {
  switch (s.size()) {
  case 2:
    return s == "..";
  case 4:
    return (s[0] == '.' && is_percent_2e(s.substr(1))) ||
           (s[3] == '.' && is_percent_2e(s.substr(0, 3)));
  case 6:
    return is_percent_2e(s.substr(0, 3)) && is_percent_2e(s.substr(3));
  default:
    return false;
  }
}

// Input clean-up before the state machine: https://url.spec.whatwg.org/#concept-basic-url-parser
// steps 1.2 and 3 (trim C0 controls and spaces, drop tabs and newlines). The standard's input
// is a string of scalar values, so bytes that are not UTF-8 become U+FFFD here.
std::string_view trim_c0_and_space(std::string_view s) {
  while (!s.empty() && is(s.front(), kC0OrSpace))
    s.remove_prefix(1);
  while (!s.empty() && is(s.back(), kC0OrSpace))
    s.remove_suffix(1);
  return s;
}

// True when `s` holds a tab, a newline or bytes that are not UTF-8. The first loop has no
// branch per byte, so that the common all-ASCII input is one quick pass.
bool needs_cleaning(std::string_view s) {
  unsigned high = 0;
  bool tab_or_newline = false;
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    high |= b;
    tab_or_newline |= (b == '\t') | (b == '\n') | (b == '\r');
  }
  if (tab_or_newline) return true;
  if (high < 0x80) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) < 0x80) continue;
    const text::Utf8Sequence next = text::next_utf8(s, i);
    if (!next.valid) return true;
    i += next.length - 1;
  }
  return false;
}

std::string clean(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!is(b, kTabOrNewline)) out += static_cast<char>(b);
      ++i;
      continue;
    }
    const text::Utf8Sequence next = text::next_utf8(s, i);
    if (next.valid)
      out.append(s.data() + i, next.length);
    else
      out += "\xEF\xBF\xBD";
    i += next.length;
  }
  return out;
}

} // namespace

// The basic URL parser (https://url.spec.whatwg.org/#concept-basic-url-parser) without
// a state override: it writes the serialisation straight into the result's href, component
// by component, in the order the serialiser would emit them.
struct UrlParser {
  enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  std::string_view in;
  const Url* base;
  Url url;
  std::string& out = url.href_;
  Scheme scheme = Scheme::kOther;

  bool special() const { return scheme != Scheme::kOther; }
  bool base_is_file() const { return base != nullptr && base->scheme() == "file"; }

  void set_scheme_from(std::string_view lowered) {
    scheme = classify_scheme(lowered);
    url.special_ = special();
  }

  void no_authority() {
    const auto at = static_cast<std::uint32_t>(url.scheme_end_ + 1);
    url.username_start_ = url.username_end_ = url.password_end_ = at;
    url.host_start_ = url.host_end_ = url.authority_end_ = at;
  }

  void copy_scheme() {
    out.assign(base->href_, 0, base->scheme_end_ + 1);
    url.scheme_end_ = base->scheme_end_;
    set_scheme_from(base->scheme());
  }

  // Username, password, host and port of the base. The prefix of href up to the authority's
  // end is the base's own, so its offsets carry over.
  void copy_authority() {
    out.append(base->href_, url.scheme_end_ + 1, base->authority_end_ - (url.scheme_end_ + 1));
    url.username_start_ = base->username_start_;
    url.username_end_ = base->username_end_;
    url.password_end_ = base->password_end_;
    url.host_start_ = base->host_start_;
    url.host_end_ = base->host_end_;
    url.authority_end_ = base->authority_end_;
    url.has_host_ = base->has_host_;
    url.has_port_ = base->has_port_;
    url.port_ = base->port_;
  }

  void copy_path() {
    url.pathname_start_ = static_cast<std::uint32_t>(out.size());
    out.append(base->pathname());
  }

  void copy_query() {
    if (base->query_start_ == Url::kNone) return;
    url.query_start_ = static_cast<std::uint32_t>(out.size());
    const std::uint32_t end = base->fragment_start_ == Url::kNone
                                  ? static_cast<std::uint32_t>(base->href_.size())
                                  : base->fragment_start_;
    out.append(base->href_, base->query_start_, end - base->query_start_);
  }

  void start_query() {
    url.query_start_ = static_cast<std::uint32_t>(out.size());
    out += '?';
  }

  void start_fragment() {
    url.fragment_start_ = static_cast<std::uint32_t>(out.size());
    out += '#';
  }

  // A file URL's host: empty unless set otherwise.
  void write_empty_host() {
    out += "//";
    const auto at = static_cast<std::uint32_t>(out.size());
    url.username_start_ = url.username_end_ = url.password_end_ = at;
    url.host_start_ = url.host_end_ = url.authority_end_ = at;
    url.has_host_ = true;
  }

  std::string_view path_text() const { return std::string_view(out).substr(url.pathname_start_); }

  // https://url.spec.whatwg.org/#shorten-a-urls-path
  void shorten_path() {
    const std::string_view path = path_text();
    // 3. A file URL's lone normalised drive letter stays.
    if (scheme == Scheme::kFile && path.size() == 3 &&
        is_normalized_windows_drive_letter(path.substr(1)))
      return;
    // 4. Remove the last item, if any.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) out.resize(url.pathname_start_ + slash);
  }

  bool run(std::string_view input);
  void finish();
};

bool UrlParser::run(std::string_view input) {
  in = input;
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(i)]) : kEof;
  };
  auto substr = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
    return in.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };

  State state = State::kSchemeStart;
  std::ptrdiff_t p = 0;
  std::ptrdiff_t buffer_start = 0; // the standard's buffer is in[buffer_start, p)
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  std::uint32_t port = 0;
  bool port_digits = false;
  bool segment_open = false;     // a path segment is being written
  std::size_t segment_start = 0; // its '/' in out

  auto enter_authority = [&](std::ptrdiff_t first) {
    out += "//";
    url.username_start_ = static_cast<std::uint32_t>(out.size());
    url.has_host_ = true;
    buffer_start = first;
    state = State::kAuthority;
  };
  auto is_slash = [&](int c) { return c == '/' || (c == '\\' && special()); };
  // Appends the bytes from `from` on that need no encoding in `set` and hold no byte of
  // class `stop`; returns the position of the first byte that does.
  auto copy_run = [&](std::ptrdiff_t from, EncodeSet set, std::uint8_t stop) {
    std::ptrdiff_t i = from;
    while (i < n) {
      const auto b = static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
      if (in_set(b, set) || (kBytes[b] & stop) != 0) break;
      ++i;
    }
    out.append(in.data() + from, static_cast<std::size_t>(i - from));
    return i;
  };

  for (;;) {
    int c = at(p);
    switch (state) {
    case State::kSchemeStart:
      // https://url.spec.whatwg.org/#scheme-start-state
      if (is(c, kAlpha)) {
        state = State::kScheme;
      } else {
        state = State::kNoScheme;
        --p;
      }
      break;

    case State::kScheme:
      // https://url.spec.whatwg.org/#scheme-state
      while (is(c, kAlpha | kDigit | kSchemeExtra))
        c = at(++p);
      if (c == ':') {
        for (char ch : substr(0, p))
          out += text::ascii_lower(ch);
        url.scheme_end_ = static_cast<std::uint32_t>(out.size());
        set_scheme_from(out);
        out += ':';
        if (scheme == Scheme::kFile) {
          state = State::kFile;
        } else if (special() && base != nullptr && base->scheme() == url.scheme()) {
          state = State::kSpecialRelativeOrAuthority;
        } else if (special()) {
          state = State::kSpecialAuthoritySlashes;
        } else if (at(p + 1) == '/') {
          state = State::kPathOrAuthority;
          ++p;
        } else {
          no_authority();
          url.opaque_path_ = true;
          url.pathname_start_ = static_cast<std::uint32_t>(out.size());
          state = State::kOpaquePath;
        }
        break;
      }
      // 3. Not a scheme after all: start over in the no scheme state.
      state = State::kNoScheme;
      p = -1;
      break;

    case State::kNoScheme:
      // https://url.spec.whatwg.org/#no-scheme-state
      if (base == nullptr || (base->opaque_path_ && c != '#')) return false;
      if (base->opaque_path_) {
        const std::uint32_t end = base->fragment_start_ == Url::kNone
                                      ? static_cast<std::uint32_t>(base->href_.size())
                                      : base->fragment_start_;
        out.assign(base->href_, 0, end);
        const std::string_view base_scheme = base->scheme();
        set_scheme_from(base_scheme);
        url.scheme_end_ = base->scheme_end_;
        no_authority();
        url.opaque_path_ = true;
        url.pathname_start_ = base->pathname_start_;
        url.query_start_ = base->query_start_;
        start_fragment();
        state = State::kFragment;
      } else if (!base_is_file()) {
        state = State::kRelative;
        --p;
      } else {
        state = State::kFile;
        --p;
      }
      break;

    case State::kSpecialRelativeOrAuthority:
      // https://url.spec.whatwg.org/#special-relative-or-authority-state
      if (c == '/' && at(p + 1) == '/') {
        state = State::kSpecialAuthorityIgnoreSlashes;
        ++p;
      } else {
        state = State::kRelative;
        --p;
      }
      break;

    case State::kPathOrAuthority:
      // https://url.spec.whatwg.org/#path-or-authority-state
      if (c == '/') {
        enter_authority(p + 1);
      } else {
        no_authority();
        url.pathname_start_ = static_cast<std::uint32_t>(out.size());
        state = State::kPath;
        --p;
      }
      break;

    case State::kRelative:
      // https://url.spec.whatwg.org/#relative-state
      copy_scheme();
      if (c == '/' || (special() && c == '\\')) {
        state = State::kRelativeSlash;
        break;
      }
      copy_authority();
      copy_path();
      if (c == '?') {
        start_query();
        state = State::kQuery;
      } else if (c == '#') {
        copy_query();
        start_fragment();
        state = State::kFragment;
      } else if (c != kEof) {
        shorten_path();
        state = State::kPath;
        --p;
      } else {
        copy_query();
      }
      break;

    case State::kRelativeSlash:
      // https://url.spec.whatwg.org/#relative-slash-state
      if (special() && (c == '/' || c == '\\')) {
        state = State::kSpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        enter_authority(p + 1);
      } else {
        copy_authority();
        url.pathname_start_ = static_cast<std::uint32_t>(out.size());
        state = State::kPath;
        --p;
      }
      break;

    case State::kSpecialAuthoritySlashes:
      // https://url.spec.whatwg.org/#special-authority-slashes-state
      state = State::kSpecialAuthorityIgnoreSlashes;
      if (c == '/' && at(p + 1) == '/')
        ++p;
      else
        --p;
      break;

    case State::kSpecialAuthorityIgnoreSlashes:
      // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
      if (c != '/' && c != '\\') {
        enter_authority(p);
        --p;
      }
      break;

    case State::kAuthority:
      // https://url.spec.whatwg.org/#authority-state
      while (c != kEof && (kStops[static_cast<unsigned char>(c)] & kAuthorityStop) == 0)
        c = at(++p);
      if (c == '@') {
        // 1. The buffer so far was user information.
        if (at_sign_seen) out += "%40";
        at_sign_seen = true;
        for (char ch : substr(buffer_start, p)) {
          if (ch == ':' && !password_token_seen) {
            password_token_seen = true;
            url.username_end_ = static_cast<std::uint32_t>(out.size());
            out += ':';
            continue;
          }
          const auto byte = static_cast<unsigned char>(ch);
          if (in_set(byte, detail::kUserinfo))
            append_percent_encoded_byte(out, byte);
          else
            out += ch;
        }
        buffer_start = p + 1;
      } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
        // 2. The host follows; an '@' with nothing after it is a failure.
        if (at_sign_seen && buffer_start == p) return false;
        if (!password_token_seen) {
          url.username_end_ = url.password_end_ = static_cast<std::uint32_t>(out.size());
        } else {
          url.password_end_ = static_cast<std::uint32_t>(out.size());
          if (url.password_end_ == url.username_end_ + 1) {
            out.pop_back(); // an empty password is not serialised
            url.password_end_ = url.username_end_;
          }
        }
        if (url.password_end_ > url.username_start_) out += '@';
        url.host_start_ = static_cast<std::uint32_t>(out.size());
        p = buffer_start - 1;
        state = State::kHost;
      }
      break;

    case State::kHost:
      // https://url.spec.whatwg.org/#host-state
      while (c != kEof && (kStops[static_cast<unsigned char>(c)] & kHostStop) == 0)
        c = at(++p);
      if (c == ':' && !inside_brackets) {
        if (p == buffer_start) return false;
        if (!detail::parse_host(substr(buffer_start, p), !special(), out)) return false;
        url.host_end_ = static_cast<std::uint32_t>(out.size());
        port = 0;
        port_digits = false;
        state = State::kPort;
      } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
        if (special() && p == buffer_start) return false;
        if (!detail::parse_host(substr(buffer_start, p), !special(), out)) return false;
        url.host_end_ = url.authority_end_ = static_cast<std::uint32_t>(out.size());
        state = State::kPathStart;
        --p;
      } else if (c == '[') {
        inside_brackets = true;
      } else if (c == ']') {
        inside_brackets = false;
      }
      break;

    case State::kPort:
      // https://url.spec.whatwg.org/#port-state
      if (is(c, kDigit)) {
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Every continuation of a port above 65535 fails, so fail now.
        if (port > 65535) return false;
        port_digits = true;
      } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
        if (port_digits && static_cast<int>(port) != scheme_default_port(scheme)) {
          out += ':';
          out += std::to_string(port);
          url.has_port_ = true;
          url.port_ = static_cast<std::uint16_t>(port);
        }
        url.authority_end_ = static_cast<std::uint32_t>(out.size());
        state = State::kPathStart;
        --p;
      } else {
        return false;
      }
      break;

    case State::kFile:
      // https://url.spec.whatwg.org/#file-state
      if (out.empty()) {
        out = "file:";
        url.scheme_end_ = 4;
      }
      set_scheme_from("file");
      if (c == '/' || c == '\\') {
        state = State::kFileSlash;
      } else if (base_is_file()) {
        copy_authority();
        copy_path();
        if (c == '?') {
          start_query();
          state = State::kQuery;
        } else if (c == '#') {
          copy_query();
          start_fragment();
          state = State::kFragment;
        } else if (c != kEof) {
          if (!starts_with_windows_drive_letter(in.substr(static_cast<std::size_t>(p))))
            shorten_path();
          else
            out.resize(url.pathname_start_);
          state = State::kPath;
          --p;
        } else {
          copy_query();
        }
      } else {
        write_empty_host();
        url.pathname_start_ = static_cast<std::uint32_t>(out.size());
        state = State::kPath;
        --p;
      }
      break;

    case State::kFileSlash:
      // https://url.spec.whatwg.org/#file-slash-state
      if (c == '/' || c == '\\') {
        state = State::kFileHost;
        buffer_start = p + 1;
        break;
      }
      if (base_is_file()) {
        copy_authority();
        url.pathname_start_ = static_cast<std::uint32_t>(out.size());
        const std::string_view base_path = base->pathname();
        if (!starts_with_windows_drive_letter(in.substr(static_cast<std::size_t>(p))) &&
            base_path.size() >= 3 && is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
            (base_path.size() == 3 || base_path[3] == '/'))
          out.append(base_path.substr(0, 3));
      } else {
        write_empty_host();
        url.pathname_start_ = static_cast<std::uint32_t>(out.size());
      }
      state = State::kPath;
      --p;
      break;

    case State::kFileHost:
      // https://url.spec.whatwg.org/#file-host-state
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        const std::string_view buffer = substr(buffer_start, p);
        --p;
        if (is_windows_drive_letter(buffer)) {
          // The drive letter quirk: the buffer becomes the first path segment.
          write_empty_host();
          url.pathname_start_ = static_cast<std::uint32_t>(out.size());
          segment_start = out.size();
          out += '/';
          out.append(buffer);
          segment_open = true;
          state = State::kPath;
        } else if (buffer.empty()) {
          write_empty_host();
          state = State::kPathStart;
        } else {
          write_empty_host();
          if (!detail::parse_host(buffer, false, out)) return false;
          if (std::string_view(out).substr(url.host_start_) == "localhost")
            out.resize(url.host_start_);
          url.host_end_ = url.authority_end_ = static_cast<std::uint32_t>(out.size());
          state = State::kPathStart;
        }
      }
      break;

    case State::kPathStart:
      // https://url.spec.whatwg.org/#path-start-state
      url.pathname_start_ = static_cast<std::uint32_t>(out.size());
      if (special()) {
        state = State::kPath;
        if (c != '/' && c != '\\') --p;
      } else if (c == '?') {
        start_query();
        state = State::kQuery;
      } else if (c == '#') {
        start_fragment();
        state = State::kFragment;
      } else if (c != kEof) {
        state = State::kPath;
        if (c != '/') --p;
      }
      break;

    case State::kPath: {
      // https://url.spec.whatwg.org/#path-state
      if (!segment_open) {
        segment_start = out.size();
        out += '/';
        segment_open = true;
      }
      // 2. Encode the segment up to its end.
      const std::uint8_t stop = special() ? (kPathEnd | kBackslash) : kPathEnd;
      for (;;) {
        p = copy_run(p, detail::kPath, stop);
        c = at(p);
        if (c == kEof || is(c, stop)) break;
        append_percent_encoded_byte(out, static_cast<unsigned char>(c));
        ++p;
      }
      // 1. The segment ends.
      const std::string_view segment = std::string_view(out).substr(segment_start + 1);
      const bool slash = is_slash(c);
      if (is_double_dot(segment)) {
        out.resize(segment_start);
        shorten_path();
        if (!slash) out += '/';
      } else if (is_single_dot(segment)) {
        out.resize(segment_start);
        if (!slash) out += '/';
      } else if (scheme == Scheme::kFile && segment_start == url.pathname_start_ &&
                 is_windows_drive_letter(segment)) {
        out[segment_start + 2] = ':';
      }
      segment_open = false;
      if (c == '?') {
        start_query();
        state = State::kQuery;
      } else if (c == '#') {
        start_fragment();
        state = State::kFragment;
      }
      break;
    }

    case State::kOpaquePath:
      // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
      while (c != kEof && c != '?' && c != '#') {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
          // A space before a query or fragment is encoded so that it survives.
          const int next = at(p + 1);
          if (next == '?' || next == '#')
            out += "%20";
          else
            out += ' ';
        } else if (in_set(byte, detail::kC0Control)) {
          append_percent_encoded_byte(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
        c = at(++p);
      }
      if (c == '?') {
        start_query();
        state = State::kQuery;
      } else if (c == '#') {
        start_fragment();
        state = State::kFragment;
      }
      break;

    case State::kQuery: {
      // https://url.spec.whatwg.org/#query-state
      const EncodeSet set = special() ? detail::kSpecialQuery : detail::kQuery;
      for (;;) {
        p = copy_run(p, set, kHash);
        c = at(p);
        if (c == kEof || c == '#') break;
        append_percent_encoded_byte(out, static_cast<unsigned char>(c));
        ++p;
      }
      if (c == '#') {
        start_fragment();
        state = State::kFragment;
      }
      break;
    }

    case State::kFragment:
      // https://url.spec.whatwg.org/#fragment-state
      detail::append_percent_encoded(out, in.substr(static_cast<std::size_t>(p)),
                                     detail::kFragment);
      p = n;
      break;
    }
    if (p >= n) break;
    ++p;
  }
  finish();
  return true;
}

// https://url.spec.whatwg.org/#url-serializing step 3: a path that starts with an empty
// segment, in a URL without a host, gets "/." in front so that it does not read as a host.
void UrlParser::finish() {
  if (url.has_host_ || url.opaque_path_) return;
  const std::string_view path =
      std::string_view(out).substr(url.pathname_start_, url.path_end() - url.pathname_start_);
  if (path.size() < 2 || path[0] != '/' || path[1] != '/') return;
  out.insert(url.pathname_start_, "/.");
  url.pathname_start_ += 2;
  if (url.query_start_ != Url::kNone) url.query_start_ += 2;
  if (url.fragment_start_ != Url::kNone) url.fragment_start_ += 2;
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  if (input.size() > 0x3fffffff)
    return std::nullopt; // offsets are 32-bit and the output can grow threefold
  input = trim_c0_and_space(input);
  UrlParser parser{};
  parser.base = base;
  parser.out.reserve(input.size() + 16);
  bool ok;
  if (needs_cleaning(input)) {
    const std::string cleaned = clean(input);
    ok = parser.run(cleaned);
  } else {
    ok = parser.run(input);
  }
  if (!ok) return std::nullopt;
  return std::move(parser.url);
}

std::uint32_t Url::path_end() const {
  if (query_start_ != kNone) return query_start_;
  if (fragment_start_ != kNone) return fragment_start_;
  return static_cast<std::uint32_t>(href_.size());
}

std::string_view Url::scheme() const {
  return std::string_view(href_).substr(0, scheme_end_);
}

std::string Url::protocol() const {
  return href_.substr(0, scheme_end_ + 1);
}

std::string_view Url::username() const {
  return std::string_view(href_).substr(username_start_, username_end_ - username_start_);
}

std::string_view Url::password() const {
  if (password_end_ == username_end_) return {};
  return std::string_view(href_).substr(username_end_ + 1, password_end_ - username_end_ - 1);
}

std::string_view Url::hostname() const {
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::string Url::host() const {
  return std::string(std::string_view(href_).substr(host_start_, authority_end_ - host_start_));
}

std::optional<std::uint16_t> Url::port() const {
  if (!has_port_) return std::nullopt;
  return port_;
}

std::string_view Url::pathname() const {
  return std::string_view(href_).substr(pathname_start_, path_end() - pathname_start_);
}

std::string_view Url::search() const {
  if (query_start_ == kNone) return {};
  const std::uint32_t end =
      fragment_start_ == kNone ? static_cast<std::uint32_t>(href_.size()) : fragment_start_;
  if (end - query_start_ == 1) return {};
  return std::string_view(href_).substr(query_start_, end - query_start_);
}

std::string_view Url::hash() const {
  if (fragment_start_ == kNone || href_.size() - fragment_start_ == 1) return {};
  return std::string_view(href_).substr(fragment_start_);
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  const int port = scheme_default_port(classify_scheme(scheme));
  if (port < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

} // namespace corvane::url
