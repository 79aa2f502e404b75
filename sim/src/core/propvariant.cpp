// Deep copies of PROPVARIANTs for the platform's own use.
#include "core/propvariant.h"

#include <cstring>
#include <cwchar>

#include "core/faults.h"
#include "core/variant_codes.h"

namespace sim::detail {
namespace {

// Lists the types whose value lies wholly inside the PROPVARIANT, so that plain struct assignment
// copies them. A type that holds a pointer must not be added: two variants would then own one
// block, and it would be freed twice.
bool isScalar(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_R8:
        case VT_ERROR:
        case VT_BOOL: return true;
        default: return false;
    }
}

// A task-allocated copy of n bytes; null for n == 0 is not an error (hence the flag).
bool duplicate(const void* src, std::size_t n, void*& out) {
    out = nullptr;
    // A null source succeeds with a null result, which keeps null strings and empty vectors from
    // being taken for a failed allocation.
    if (src == nullptr) return true;
    out = CoTaskMemAlloc(n);
    if (out == nullptr) return false;
    std::memcpy(out, src, n);
    return true;
}

}  // namespace

bool isSupportedVarType(VARTYPE vt) {
    return isScalar(vt) || vt == VT_LPWSTR || vt == VT_LPSTR || vt == VT_CLSID || vt == VT_UNKNOWN ||
           vt == (VT_VECTOR | VT_UI1);
}

HRESULT copyPropVariant(PROPVARIANT* dest, const PROPVARIANT& src) {
    if (dest == nullptr) return E_POINTER;
    if (!isSupportedVarType(src.vt)) {
        // Leaves *dest as VT_EMPTY, so a caller that clears it after a failure frees nothing.
        PropVariantInit(dest);
        return DISP_E_BADVARTYPE;
    }
    // At this point the copy still borrows the pointers of src. The cases below replace them, and
    // *dest is written only once that has succeeded.
    PROPVARIANT copy = src;  // scalars and the type travel as they are
    bool ok = true;
    void* block = nullptr;
    switch (src.vt) {
        case VT_LPWSTR:
            // The size is in bytes and includes the terminator: L"ab" needs 3 * 2 = 6 on Windows.
            ok = duplicate(src.pwszVal, src.pwszVal ? (std::wcslen(src.pwszVal) + 1) * sizeof(wchar_t) : 0, block);
            copy.pwszVal = static_cast<LPWSTR>(block);
            break;
        case VT_LPSTR:
            ok = duplicate(src.pszVal, src.pszVal ? std::strlen(src.pszVal) + 1 : 0, block);
            copy.pszVal = static_cast<LPSTR>(block);
            break;
        case VT_CLSID:
            ok = duplicate(src.puuid, sizeof(CLSID), block);
            copy.puuid = static_cast<CLSID*>(block);
            break;
        case VT_VECTOR | VT_UI1:
            ok = duplicate(src.caub.cElems ? src.caub.pElems : nullptr, src.caub.cElems, block);
            copy.caub.pElems = static_cast<UCHAR*>(block);
            // Covers a null pElems with a non-zero count too, so the copy never claims elements it
            // lacks.
            if (block == nullptr) copy.caub.cElems = 0;
            break;
        case VT_UNKNOWN:
            // The interface pointer itself is shared; the added reference belongs to *dest.
            if (src.punkVal != nullptr) src.punkVal->AddRef();
            break;
        default: break;
    }
    if (!ok) {
        PropVariantInit(dest);
        return E_OUTOFMEMORY;
    }
    *dest = copy;
    return S_OK;
}

}  // namespace sim::detail
