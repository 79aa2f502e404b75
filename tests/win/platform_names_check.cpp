// Every name the simulated platform declares exists in the Windows build too, with the
// meaning the bridge relies on, so code that builds against one builds against the other.
// The key ids are reachable both qualified and, after `using namespace wpd`, unqualified,
// as in the native build: the system's own declarations of a few of them must not make an
// unqualified name ambiguous.

#include <cstdint>
#include <iterator>
#include <type_traits>

#include "wpd/platform.h"

namespace brindle_win_check {
namespace {

// Types.
template <class... T>
constexpr bool allComplete = ((sizeof(T) > 0) && ...);
// sizeof needs a complete type, so a name that is missing or only forward-declared stops the
// compile. A pointer type such as LPUNKNOWN is complete even if what it points to is not.
static_assert(
    allComplete<HRESULT, SCODE, DWORD, PDWORD, ULONG, PULONG, LONG, UINT, INT, BOOL, LPBOOL, BYTE, UCHAR, CHAR, SHORT,
                USHORT, WORD, FLOAT, LONGLONG, ULONGLONG, ULONG_PTR, WCHAR, LPWSTR, PWSTR, LPCWSTR, PCWSTR, LPSTR,
                LPCSTR, LPVOID, PVOID, VARTYPE, VARIANT_BOOL, HANDLE, HWND, HDEVINFO, DEVINST, CONFIGRET, GUID, IID,
                CLSID, FMTID, PROPERTYKEY, LARGE_INTEGER, ULARGE_INTEGER, LPUNKNOWN, CAUB, PROPVARIANT, STATSTG,
                SP_DEVINFO_DATA, PSP_DEVINFO_DATA, DELETE_OBJECT_OPTIONS>);
static_assert(std::is_same_v<REFGUID, const GUID&> && std::is_same_v<REFIID, const IID&> &&
              std::is_same_v<REFCLSID, const CLSID&> && std::is_same_v<REFPROPERTYKEY, const PROPERTYKEY&>);
// Only a 16-bit wchar_t passes, so L"" literals can go straight to the W functions.
static_assert(std::is_same_v<WCHAR, wchar_t> && sizeof(WCHAR) == 2);
static_assert(sizeof(HRESULT) == 4 && sizeof(DWORD) == 4 && sizeof(ULONG) == 4 && sizeof(ULONGLONG) == 8);
// PROPERTYKEY is a 16-byte GUID plus a 4-byte pid. PROPVARIANT is 8 bytes of header and a 16-byte
// union, whose size comes from a count beside a pointer. With 32-bit pointers it would be 16 in
// all, so this holds for 64-bit builds.
static_assert(sizeof(PROPERTYKEY) == 20 && sizeof(PROPVARIANT) == 24);

// Interfaces: complete, one vtable pointer, and no virtual destructor to shift the slots.
template <class I>
constexpr bool isComInterface = std::is_base_of_v<IUnknown, I>&& std::is_abstract_v<I> && sizeof(I) == sizeof(void*) &&
                                !std::has_virtual_destructor_v<I>;
// One pointer in size means no data members and no second vtable. ISequentialStream is checked
// too, as it is the base whose slots come before IStream's own.
static_assert(isComInterface<ISequentialStream> && isComInterface<IStream>);
static_assert(isComInterface<IPortableDeviceValues> && isComInterface<IPortableDeviceKeyCollection> &&
              isComInterface<IPortableDevicePropVariantCollection>);
static_assert(isComInterface<IPortableDeviceManager> && isComInterface<IPortableDevice> &&
              isComInterface<IPortableDeviceContent> && isComInterface<IPortableDeviceProperties> &&
              isComInterface<IPortableDeviceResources> && isComInterface<IPortableDeviceEventCallback>);

// Constants, with the values the simulated platform gives them.
constexpr HRESULT kResults[] = {S_OK,
                                S_FALSE,
                                E_NOTIMPL,
                                E_NOINTERFACE,
                                E_POINTER,
                                E_ABORT,
                                E_FAIL,
                                E_UNEXPECTED,
                                E_ACCESSDENIED,
                                E_HANDLE,
                                E_OUTOFMEMORY,
                                E_INVALIDARG,
                                CLASS_E_NOAGGREGATION,
                                REGDB_E_CLASSNOTREG,
                                CO_E_NOTINITIALIZED,
                                RPC_E_CHANGED_MODE,
                                DISP_E_TYPEMISMATCH,
                                STG_E_INVALIDFUNCTION,
                                STG_E_ACCESSDENIED,
                                E_WPD_DEVICE_NOT_OPEN,
                                E_WPD_DEVICE_IS_HUNG};
// Paired with kResults by position, so a code added to one list needs its value at the same place
// in the other: E_FAIL is at index 6, as is 0x80004005.
constexpr std::uint32_t kResultValues[] = {0x0,        0x1,        0x80004001, 0x80004002, 0x80004003, 0x80004004,
                                           0x80004005, 0x8000FFFF, 0x80070005, 0x80070006, 0x8007000E, 0x80070057,
                                           0x80040110, 0x80040154, 0x800401F0, 0x80010106, 0x80020005, 0x80030001,
                                           0x80030005, 0x802A0002, 0x802A0006};
// Failure codes are negative as HRESULT, so they are compared as unsigned. The static_assert runs
// this at compile time; if kResults were the longer list, reading past the values would itself be
// a compile error.
constexpr bool sameResults() {
    for (std::size_t i = 0; i < std::size(kResults); ++i)
        if (static_cast<std::uint32_t>(kResults[i]) != kResultValues[i]) return false;
    // Catches the other case, extra values at the end that the loop does not reach.
    return std::size(kResults) == std::size(kResultValues);
}
static_assert(sameResults());
// S_FALSE counts as success, so code that must tell it from S_OK has to compare for it.
static_assert(SUCCEEDED(S_FALSE) && FAILED(E_FAIL));
// The macro puts the Win32 code in the low 16 bits under 0x80070000: 1168 is 0x490, giving
// 0x80070490.
static_assert(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_NOT_FOUND)) == 0x80070490);
static_assert(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) == 0x8007007A);

// These are plain Win32 codes, small positive numbers that FAILED would take for success;
// HRESULT_FROM_WIN32 has to be applied first.
static_assert(ERROR_SUCCESS == 0 && ERROR_FILE_NOT_FOUND == 2 && ERROR_NOT_ENOUGH_MEMORY == 8 &&
              ERROR_GEN_FAILURE == 31 && ERROR_INVALID_PARAMETER == 87 && ERROR_INSUFFICIENT_BUFFER == 122 &&
              ERROR_INVALID_FLAGS == 1004 && ERROR_NO_MORE_ITEMS == 259 && ERROR_NOT_FOUND == 1168 &&
              ERROR_DEVICE_NOT_CONNECTED == 1167 && ERROR_NO_UNICODE_TRANSLATION == 1113 && ERROR_INVALID_HANDLE == 6);
static_assert(COINIT_APARTMENTTHREADED == 0x2 && COINIT_MULTITHREADED == 0x0 && CLSCTX_INPROC_SERVER == 0x1);
static_assert(STGM_READ == 0x0 && STGM_WRITE == 0x1 && STGM_READWRITE == 0x2);
static_assert(CP_ACP == 0 && CP_UTF8 == 65001 && MB_ERR_INVALID_CHARS == 0x8 && WC_ERR_INVALID_CHARS == 0x80);
// Each is an impersonation level from 0 to 3 shifted left by 16: level 2 gives 0x20000.
static_assert(SECURITY_ANONYMOUS == 0x0 && SECURITY_IDENTIFICATION == 0x10000 && SECURITY_IMPERSONATION == 0x20000 &&
              SECURITY_DELEGATION == 0x30000);
// VT_VECTOR is a flag added to an element type, so a vector of VT_UI1 has vt 0x1011, and a
// comparison with VT_UI1 alone does not match it.
static_assert(VT_EMPTY == 0 && VT_NULL == 1 && VT_I2 == 2 && VT_I4 == 3 && VT_R4 == 4 && VT_R8 == 5 && VT_ERROR == 10 &&
              VT_BOOL == 11 && VT_UNKNOWN == 13 && VT_I1 == 16 && VT_UI1 == 17 && VT_UI2 == 18 && VT_UI4 == 19 &&
              VT_I8 == 20 && VT_UI8 == 21 && VT_INT == 22 && VT_UINT == 23 && VT_LPSTR == 30 && VT_LPWSTR == 31 &&
              VT_CLSID == 72 && VT_VECTOR == 0x1000);
// Single bits meant to be combined: present devices of all classes are 0x2 | 0x4, or 0x6.
static_assert(DIGCF_DEFAULT == 0x1 && DIGCF_PRESENT == 0x2 && DIGCF_ALLCLASSES == 0x4 && DIGCF_PROFILE == 0x8 &&
              DIGCF_DEVICEINTERFACE == 0x10);
static_assert(CR_SUCCESS == 0x0 && CR_INVALID_POINTER == 0x3 && CR_INVALID_FLAG == 0x4 && CR_INVALID_DEVNODE == 0x5 &&
              CR_NO_SUCH_DEVNODE == 0xD);
// The length counts the terminator, so an array of MAX_DEVICE_ID_LEN characters holds the longest
// instance id.
static_assert(DN_DRIVER_LOADED == 0x2 && DN_STARTED == 0x8 && DN_HAS_PROBLEM == 0x400 && MAX_DEVICE_ID_LEN == 200);
static_assert(PORTABLE_DEVICE_DELETE_NO_RECURSION == 0 && PORTABLE_DEVICE_DELETE_WITH_RECURSION == 1);
static_assert(TRUE == 1 && FALSE == 0);

}  // namespace

// Functions and objects; taking their addresses makes the link find each one.
const void* const kFunctions[] = {
    reinterpret_cast<const void*>(&PropVariantClear),
    reinterpret_cast<const void*>(&PropVariantCopy),
    reinterpret_cast<const void*>(&CoInitializeEx),
    reinterpret_cast<const void*>(&CoUninitialize),
    reinterpret_cast<const void*>(&CoCreateInstance),
    reinterpret_cast<const void*>(&CoTaskMemAlloc),
    reinterpret_cast<const void*>(&CoTaskMemRealloc),
    reinterpret_cast<const void*>(&CoTaskMemFree),
    reinterpret_cast<const void*>(&StringFromGUID2),
    reinterpret_cast<const void*>(&WideCharToMultiByte),
    reinterpret_cast<const void*>(&MultiByteToWideChar),
    reinterpret_cast<const void*>(&GetLastError),
    reinterpret_cast<const void*>(&SetLastError),
    reinterpret_cast<const void*>(&SetupDiGetClassDevsW),
    reinterpret_cast<const void*>(&SetupDiEnumDeviceInfo),
    reinterpret_cast<const void*>(&SetupDiGetDeviceInstanceIdW),
    reinterpret_cast<const void*>(&SetupDiDestroyDeviceInfoList),
    reinterpret_cast<const void*>(&CM_Get_DevNode_Status),
    &IID_IUnknown,
    &IID_ISequentialStream,
    &IID_IStream,
};

// Inline helpers, used the way the bridge uses them.
bool sameKey(REFPROPERTYKEY a, REFPROPERTYKEY b) { return IsEqualPropertyKey(a, b) && a == b && !(a != b); }
// The functions and the operators must agree, so the result is false if != is not the opposite of
// ==.
bool sameGuid(REFGUID a, REFGUID b) { return IsEqualGUID(a, b) && IsEqualIID(a, b) && a == b && !(a != b); }

// Both values are initialised first, so the caller can clear them whatever happens. On success
// text owns an allocated string, which the caller frees with PropVariantClear.
HRESULT fillValues(PROPVARIANT& number, PROPVARIANT& text) {
    PropVariantInit(&number);
    PropVariantInit(&text);
    HRESULT hr = InitPropVariantFromUInt32(7, &number);
    if (SUCCEEDED(hr)) hr = InitPropVariantFromString(L"id", &text);
    // Checks the content and not just the status: if the first call fails, text is still VT_EMPTY,
    // filled is false and E_FAIL comes back in place of that call's error.
    const bool filled = number.vt == VT_UI4 && number.ulVal == 7 && text.vt == VT_LPWSTR && text.pwszVal != nullptr;
    return filled ? hr : E_FAIL;
}

// Unqualified key names, as code inside namespace wpd or after a using-directive sees them.
bool unqualifiedKeysResolve() {
    using namespace wpd;
    // The test is in the name lookup: an unqualified name that finds two different declarations
    // does not compile. At run time each name is compared with its wpd:: spelling, which shows
    // that both lead to the same value.
    return sameGuid(IID_IPortableDeviceValues, wpd::IID_IPortableDeviceValues) &&
           sameGuid(IID_IPortableDeviceKeyCollection, wpd::IID_IPortableDeviceKeyCollection) &&
           sameGuid(IID_IPortableDevicePropVariantCollection, wpd::IID_IPortableDevicePropVariantCollection) &&
           sameGuid(CLSID_PortableDeviceValues, wpd::CLSID_PortableDeviceValues) &&
           sameGuid(CLSID_PortableDeviceKeyCollection, wpd::CLSID_PortableDeviceKeyCollection) &&
           sameGuid(CLSID_PortableDevicePropVariantCollection, wpd::CLSID_PortableDevicePropVariantCollection) &&
           sameKey(WPD_OBJECT_ID, wpd::WPD_OBJECT_ID) && sameGuid(GUID_DEVINTERFACE_WPD, wpd::GUID_DEVINTERFACE_WPD);
}

}  // namespace brindle_win_check
