// The call names a fault action may name: every "Interface::Method" and function the
// platform counts, and the qualified forms "CoCreateInstance:<class>" and
// "IPortableDevice::SendCommand:<command id>".
#pragma once

#include <span>
#include <string_view>

namespace sim::detail {

bool isKnownCall(std::string_view call);
std::span<const std::string_view> knownCalls();

}  // namespace sim::detail
