/*
 * Each decoder lists the members it wants, has read_members fill them in one pass over the text,
 * then checks them in list order. The first failure is returned as it stands.
 */
#include <limits>
#include <span>

#include "bridge/decode.hpp"
#include "bridge/errors.hpp"
#include "bridge/members.hpp"

namespace corvane::bridge {

// The gate admits these names from built-in pages without a grant, so adding one here opens it to
// those pages.
bool is_own_command(std::string_view command) {
  return command == kSetUnreadCount || command == kNotifyDesktop;
}

Result<std::uint32_t> decode_count(std::string_view json_args) {
  Member members[] = {Member("count")};
  if (auto read = read_members(kSetUnreadCount, json_args, members); !read) return read.error();

  // The value check does not look at `seen`, so {"count":1,"count":2} must be caught here.
  if (auto once = present_once(kSetUnreadCount, members[0]); !once) return once.error();
  return whole_u32_value(kSetUnreadCount, members[0]);
}

Result<NotifyArgs> decode_notify(std::string_view json_args) {
  Member members[] = {Member("title"), Member("body")};
  if (auto read = read_members(kNotifyDesktop, json_args, members); !read) return read.error();

  auto title = string_member(kNotifyDesktop, members[0]);
  if (!title) return title.error();
  auto body = string_member(kNotifyDesktop, members[1]);
  if (!body) return body.error();
  return NotifyArgs{std::move(title.value()), std::move(body.value())};
}

Result<NotifyArgs> decode_show(std::string_view json_args) {
  Member members[] = {Member("title"), Member("body")};
  if (auto read = read_members(kShowNotification, json_args, members); !read) return read.error();

  auto title = string_member(kShowNotification, members[0]);
  if (!title) return title.error();
  // Only an absent body gets the default: {"body":null} counts as seen once and fails as not a
  // string.
  if (members[1].seen == 0) return NotifyArgs{std::move(title.value()), ""};
  auto body = string_member(kShowNotification, members[1]);
  if (!body) return body.error();
  return NotifyArgs{std::move(title.value()), std::move(body.value())};
}

Result<std::string> decode_url(std::string_view command, std::string_view json_args) {
  Member members[] = {Member("url")};
  if (auto read = read_members(command, json_args, members); !read) return read.error();
  // The text is returned as written; whether it parses as a URL is not checked here.
  return string_member(command, members[0]);
}

} // namespace corvane::bridge
