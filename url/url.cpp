#include "url/url.hpp"

#include "base/text.hpp"
#include "url/host.hpp"
#include "url/percent_encode.hpp"
#include "url/scheme.hpp"

#include <array>
#include <cstddef>
#include <cstring>

namespace corvane::url {
namespace {

using detail::append_percent_encoded_byte;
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
  t['#'] |= kPathEnd;
  t['\\'] |= kBackslash;
  return t;
}

constexpr std::array<std::uint8_t, 256> kBytes = make_byte_table();

// Bytes that end a run of bytes copied as they are, one bit per state: the bytes of the
// state's encode set and those at which the state has something else to do. The states
// skip over everything else in one go.
enum RunStop : std::uint8_t {
  kAuthorityStop = 1 << 0,    // '@', '/', '?', '#', '\'
  kHostStop = 1 << 1,         // ':', '/', '?', '#', '\', '[', ']'
  kPathStop = 1 << 2,         // the path percent-encode set, '/', '?', '#'
  kSpecialPathStop = 1 << 3,  // kPathStop and '\'
  kQueryStop = 1 << 4,        // the query percent-encode set (which holds '#')
  kSpecialQueryStop = 1 << 5, // the special-query percent-encode set
  kOpaquePathStop = 1 << 6,   // the C0 control percent-encode set, ' ', '?', '#'
  kSchemeStop = 1 << 7,       // all but ASCII alphanumerics, '+', '-' and '.'
};

constexpr std::array<std::uint8_t, 256> make_run_table() {
  std::array<std::uint8_t, 256> t{};
  auto add = [&t](std::uint8_t stops, std::string_view bytes) {
    for (char ch : bytes)
      t[static_cast<unsigned char>(ch)] |= stops;
  };
  add(kAuthorityStop, "@/?#\\");
  add(kHostStop, ":/?#\\[]");
  add(kPathStop | kSpecialPathStop, "/?#");
  add(kSpecialPathStop, "\\");
  add(kOpaquePathStop, " ?#");
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    if (detail::in_set(byte, detail::kPath)) t[b] |= kPathStop | kSpecialPathStop;
    if (detail::in_set(byte, detail::kQuery)) t[b] |= kQueryStop;
    if (detail::in_set(byte, detail::kSpecialQuery)) t[b] |= kSpecialQueryStop;
    if (detail::in_set(byte, detail::kC0Control)) t[b] |= kOpaquePathStop;
    if ((kBytes[b] & (kAlpha | kDigit | kSchemeExtra)) == 0) t[b] |= kSchemeStop;
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> kRuns = make_run_table();

constexpr bool is(int c, std::uint8_t cls) {
  return c >= 0 && (kBytes[static_cast<unsigned char>(c)] & cls) != 0;
}

// 5 when `s` starts with "https://", 4 with "http://", else 0.
std::size_t http_scheme_length(std::string_view s) {
  if (s.size() >= 8 && std::memcmp(s.data(), "https://", 8) == 0) return 5;
  if (s.size() >= 7 && std::memcmp(s.data(), "http://", 7) == 0) return 4;
  return 0;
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

// True when `s` holds a tab, a newline or bytes that are not UTF-8.
bool needs_cleaning_exactly(std::string_view s) {
  bool tab_or_newline = false;
  for (char ch : s)
    tab_or_newline |= is(static_cast<unsigned char>(ch), kTabOrNewline);
  if (tab_or_newline) return true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) < 0x80) continue;
    const text::Utf8Sequence next = text::next_utf8(s, i);
    if (!next.valid) return true;
    i += next.length - 1;
  }
  return false;
}

// The common input is ASCII without bytes below 0x0e (tab, LF and CR are 0x09, 0x0a and
// 0x0d): tested eight bytes at a time, it needs no closer look. In each byte of `v - 0x0e..`
// masked with `~v` the top bit is set when that byte of `v` is below 0x0e, or in the byte
// after one that is (a false alarm that only costs the exact test).
bool needs_cleaning(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kTopBits = 0x8080808080808080;
  std::uint64_t flags = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, s.data() + i, 8);
    flags |= v | ((v - kOnes * 0x0e) & ~v);
  }
  if (i < s.size()) {
    // The last eight bytes again, or the bytes of a short input one by one.
    if (s.size() >= 8) {
      std::uint64_t v;
      std::memcpy(&v, s.data() + s.size() - 8, 8);
      flags |= v | ((v - kOnes * 0x0e) & ~v);
    } else {
      for (; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        flags |= b >= 0x80 || b < 0x0e ? kTopBits : 0;
      }
    }
  }
  return (flags & kTopBits) != 0 && needs_cleaning_exactly(s);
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

  static void parse(std::string_view input, const Url* base, std::optional<Url>& result);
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
    return std::string_view(in.data() + from, static_cast<std::size_t>(to - from));
  };

  State state = State::kSchemeStart;
  std::ptrdiff_t p = 0;
  std::ptrdiff_t buffer_start = 0; // the standard's buffer is in[buffer_start, p)
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  bool host_stop_seen = false; // the buffer holds a ':', '[' or ']'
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
  // Appends the bytes from `from` on that hold no bit of `stops` in kRuns; returns the
  // position of the first byte that does. `copy_from` (<= from) copies bytes before the run
  // in the same append.
  auto copy_run = [&](std::ptrdiff_t from, std::uint8_t stops, std::ptrdiff_t copy_from) {
    const std::size_t end = detail::find_class(in, static_cast<std::size_t>(from), kRuns, stops);
    out.append(in.data() + copy_from, end - static_cast<std::size_t>(copy_from));
    return static_cast<std::ptrdiff_t>(end);
  };

  for (;;) {
    int c = at(p);
    switch (state) {
    case State::kSchemeStart:
      // https://url.spec.whatwg.org/#scheme-start-state
      if (const std::size_t length = http_scheme_length(in); length != 0) {
        // "https://" and "http://": the scheme state would find this scheme, and both
        // special-authority states after it skip the "//"; go straight past them.
        out.append(in.data(), length + 1);
        url.scheme_end_ = static_cast<std::uint32_t>(length);
        scheme = length == 5 ? Scheme::kHttps : Scheme::kHttp;
        url.special_ = true;
        p = static_cast<std::ptrdiff_t>(length) + 2;
        state = State::kSpecialAuthorityIgnoreSlashes;
      } else if (is(c, kAlpha)) {
        // 1. An ASCII alpha starts the scheme (lowercased in the scheme state).
        state = State::kScheme;
      } else {
        // 2. Otherwise the no scheme state, with the pointer back by one.
        state = State::kNoScheme;
        --p;
      }
      break;

    case State::kScheme:
      // https://url.spec.whatwg.org/#scheme-state
      // 1. ASCII alphanumerics, '+', '-' and '.' stay in the buffer, in[0, p).
      p = static_cast<std::ptrdiff_t>(
          detail::find_class(in, static_cast<std::size_t>(p), kRuns, kSchemeStop));
      c = at(p);
      if (c == ':') {
        // 2.2. The scheme is the buffer, lowercased.
        out.append(in.data(), static_cast<std::size_t>(p));
        for (char& ch : out)
          ch = text::ascii_lower(ch);
        url.scheme_end_ = static_cast<std::uint32_t>(out.size());
        set_scheme_from(out);
        out += ':';
        if (scheme == Scheme::kFile) {
          // 2.5. "file": the file state.
          state = State::kFile;
        } else if (special() && base != nullptr && base->scheme() == url.scheme()) {
          // 2.6. Special, with a base of the same scheme: special relative or authority.
          state = State::kSpecialRelativeOrAuthority;
        } else if (special()) {
          // 2.7. Special: special authority slashes.
          state = State::kSpecialAuthoritySlashes;
        } else if (at(p + 1) == '/') {
          // 2.8. A '/' follows: path or authority, past the '/'.
          state = State::kPathOrAuthority;
          ++p;
        } else {
          // 2.9. Otherwise an opaque path.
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
      // 1. No base, or a base with an opaque path and no '#': failure.
      if (base == nullptr || (base->opaque_path_ && c != '#')) return false;
      if (base->opaque_path_) {
        // 2. The base's scheme, path and query, an empty fragment, and the fragment state.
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
        // 3. A base that is not "file": the relative state, with the pointer back by one.
        state = State::kRelative;
        --p;
      } else {
        // 4. Otherwise the file state, with the pointer back by one.
        state = State::kFile;
        --p;
      }
      break;

    case State::kSpecialRelativeOrAuthority:
      // https://url.spec.whatwg.org/#special-relative-or-authority-state
      if (c == '/' && at(p + 1) == '/') {
        // 1. "//": special authority ignore slashes, past both.
        state = State::kSpecialAuthorityIgnoreSlashes;
        ++p;
      } else {
        // 2. Otherwise the relative state, with the pointer back by one.
        state = State::kRelative;
        --p;
      }
      break;

    case State::kPathOrAuthority:
      // https://url.spec.whatwg.org/#path-or-authority-state
      if (c == '/') {
        // 1. A '/': the authority state.
        enter_authority(p + 1);
      } else {
        // 2. Otherwise the path state, with the pointer back by one.
        no_authority();
        url.pathname_start_ = static_cast<std::uint32_t>(out.size());
        state = State::kPath;
        --p;
      }
      break;

    case State::kRelative:
      // https://url.spec.whatwg.org/#relative-state
      // 2. The base's scheme.
      copy_scheme();
      if (c == '/' || (special() && c == '\\')) {
        // 3-4. '/' (or '\' when special): the relative slash state.
        state = State::kRelativeSlash;
        break;
      }
      // 5.1. The base's credentials, host, port, path and query.
      copy_authority();
      copy_path();
      if (c == '?') {
        // 5.2. '?': an empty query and the query state.
        start_query();
        state = State::kQuery;
      } else if (c == '#') {
        // 5.3. '#': an empty fragment and the fragment state.
        copy_query();
        start_fragment();
        state = State::kFragment;
      } else if (c != kEof) {
        // 5.4. Anything else: no query, the path shortened, and the path state.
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
        // 1. Special and '/' or '\': special authority ignore slashes.
        state = State::kSpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        // 2. '/': the authority state.
        enter_authority(p + 1);
      } else {
        // 3. Otherwise the base's credentials, host and port, and the path state.
        copy_authority();
        url.pathname_start_ = static_cast<std::uint32_t>(out.size());
        state = State::kPath;
        --p;
      }
      break;

    case State::kSpecialAuthoritySlashes:
      // https://url.spec.whatwg.org/#special-authority-slashes-state
      // 1. "//": past both; 2. otherwise back by one. Special authority ignore slashes either way.
      state = State::kSpecialAuthorityIgnoreSlashes;
      if (c == '/' && at(p + 1) == '/')
        ++p;
      else
        --p;
      break;

    case State::kSpecialAuthorityIgnoreSlashes:
      // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
      // 1. The first code point that is neither '/' nor '\' starts the authority; 2. slashes
      // are skipped.
      if (c != '/' && c != '\\') {
        enter_authority(p);
        --p;
      }
      break;

    case State::kAuthority:
      // https://url.spec.whatwg.org/#authority-state
      // 3. Code points other than '@' and the host's end go into the buffer,
      // in[buffer_start, p).
      for (;;) {
        p = static_cast<std::ptrdiff_t>(
            detail::find_class(in, static_cast<std::size_t>(p), kRuns, kAuthorityStop | kHostStop));
        c = at(p);
        if (c == kEof || (kRuns[static_cast<unsigned char>(c)] & kAuthorityStop) != 0) break;
        host_stop_seen = true;
        ++p;
      }
      if (c == '@') {
        // 1.2-1.3. A second '@' is kept as "%40".
        if (at_sign_seen) out += "%40";
        at_sign_seen = true;
        // 1.4. The buffer is the username, then after the first ':' the password, encoded
        // with the userinfo percent-encode set.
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
        // 1.5. An empty buffer.
        buffer_start = p + 1;
        host_stop_seen = false;
      } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
        // 2.1. An '@' with nothing after it is a failure.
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
        // 2.2. Back to the buffer's start and the host state. The host state reads the
        // buffer again, unless it holds nothing the host state stops at: then it starts at
        // this code point, with the same buffer.
        p = host_stop_seen ? buffer_start - 1 : p - 1;
        state = State::kHost;
      }
      break;

    case State::kHost:
      // https://url.spec.whatwg.org/#host-state
      // 4.3. Code points other than ':', '[', ']' and the host's end go into the buffer.
      p = static_cast<std::ptrdiff_t>(
          detail::find_class(in, static_cast<std::size_t>(p), kRuns, kHostStop));
      c = at(p);
      if (c == ':' && !inside_brackets) {
        // 2.1. An empty host is a failure.
        if (p == buffer_start) return false;
        // 2.3-2.5. The buffer parsed as a host, and the port state.
        if (!detail::parse_host(substr(buffer_start, p), !special(), out)) return false;
        url.host_end_ = static_cast<std::uint32_t>(out.size());
        port = 0;
        port_digits = false;
        state = State::kPort;
      } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
        // 3.1. A special URL's empty host is a failure.
        if (special() && p == buffer_start) return false;
        // 3.3-3.5. The buffer parsed as a host, and the path start state.
        if (!detail::parse_host(substr(buffer_start, p), !special(), out)) return false;
        url.host_end_ = url.authority_end_ = static_cast<std::uint32_t>(out.size());
        state = State::kPathStart;
        --p;
      } else if (c == '[') {
        // 4.1. Inside brackets a ':' is part of the host.
        inside_brackets = true;
      } else if (c == ']') {
        // 4.2.
        inside_brackets = false;
      }
      break;

    case State::kPort:
      // https://url.spec.whatwg.org/#port-state
      if (is(c, kDigit)) {
        // 1. ASCII digits make up the port. 2.1.2 fails every port above 65535, so fail as
        // soon as the digits pass it.
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (port > 65535) return false;
        port_digits = true;
      } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
        // 2.1.3. The scheme's default port is no port.
        if (port_digits && static_cast<int>(port) != scheme_default_port(scheme)) {
          out += ':';
          out += std::to_string(port);
          url.has_port_ = true;
          url.port_ = static_cast<std::uint16_t>(port);
        }
        // 2.3. The path start state, with the pointer back by one.
        url.authority_end_ = static_cast<std::uint32_t>(out.size());
        state = State::kPathStart;
        --p;
      } else {
        // 3. Anything else is a failure.
        return false;
      }
      break;

    case State::kFile:
      // https://url.spec.whatwg.org/#file-state
      // 1. The scheme is "file".
      if (out.empty()) {
        out = "file:";
        url.scheme_end_ = 4;
      }
      set_scheme_from("file");
      if (c == '/' || c == '\\') {
        // 3. '/' or '\': the file slash state.
        state = State::kFileSlash;
      } else if (base_is_file()) {
        // 4.1. The base's host, path and query.
        copy_authority();
        copy_path();
        if (c == '?') {
          // 4.2. '?': an empty query and the query state.
          start_query();
          state = State::kQuery;
        } else if (c == '#') {
          // 4.3. '#': an empty fragment and the fragment state.
          copy_query();
          start_fragment();
          state = State::kFragment;
        } else if (c != kEof) {
          // 4.4. No query; the path shortened, or emptied before a drive letter; the path
          // state.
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
        // 2, 5. An empty host, and the path state with the pointer back by one.
        write_empty_host();
        url.pathname_start_ = static_cast<std::uint32_t>(out.size());
        state = State::kPath;
        --p;
      }
      break;

    case State::kFileSlash:
      // https://url.spec.whatwg.org/#file-slash-state
      if (c == '/' || c == '\\') {
        // 1. '/' or '\': the file host state.
        state = State::kFileHost;
        buffer_start = p + 1;
        break;
      }
      if (base_is_file()) {
        // 2.1.1. The base's host.
        copy_authority();
        url.pathname_start_ = static_cast<std::uint32_t>(out.size());
        // 2.1.2. The base's drive letter, unless the input starts with one.
        const std::string_view base_path = base->pathname();
        if (!starts_with_windows_drive_letter(in.substr(static_cast<std::size_t>(p))) &&
            base_path.size() >= 3 && is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
            (base_path.size() == 3 || base_path[3] == '/'))
          out.append(base_path.substr(0, 3));
      } else {
        write_empty_host();
        url.pathname_start_ = static_cast<std::uint32_t>(out.size());
      }
      // 2.2. The path state, with the pointer back by one.
      state = State::kPath;
      --p;
      break;

    case State::kFileHost:
      // https://url.spec.whatwg.org/#file-host-state
      // 2. Code points before the host's end go into the buffer.
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        // 1. The host ends; the pointer goes back by one.
        const std::string_view buffer = substr(buffer_start, p);
        --p;
        if (is_windows_drive_letter(buffer)) {
          // 1.1. The drive letter quirk: the buffer becomes the first path segment.
          write_empty_host();
          url.pathname_start_ = static_cast<std::uint32_t>(out.size());
          segment_start = out.size();
          out += '/';
          out.append(buffer);
          segment_open = true;
          state = State::kPath;
        } else if (buffer.empty()) {
          // 1.2. An empty buffer: an empty host and the path start state.
          write_empty_host();
          state = State::kPathStart;
        } else {
          // 1.3. The buffer parsed as a host, "localhost" as the empty host.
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
        // 1. Special: the path state, back by one unless c is '/' or '\'.
        state = State::kPath;
        if (c != '/' && c != '\\') --p;
      } else if (c == '?') {
        // 2. '?': an empty query and the query state.
        start_query();
        state = State::kQuery;
      } else if (c == '#') {
        // 3. '#': an empty fragment and the fragment state.
        start_fragment();
        state = State::kFragment;
      } else if (c != kEof) {
        // 4. Otherwise the path state, back by one unless c is '/'.
        state = State::kPath;
        if (c != '/') --p;
      }
      break;

    case State::kPath: {
      // https://url.spec.whatwg.org/#path-state
      // The segment is written to the path as it is read; the '/' that opens it goes out
      // with its first run when the input has one right before it.
      std::ptrdiff_t copy_from = p;
      if (!segment_open) {
        segment_start = out.size();
        segment_open = true;
        if (p > 0 && in[static_cast<std::size_t>(p - 1)] == '/')
          --copy_from;
        else
          out += '/';
      }
      // 2.3. Code points up to the segment's end, encoded with the path percent-encode set.
      const std::uint8_t stop = special() ? (kPathEnd | kBackslash) : kPathEnd;
      const std::uint8_t run_stop = special() ? kSpecialPathStop : kPathStop;
      for (;;) {
        p = copy_run(p, run_stop, copy_from);
        copy_from = p + 1;
        c = at(p);
        if (c == kEof || is(c, stop)) break;
        append_percent_encoded_byte(out, static_cast<unsigned char>(c));
        ++p;
      }
      // 1. The segment ends.
      const std::string_view segment(out.data() + segment_start + 1,
                                     out.size() - segment_start - 1);
      const bool slash = is_slash(c);
      if (is_double_dot(segment)) {
        // 1.2. "..": the path shortened, and an empty segment unless a slash follows.
        out.resize(segment_start);
        shorten_path();
        if (!slash) out += '/';
      } else if (is_single_dot(segment)) {
        // 1.3. ".": an empty segment unless a slash follows.
        out.resize(segment_start);
        if (!slash) out += '/';
      } else if (scheme == Scheme::kFile && segment_start == url.pathname_start_ &&
                 is_windows_drive_letter(segment)) {
        // 1.4.1. A file URL's first segment "C|" becomes "C:".
        out[segment_start + 2] = ':';
      }
      segment_open = false;
      if (c == '?') {
        // 1.6. '?': an empty query and the query state.
        start_query();
        state = State::kQuery;
      } else if (c == '#') {
        // 1.7. '#': an empty fragment and the fragment state.
        start_fragment();
        state = State::kFragment;
      }
      break;
    }

    case State::kOpaquePath:
      // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
      for (;;) {
        p = copy_run(p, kOpaquePathStop, p);
        c = at(p);
        if (c == kEof || c == '?' || c == '#') break;
        if (c == ' ') {
          // 3. A space before a query or fragment is encoded so that it survives.
          const int next = at(p + 1);
          out += next == '?' || next == '#' ? "%20" : " ";
        } else {
          // 4.3. Other code points encoded with the C0 control percent-encode set.
          append_percent_encoded_byte(out, static_cast<unsigned char>(c));
        }
        ++p;
      }
      if (c == '?') {
        // 1. '?': an empty query and the query state.
        start_query();
        state = State::kQuery;
      } else if (c == '#') {
        // 2. '#': an empty fragment and the fragment state.
        start_fragment();
        state = State::kFragment;
      }
      break;

    case State::kQuery: {
      // https://url.spec.whatwg.org/#query-state
      // 2.1-2.2. Code points up to '#' or the end, encoded with the (special-)query
      // percent-encode set; the input is UTF-8 already.
      const std::uint8_t run_stop = special() ? kSpecialQueryStop : kQueryStop;
      for (;;) {
        p = copy_run(p, run_stop, p);
        c = at(p);
        if (c == kEof || c == '#') break;
        append_percent_encoded_byte(out, static_cast<unsigned char>(c));
        ++p;
      }
      if (c == '#') {
        // 2.4. '#': an empty fragment and the fragment state.
        start_fragment();
        state = State::kFragment;
      }
      break;
    }

    case State::kFragment:
      // https://url.spec.whatwg.org/#fragment-state
      // 1.3. The rest, encoded with the fragment percent-encode set.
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

// The full parser, inlined into Url::parse so that the common path makes no extra call.
[[gnu::always_inline]] inline void UrlParser::parse(std::string_view input, const Url* base,
                                                    std::optional<Url>& result) {
  if (input.size() > 0x3fffffff) return; // offsets are 32-bit and the output can grow threefold
  input = trim_c0_and_space(input);
  UrlParser parser{};
  parser.base = base;
  // The one allocation: room for the input, what a base contributes, and a little growth
  // from percent-encoding.
  parser.out.reserve(input.size() + (base != nullptr ? base->href_.size() : 0) + 16);
  bool ok;
  if (needs_cleaning(input)) {
    const std::string cleaned = clean(input);
    ok = parser.run(cleaned);
  } else {
    ok = parser.run(input);
  }
  if (ok) result.emplace(std::move(parser.url));
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  // One named result, returned without a move. The short
  // way is tried only for what can be "http://" or "https://".
  std::optional<Url> url;
  if (input.size() < 8 || input[0] != 'h' || !detail::parse_simple_into(input, url))
    UrlParser::parse(input, base, url);
  return url;
}

void detail::parse_full_into(std::string_view input, const Url* base, std::optional<Url>& result) {
  UrlParser::parse(input, base, result);
}

std::string Url::protocol() const {
  return href_.substr(0, scheme_end_ + 1);
}

std::string Url::host() const {
  return std::string(std::string_view(href_).substr(host_start_, authority_end_ - host_start_));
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
