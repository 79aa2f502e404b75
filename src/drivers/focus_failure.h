// A focus that failed on an operation: its line's failure, not in focus.
#pragma once

#include "camera/driver.h"
#include "events/catalogue.h"
#include "wpd/ptp_executor.h"

namespace drivers {

inline camera::FocusResult focusFailure(const wpd::PtpResult& result) {
    return {events::lines::failures::focus(result.hr, result.responseCode()), false};
}

}  // namespace drivers
