// How the Sony driver runs its operations: drivers may leave the response code out of the
// handshake's steps and of the property reads, which counts as OK.
#pragma once

#include "wpd/ptp_executor.h"

namespace drivers::sony {

inline constexpr wpd::PtpOptions kCodeMayBeMissing{.missingResponseIsOk = true};

}  // namespace drivers::sony
