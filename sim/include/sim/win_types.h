// Basic Windows types, constants and macros of the simulated platform.
//
// These mirror the declarations of the Windows SDK closely enough that the bridge's
// code compiles unchanged against them. Wide text (WCHAR) is wchar_t and always holds
// UTF-16 code units, one per wchar_t, also where wchar_t is 32 bits wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using DWORD = std::uint32_t;
using PDWORD = DWORD*;
using ULONG = std::uint32_t;
using PULONG = ULONG*;
using LONG = std::int32_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using LPBOOL = BOOL*;
using BYTE = std::uint8_t;
using UCHAR = unsigned char;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using WORD = std::uint16_t;
using FLOAT = float;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using ULONG_PTR = std::uintptr_t;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using PWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using PCWSTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using PVOID = void*;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using HANDLE = void*;
using HWND = void*;
using HDEVINFO = void*;
using DEVINST = DWORD;
using CONFIGRET = DWORD;

#ifndef TRUE
// BOOL is a plain int, so a true result may be any non-zero value; test it against zero, not
// against TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define STDMETHODCALLTYPE
#define WINAPI

// The fields take 4 + 2 + 2 + 8 = 16 bytes with no padding between them. IsEqualGUID compares raw
// memory and depends on that.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using FMTID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFFMTID = const FMTID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
// IID, CLSID and FMTID are aliases of GUID, not types of their own, so this one pair of operators
// serves them all; an overload for an alias would be a redefinition.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;

// Both parts must match: keys of one property set share the fmtid and differ only in pid. The
// integer is compared first, which spares the memory comparison when it differs.
inline bool IsEqualPropertyKey(REFPROPERTYKEY a, REFPROPERTYKEY b) {
    return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid);
}
inline bool operator==(REFPROPERTYKEY a, REFPROPERTYKEY b) { return IsEqualPropertyKey(a, b); }
inline bool operator!=(REFPROPERTYKEY a, REFPROPERTYKEY b) { return !IsEqualPropertyKey(a, b); }

// Two views of the same 8 bytes. LowPart comes first, which matches QuadPart on a little-endian
// machine: 0x100000002 reads there as HighPart 1 and LowPart 2. HighPart is signed and carries the
// sign, so a QuadPart of -1 gives HighPart -1 and LowPart 0xFFFFFFFF.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

// HRESULT helpers and values.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// Only the sign bit decides, so S_FALSE (1) counts as success.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Lets the codes be written in their usual unsigned hex form. Those with the top bit set become
// negative: 0x80004005 turns into -2147467259, which is what FAILED looks for.
constexpr HRESULT MAKE_HRESULT_VALUE(std::uint32_t v) { return static_cast<HRESULT>(v); }
// Zero stays S_OK, and a value with the top bit set is taken for an HRESULT already and returned
// as it is, so converting twice does no harm. Any other code keeps its low 16 bits under 0x8007:
// ERROR_DEVICE_NOT_CONNECTED, 1167 or 0x48F, becomes 0x8007048F.
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t err) {
    return static_cast<HRESULT>(err) <= 0 ? static_cast<HRESULT>(err)
                                          : static_cast<HRESULT>((err & 0x0000FFFFu) | 0x80070000u);
}

constexpr HRESULT S_OK = 0;
// A success code that is not zero: comparing with S_OK tells it apart, SUCCEEDED does not.
// DllCanUnloadNow answers with it to say no.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MAKE_HRESULT_VALUE(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MAKE_HRESULT_VALUE(0x80004002u);
constexpr HRESULT E_POINTER = MAKE_HRESULT_VALUE(0x80004003u);
constexpr HRESULT E_ABORT = MAKE_HRESULT_VALUE(0x80004004u);
constexpr HRESULT E_FAIL = MAKE_HRESULT_VALUE(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MAKE_HRESULT_VALUE(0x8000FFFFu);
// The 0x8007 values are Win32 errors in HRESULT form, so E_INVALIDARG equals
// HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), 87 being 0x57. ERROR_NOT_ENOUGH_MEMORY (8) gives
// 0x80070008, however, which is not E_OUTOFMEMORY.
constexpr HRESULT E_ACCESSDENIED = MAKE_HRESULT_VALUE(0x80070005u);
constexpr HRESULT E_HANDLE = MAKE_HRESULT_VALUE(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MAKE_HRESULT_VALUE(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MAKE_HRESULT_VALUE(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MAKE_HRESULT_VALUE(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MAKE_HRESULT_VALUE(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = MAKE_HRESULT_VALUE(0x800401F0u);
constexpr HRESULT RPC_E_CHANGED_MODE = MAKE_HRESULT_VALUE(0x80010106u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MAKE_HRESULT_VALUE(0x80020005u);
constexpr HRESULT STG_E_INVALIDFUNCTION = MAKE_HRESULT_VALUE(0x80030001u);
constexpr HRESULT STG_E_ACCESSDENIED = MAKE_HRESULT_VALUE(0x80030005u);
constexpr HRESULT E_WPD_DEVICE_NOT_OPEN = MAKE_HRESULT_VALUE(0x802A0002u);
constexpr HRESULT E_WPD_DEVICE_IS_HUNG = MAKE_HRESULT_VALUE(0x802A0006u);

// Win32 error codes used by the platform.
constexpr DWORD ERROR_SUCCESS = 0;
// Raw Win32 codes are small positive numbers that SUCCEEDED would accept, so they must go through
// HRESULT_FROM_WIN32 before being returned as an HRESULT.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_INVALID_HANDLE = 6;

// COM.
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Storage modes.
constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
// The access modes are values, not separate bits: STGM_READ | STGM_WRITE is 1, plain write access,
// and not STGM_READWRITE.
constexpr DWORD STGM_READWRITE = 0x00000002;

// Text conversion.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Security quality of service for WPD client information.
constexpr DWORD SECURITY_ANONYMOUS = 0u << 16;
constexpr DWORD SECURITY_IDENTIFICATION = 1u << 16;
constexpr DWORD SECURITY_IMPERSONATION = 2u << 16;
// The level is a two-bit number at bits 16 and 17, so delegation (3) has the bits of both
// identification (1) and impersonation (2). Compare the whole field instead of testing one bit.
constexpr DWORD SECURITY_DELEGATION = 3u << 16;

// PROPVARIANT types.
enum VARENUM : VARTYPE {
    // Zero, so the memset in PropVariantInit leaves a valid, empty PROPVARIANT.
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_CLSID = 72,
    // A flag combined with an element type, not a type by itself: VT_VECTOR | VT_UI1 is 0x1011, a
    // counted byte array held in caub.
    VT_VECTOR = 0x1000,
};

// SetupAPI and configuration manager.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD DIGCF_PROFILE = 0x00000008;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;
// CONFIGRET has its own numbering, in which every value but zero is a failure. FAILED does not
// work on it: CR_NO_SUCH_DEVNODE (0x0D) would pass as success.
constexpr CONFIGRET CR_SUCCESS = 0x00000000;
constexpr CONFIGRET CR_INVALID_POINTER = 0x00000003;
constexpr CONFIGRET CR_INVALID_FLAG = 0x00000004;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x00000005;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0000000D;
constexpr ULONG DN_DRIVER_LOADED = 0x00000002;
constexpr ULONG DN_STARTED = 0x00000008;
// The DN_ values are bits of the status word and can be set together. This one says that the
// node's problem number has a meaning.
constexpr ULONG DN_HAS_PROBLEM = 0x00000400;
constexpr ULONG MAX_DEVICE_ID_LEN = 200;

// Thread-local last-error value, as GetLastError reports it.
DWORD GetLastError();
void SetLastError(DWORD err);
