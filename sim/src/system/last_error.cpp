// The per-thread last-error value behind GetLastError and SetLastError.
#include "sim/win_types.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD err) { lastError = err; }
