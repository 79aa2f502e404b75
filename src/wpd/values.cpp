#include "wpd/values.h"

#include "wpd/com_ptr.h"
#include "wpd/text.h"

namespace wpd {

std::string readStringValue(IPortableDeviceValues* values, const PROPERTYKEY& key) {
    if (values == nullptr) return {};
    TaskString text;
    if (FAILED(values->GetStringValue(key, text.put()))) return {};
    return toUtf8(text.get());
}

std::optional<std::uint64_t> readUnsignedLargeValue(IPortableDeviceValues* values, const PROPERTYKEY& key) {
    if (values == nullptr) return std::nullopt;
    ULONGLONG value = 0;
    if (FAILED(values->GetUnsignedLargeIntegerValue(key, &value))) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

}  // namespace wpd
