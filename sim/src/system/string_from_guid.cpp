// StringFromGUID2 over the platform's GUID formatting.
#include "core/faults.h"
#include "core/guid_format.h"
#include "sim/com.h"

// Writes the GUID's text only if the buffer can take all of it with the terminator; returns that
// length, otherwise 0.
int StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax) {
    constexpr int kLength = sim::detail::kGuidTextLength + 1;
    if (sim::detail::checkFault("StringFromGUID2") != S_OK) return 0;
    if (lpsz == nullptr || cchMax < kLength) return 0;
    sim::detail::formatGuid(rguid, lpsz);
    return kLength;
}
