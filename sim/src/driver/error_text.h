// The C runtime's words for an errno value (what strerror gives), safe to ask from any thread:
// the world's files and its control pipe are read on threads of their own.
#pragma once

#include <string>
#include <system_error>

namespace sim::detail {

inline std::string errorText(int error) { return std::generic_category().message(error); }

}  // namespace sim::detail
