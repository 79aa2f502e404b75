/*
 * Decodes one property description in a single pass, where the type read near the start sets how
 * each later value is read. A form that is neither range nor enumeration leaves the allowed list
 * empty.
 */
#include "drivers/standard/property_desc.h"

#include "wpd/ptp_data.h"

namespace drivers {

std::optional<PropertyDesc> readPropertyDesc(std::span<const std::uint8_t> dataset) {
    ptp::DataReader in(dataset);
    PropertyDesc desc;
    desc.code = in.u16();
    desc.type = in.u16();
    desc.settable = in.u8() == 1;
    in.value(desc.type);  // the factory default
    const std::optional<std::int64_t> current = in.value(desc.type);
    if (!in.ok() || !current) return std::nullopt;
    desc.current = *current;
    const std::uint8_t form = in.u8();
    if (form == ptp::kFormRange) {
        const std::optional<std::int64_t> low = in.value(desc.type);
        const std::optional<std::int64_t> high = in.value(desc.type);
        const std::optional<std::int64_t> step = in.value(desc.type);
        if (!in.ok() || !low || !high || !step) return std::nullopt;
        // A range of 100 to 500 by 100 gives five values. The value is added before the step is
        // checked, so a zero or negative step yields the minimum alone instead of looping on.
        for (std::int64_t v = *low; v <= *high && desc.allowed.size() < kMaxRangeValues; v += *step) {
            desc.allowed.push_back(v);
            if (*step <= 0) break;
        }
    } else if (form == ptp::kFormEnumeration) {
        const std::uint16_t count = in.u16();
        // Stops at the first failed read, whatever count claims.
        for (std::uint16_t i = 0; i < count && in.ok(); ++i) {
            if (const std::optional<std::int64_t> v = in.value(desc.type)) desc.allowed.push_back(*v);
        }
        if (!in.ok()) return std::nullopt;
    }
    return desc;
}

}  // namespace drivers
