// PROPVARIANT functions: clearing, copying and the two initialisers the program uses.
#include <cstring>
#include <cwchar>

#include "core/faults.h"
#include "core/propvariant.h"
#include "core/variant_codes.h"

// Clears, copies and fills PROPVARIANT values whose strings, GUIDs and byte vectors are task
// allocator blocks: what InitPropVariantFromString allocates, PropVariantClear frees. The
// initialisers overwrite their target without clearing it, so a value that owns something must be
// cleared first.
HRESULT PropVariantClear(PROPVARIANT* pvar) {
    if (pvar == nullptr) return S_OK;
    switch (pvar->vt) {
        case VT_LPWSTR: CoTaskMemFree(pvar->pwszVal); break;
        case VT_LPSTR: CoTaskMemFree(pvar->pszVal); break;
        case VT_CLSID: CoTaskMemFree(pvar->puuid); break;
        case VT_VECTOR | VT_UI1: CoTaskMemFree(pvar->caub.pElems); break;
        case VT_UNKNOWN:
            if (pvar->punkVal != nullptr) pvar->punkVal->Release();
            break;
        default:
            // Supported types that own nothing need only the reset below; an unsupported one is
            // refused and left unchanged.
            if (!sim::detail::isSupportedVarType(pvar->vt)) return sim::detail::DISP_E_BADVARTYPE;
            break;
    }
    PropVariantInit(pvar);
    return S_OK;
}

HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc) {
    SIM_FAULT("PropVariantCopy");
    if (pvarDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
    return sim::detail::copyPropVariant(pvarDest, *pvarSrc);
}

HRESULT InitPropVariantFromUInt32(ULONG ulVal, PROPVARIANT* ppropvar) {
    if (ppropvar == nullptr) return E_INVALIDARG;
    PropVariantInit(ppropvar);
    ppropvar->vt = VT_UI4;
    ppropvar->ulVal = ulVal;
    return S_OK;
}

HRESULT InitPropVariantFromString(PCWSTR psz, PROPVARIANT* ppropvar) {
    if (ppropvar == nullptr) return E_INVALIDARG;
    // Done before the steps that can fail, so a failure leaves an empty value.
    PropVariantInit(ppropvar);
    SIM_FAULT("InitPropVariantFromString");
    if (psz == nullptr) return E_INVALIDARG;
    // Bytes, with the terminator: "abc" takes 4 characters, 16 bytes where wchar_t has 4.
    const std::size_t bytes = (std::wcslen(psz) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, psz, bytes);
    ppropvar->vt = VT_LPWSTR;
    ppropvar->pwszVal = copy;
    return S_OK;
}
