// The host parser of the WHATWG URL standard (https://url.spec.whatwg.org/#host-parsing).
#pragma once

#include <string>
#include <string_view>

namespace corvane::url::detail {

// Parses `input` as a host and appends its serialisation to `out`. `is_opaque` is true for
// URLs whose scheme is not special. Returns false on failure; `out` may then hold a partial
// serialisation that the caller discards.
bool parse_host(std::string_view input, bool is_opaque, std::string& out);

// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict false, appended to `out`.
bool domain_to_ascii(std::string_view domain, std::string& out);

} // namespace corvane::url::detail
