// What a failed file-system call tells the host: the system's error as an HRESULT. On Windows
// that is the Win32 error; elsewhere errno, mapped to the Win32 error Windows gives in the
// same case, so a host reads the same code on either build.
#pragma once

#include <system_error>

#include "wpd/platform.h"

namespace objects {

// The error of the file-system call that just failed on this thread (GetLastError or errno),
// as HRESULT_FROM_WIN32 of the Win32 error. Never a success code.
HRESULT lastFileError();

// errno's value as the matching Win32 error's HRESULT (E_FAIL's generic kin for an unknown one).
HRESULT fileErrorFromErrno(int error);

// A std::error_code from the file-system library as such an HRESULT.
HRESULT fileError(const std::error_code& error);

}  // namespace objects
