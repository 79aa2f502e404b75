/*
 * Turns the error of a failed file-system call into an HRESULT that wraps a Win32 code. The errno
 * route looks the value up in a table, while Win32 codes pass straight through; both end in
 * fromWin32, which keeps the result from reading as success. The thread's last error is
 * overwritten by later calls, so lastFileError has to come right after the one that failed.
 */
#include "objects/file_error.h"

#include <cerrno>

namespace objects {
namespace {

// Win32 errors (winerror.h).
constexpr DWORD kPathNotFound = 3;
constexpr DWORD kTooManyOpenFiles = 4;
constexpr DWORD kAccessDenied = 5;
constexpr DWORD kNotEnoughMemory = 8;
constexpr DWORD kNotSameDevice = 17;
constexpr DWORD kWriteProtect = 19;
constexpr DWORD kGenFailure = 31;
constexpr DWORD kSharingViolation = 32;
constexpr DWORD kFileExists = 80;
constexpr DWORD kInvalidParameter = 87;
constexpr DWORD kDiskFull = 112;
constexpr DWORD kInvalidName = 123;
constexpr DWORD kDirNotEmpty = 145;
constexpr DWORD kBusy = 170;
constexpr DWORD kFilenameTooLong = 206;
constexpr DWORD kIoDevice = 1117;
constexpr DWORD kCantResolveFilename = 1921;
constexpr DWORD kDiskQuotaExceeded = 1295;

struct Mapping {
    int error;
    DWORD win32;
};

// What Windows answers where POSIX answers errno. A path below a regular file is a path
// Windows cannot find; a directory opened as a file is access denied there.
constexpr Mapping kMappings[] = {
    {ENOENT, kPathNotFound},
    {ENOTDIR, kPathNotFound},
    {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},
    {EISDIR, kAccessDenied},
    {EEXIST, kFileExists},
    {ENOSPC, kDiskFull},
    {EROFS, kWriteProtect},
    {ENAMETOOLONG, kFilenameTooLong},
    {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles},
    {ENOMEM, kNotEnoughMemory},
    {EXDEV, kNotSameDevice},
    {EBUSY, kBusy},
    {EINVAL, kInvalidParameter},
    {EILSEQ, kInvalidName},
    {ENOTEMPTY, kDirNotEmpty},
    {EIO, kIoDevice},
    {EFBIG, kDiskFull},
// Not every C library has these.
#ifdef ETXTBSY
    {ETXTBSY, kSharingViolation},
#endif
#ifdef ELOOP
    {ELOOP, kCantResolveFilename},
#endif
#ifdef EDQUOT
    {EDQUOT, kDiskQuotaExceeded},
#endif
};

// HRESULT_FROM_WIN32(0) would be S_OK, so zero becomes the general failure. Other codes are
// wrapped: 5 gives 0x80070005.
HRESULT fromWin32(DWORD error) { return error == 0 ? HRESULT_FROM_WIN32(kGenFailure) : HRESULT_FROM_WIN32(error); }

}  // namespace

HRESULT fileErrorFromErrno(int error) {
    // ENOSPC, for example, maps to 112 and returns 0x80070070; a value without an entry falls
    // through to 31, 0x8007001F.
    for (const Mapping& m : kMappings) {
        if (m.error == error) return fromWin32(m.win32);
    }
    return fromWin32(kGenFailure);
}

HRESULT lastFileError() {
#ifdef _WIN32
    return fromWin32(GetLastError());
#else
    return fileErrorFromErrno(errno);
#endif
}

HRESULT fileError(const std::error_code& error) {
    // An empty error_code names no cause, yet the caller is reporting a failure.
    if (!error) return fromWin32(kGenFailure);
#ifdef _WIN32
    // On Windows the system category holds Win32 codes; other categories, such as the generic one
    // with its errno values, go through the table.
    if (error.category() == std::system_category()) return fromWin32(static_cast<DWORD>(error.value()));
#endif
    return fileErrorFromErrno(error.value());
}

}  // namespace objects
