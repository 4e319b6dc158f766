/*
 * Turns a page command's JSON arguments into typed values in two steps: read fills an array of
 * members by key, then each member is decoded by its position in that array. The first failure is
 * returned at once, so no partly decoded result comes out.
 */
#include "state/command_args.hpp"

#include "bridge/errors.hpp"
#include "bridge/members.hpp"

namespace corvane::state {

namespace {

using bridge::Member;

// Read as the bridge reads the client's own commands; a key given twice is refused
// before anything else is looked at.
Result<void> read(std::string_view command, std::string_view json, std::span<Member> members) {
  if (auto r = bridge::read_members(command, json, members); !r) return r;
  for (const Member& member : members)
    if (member.seen > 1) return fail(bridge::repeated_argument_text(command, member.key));
  return success();
}

Result<StateFlags> flags_of(std::string_view command, const Member& flags) {
  if (flags.seen == 0) return kAllKinds;
  auto value = bridge::whole_u32_value(command, flags);
  if (!value) return value.error();
  // 63 passes as all six kinds and 0 as none of them; 64 sets a bit outside the six and is
  // refused.
  if (!valid_flags(value.value()))
    return fail("Invalid state flags bits: " + std::to_string(value.value()));
  return static_cast<StateFlags>(value.value());
}

} // namespace

Result<StateFlags> decode_save_args(std::string_view command, std::string_view json_args) {
  Member members[] = {Member("flags")};
  if (auto r = read(command, json_args, members); !r) return r.error();
  return flags_of(command, members[0]);
}

Result<RestoreArgs> decode_restore_args(std::string_view command, std::string_view json_args) {
  Member members[] = {Member("label"), Member("flags")};
  if (auto r = read(command, json_args, members); !r) return r.error();
  auto label = bridge::string_member(command, members[0]);
  if (!label) return label.error();
  // Index 1 follows the order of the array above.
  auto flags = flags_of(command, members[1]);
  if (!flags) return flags.error();
  return RestoreArgs{std::move(label.value()), flags.value()};
}

} // namespace corvane::state
