// The braced, upper-case registry form of a GUID, for the platform's own use.
#pragma once

#include <string>

#include "sim/platform_api.h"

namespace sim::detail {

constexpr int kGuidTextLength = 38;  // without the terminating zero

// Writes the 38 characters and a terminating zero into out.
void formatGuid(const GUID& guid, wchar_t* out);
std::wstring guidText(const GUID& guid);

}  // namespace sim::detail
