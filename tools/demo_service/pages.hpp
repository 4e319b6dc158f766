// The substitute service's pages. They stand in for the real service's pages while
// the client is built and tested.
#pragma once

#include <string>
#include <string_view>

namespace corvane::demo {

// The page for `path`, or an empty text when there is none.
// `port` is the service's own, for pages that name the service's other address.
std::string page(std::string_view path, int port);

} // namespace corvane::demo
