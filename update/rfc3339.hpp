// The date-time form of RFC 3339, section 5.6, with the calendar checks of 5.7.
#pragma once

#include <string_view>

namespace corvane::update {

bool is_rfc3339_date_time(std::string_view text);

} // namespace corvane::update
