// The file name under which a download is saved: always one name inside the
// download folder, never a path, never hidden, never one that replaces a file.
#pragma once

#include <string>
#include <string_view>

namespace corvane::shell {

// The last path component of the name a page or server suggests, without control
// characters, leading dots or spaces (hidden files, "." and ".."), trailing dots or
// spaces, and cut to a length every file system takes; "download" when nothing is
// left.
std::string download_file_name(std::string_view suggested);

// The n-th candidate for `name`: the name itself for 0, then "report (1).pdf",
// "report (2).pdf" and so on, the number before the extension.
std::string numbered_file_name(std::string_view name, unsigned n);

} // namespace corvane::shell
