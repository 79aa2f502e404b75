/*
 * Holds one value of a PROPVARIANT type with its own copy of the contents, and converts it to and
 * from the COM representations. Scalars stay in scalar_ as a PROPVARIANT, while strings, GUIDs,
 * keys, buffers and interfaces live in the variant owned_, with vt_ giving the type shown outside.
 * The factories and fromPropVariant build values; the read and copy methods check the payload or
 * type before they write their result. toPropVariant lends the contents to copyPropVariant, which
 * makes the copy that the caller owns.
 */
#include "core/stored_value.h"

#include <cstring>
#include <utility>

#include "core/guid_format.h"
#include "core/propvariant.h"
#include "core/variant_codes.h"

namespace sim::detail {
namespace {

// An integer widened to 64 bits. Only the member chosen by isSigned counts and the other is 0; two
// are needed because no 64-bit type covers both the negative range and the upper half of the
// unsigned one.
struct Integer {
    bool isSigned;
    std::int64_t s;
    std::uint64_t u;
};

// Booleans, floats and error codes return false, so they never convert to integers even though
// some share the same storage size.
bool integerOf(const PROPVARIANT& v, Integer& out) {
    switch (v.vt) {
        case VT_I1: out = {true, v.cVal, 0}; return true;
        case VT_I2: out = {true, v.iVal, 0}; return true;
        case VT_I4: out = {true, v.lVal, 0}; return true;
        case VT_INT: out = {true, v.intVal, 0}; return true;
        case VT_I8: out = {true, v.hVal.QuadPart, 0}; return true;
        case VT_UI1: out = {false, 0, v.bVal}; return true;
        case VT_UI2: out = {false, 0, v.uiVal}; return true;
        case VT_UI4: out = {false, 0, v.ulVal}; return true;
        case VT_UINT: out = {false, 0, v.uintVal}; return true;
        case VT_UI8: out = {false, 0, v.uhVal.QuadPart}; return true;
        default: return false;
    }
}

// The GUID text, a space and the pid in decimal, so a pid of 4 ends the text in " 4".
std::wstring keyText(const PROPERTYKEY& key) { return guidText(key.fmtid) + L' ' + std::to_wstring(key.pid); }

StoredValue scalar(VARTYPE vt, auto assign) {
    PROPVARIANT pv;
    PropVariantInit(&pv);
    pv.vt = vt;
    assign(pv);
    StoredValue value;
    // The result can be ignored because the factories below pass only types that the default case
    // of fromPropVariant accepts.
    StoredValue::fromPropVariant(pv, value);
    return value;
}

}  // namespace

StoredValue StoredValue::ofUInt32(ULONG value) {
    return scalar(VT_UI4, [=](PROPVARIANT& pv) { pv.ulVal = value; });
}
StoredValue StoredValue::ofInt32(LONG value) {
    return scalar(VT_I4, [=](PROPVARIANT& pv) { pv.lVal = value; });
}
StoredValue StoredValue::ofUInt64(ULONGLONG value) {
    return scalar(VT_UI8, [=](PROPVARIANT& pv) { pv.uhVal.QuadPart = value; });
}
StoredValue StoredValue::ofInt64(LONGLONG value) {
    return scalar(VT_I8, [=](PROPVARIANT& pv) { pv.hVal.QuadPart = value; });
}
StoredValue StoredValue::ofFloat(FLOAT value) {
    return scalar(VT_R4, [=](PROPVARIANT& pv) { pv.fltVal = value; });
}
StoredValue StoredValue::ofError(HRESULT value) {
    return scalar(VT_ERROR, [=](PROPVARIANT& pv) { pv.scode = value; });
}
StoredValue StoredValue::ofBool(BOOL value) {
    // VARIANT_TRUE is -1 whereas TRUE is 1, so the BOOL cannot be assigned directly. An input of 2
    // is stored as VARIANT_TRUE and reads back as TRUE.
    return scalar(VT_BOOL, [=](PROPVARIANT& pv) { pv.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; });
}

StoredValue StoredValue::ofGuid(const GUID& value) {
    StoredValue v;
    v.vt_ = VT_CLSID;
    v.owned_ = value;
    return v;
}

StoredValue StoredValue::ofKey(const PROPERTYKEY& value) {
    StoredValue v;
    // The type says string although the payload is a PROPERTYKEY. Code that must tell the two
    // apart has to look at owned_, as readKey does, and not at the type.
    v.vt_ = VT_LPWSTR;
    v.owned_ = value;
    return v;
}

StoredValue StoredValue::ofString(std::wstring value) {
    StoredValue v;
    v.vt_ = VT_LPWSTR;
    v.owned_ = std::move(value);
    return v;
}

// The bytes are indeterminate until the caller fills them through writable, which points into
// storage owned by the returned value and is valid only while that storage lives. For size 0
// writable is null.
StoredValue StoredValue::ofUninitialisedBuffer(std::size_t size, std::uint8_t*& writable) {
    StoredValue v;
    v.vt_ = VT_VECTOR | VT_UI1;
    ByteBuffer buffer{size ? std::make_unique_for_overwrite<std::uint8_t[]>(size) : nullptr, size};
    writable = buffer.data.get();
    v.owned_ = std::move(buffer);
    return v;
}

StoredValue StoredValue::ofBuffer(const std::uint8_t* bytes, std::size_t size) {
    std::uint8_t* writable = nullptr;
    StoredValue v = ofUninitialisedBuffer(size, writable);
    // Passing null to memcpy is undefined even for 0 bytes, and an empty buffer has a null
    // destination.
    if (size != 0) std::memcpy(writable, bytes, size);
    return v;
}

StoredValue StoredValue::ofUnknown(IUnknown* value) {
    StoredValue v;
    v.vt_ = VT_UNKNOWN;
    // Creates the reference that adopt then takes over, so the caller keeps its own. A null
    // interface is a valid value.
    if (value != nullptr) value->AddRef();
    v.owned_ = wpd::ComPtr<IUnknown>::adopt(value);
    return v;
}

// Sets out only on success. Null strings are stored as empty strings, so the difference between
// the two is lost.
HRESULT StoredValue::fromPropVariant(const PROPVARIANT& pv, StoredValue& out) {
    switch (pv.vt) {
        case VT_LPWSTR: out = ofString(pv.pwszVal ? pv.pwszVal : L""); return S_OK;
        case VT_LPSTR: {
            StoredValue v;
            v.vt_ = VT_LPSTR;
            v.owned_ = std::string(pv.pszVal ? pv.pszVal : "");
            out = std::move(v);
            return S_OK;
        }
        case VT_CLSID:
            if (pv.puuid == nullptr) return E_INVALIDARG;
            out = ofGuid(*pv.puuid);
            return S_OK;
        case VT_VECTOR | VT_UI1:
            // A count without data is rejected, while a count of 0 is accepted whatever the
            // pointer.
            if (pv.caub.cElems != 0 && pv.caub.pElems == nullptr) return E_INVALIDARG;
            out = ofBuffer(pv.caub.pElems, pv.caub.cElems);
            return S_OK;
        case VT_UNKNOWN: out = ofUnknown(pv.punkVal); return S_OK;
        default:
            // The supported types that carry pointers have their own cases above, so only scalars
            // get past this check, and keeping the whole PROPVARIANT below borrows no memory from
            // the caller.
            if (!isSupportedVarType(pv.vt)) return DISP_E_BADVARTYPE;
            out = StoredValue();
            out.vt_ = pv.vt;
            out.scalar_ = pv;
            return S_OK;
    }
}

HRESULT StoredValue::toPropVariant(PROPVARIANT* out) const {
    // A view of the value that borrows its contents, then a deep copy of the view.
    PROPVARIANT view = scalar_;
    view.vt = vt_;
    // Declared out here because view may point into it until copyPropVariant has run; inside the
    // branch it would be destroyed too early.
    std::wstring text;
    if (const auto* s = std::get_if<std::wstring>(&owned_)) {
        // The cast is sound because copyPropVariant only reads through the pointer.
        view.pwszVal = const_cast<LPWSTR>(s->c_str());
    } else if (const auto* key = std::get_if<PROPERTYKEY>(&owned_)) {
        text = keyText(*key);
        view.pwszVal = text.data();
    } else if (const auto* a = std::get_if<std::string>(&owned_)) {
        view.pszVal = const_cast<LPSTR>(a->c_str());
    } else if (const auto* g = std::get_if<GUID>(&owned_)) {
        view.puuid = const_cast<GUID*>(g);
    } else if (const auto* b = std::get_if<ByteBuffer>(&owned_)) {
        view.caub.cElems = static_cast<ULONG>(b->size);
        view.caub.pElems = b->data.get();
    } else if (const auto* u = std::get_if<wpd::ComPtr<IUnknown>>(&owned_)) {
        view.punkVal = u->get();
    }
    // Also handles a null out, with E_POINTER. The view itself must never be cleared, since its
    // pointers still belong to this object.
    return copyPropVariant(out, view);
}

template <class T>
HRESULT StoredValue::readInteger(T& out) const {
    Integer n{};
    if (!integerOf(scalar_, n)) return DISP_E_TYPEMISMATCH;
    // std::in_range compares the true numeric values, without the wrap-around of mixed signedness.
    // A VT_I4 of -1 read as ULONG overflows, while a VT_UI2 of 300 read as LONG gives 300.
    if (n.isSigned ? !std::in_range<T>(n.s) : !std::in_range<T>(n.u)) return DISP_E_OVERFLOW;
    out = n.isSigned ? static_cast<T>(n.s) : static_cast<T>(n.u);
    return S_OK;
}

HRESULT StoredValue::readUInt32(ULONG& out) const { return readInteger(out); }
HRESULT StoredValue::readInt32(LONG& out) const { return readInteger(out); }
HRESULT StoredValue::readUInt64(ULONGLONG& out) const { return readInteger(out); }
HRESULT StoredValue::readInt64(LONGLONG& out) const { return readInteger(out); }

HRESULT StoredValue::readFloat(FLOAT& out) const {
    if (vt_ != VT_R4) return DISP_E_TYPEMISMATCH;
    out = scalar_.fltVal;
    return S_OK;
}

HRESULT StoredValue::readError(HRESULT& out) const {
    if (vt_ != VT_ERROR) return DISP_E_TYPEMISMATCH;
    out = scalar_.scode;
    return S_OK;
}

HRESULT StoredValue::readBool(BOOL& out) const {
    if (vt_ != VT_BOOL) return DISP_E_TYPEMISMATCH;
    // A VT_BOOL taken in by fromPropVariant keeps its raw boolVal, which may be neither 0 nor -1,
    // so anything non-zero counts as TRUE.
    out = scalar_.boolVal != VARIANT_FALSE ? TRUE : FALSE;
    return S_OK;
}

HRESULT StoredValue::readGuid(GUID& out) const {
    const auto* g = std::get_if<GUID>(&owned_);
    if (g == nullptr) return DISP_E_TYPEMISMATCH;
    out = *g;
    return S_OK;
}

HRESULT StoredValue::readKey(PROPERTYKEY& out) const {
    // Tests the payload, because vt_ is VT_LPWSTR for keys and strings alike. Text is not parsed
    // back into a key.
    const auto* key = std::get_if<PROPERTYKEY>(&owned_);
    if (key == nullptr) return DISP_E_TYPEMISMATCH;
    out = *key;
    return S_OK;
}

HRESULT StoredValue::copyString(LPWSTR* out) const {
    // Must outlive the branch below, since s may point to it. A narrow VT_LPSTR string leaves s
    // null and is reported as a type mismatch.
    std::wstring text;
    const std::wstring* s = std::get_if<std::wstring>(&owned_);
    if (const auto* key = std::get_if<PROPERTYKEY>(&owned_)) {
        text = keyText(*key);
        s = &text;
    }
    if (s == nullptr) return DISP_E_TYPEMISMATCH;
    // Uses the stored length, so embedded null characters are copied too; toPropVariant, which
    // relies on wcslen, stops at the first one.
    const std::size_t bytes = (s->size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, s->c_str(), bytes);
    *out = copy;
    return S_OK;
}

HRESULT StoredValue::copyBuffer(BYTE** out, DWORD* count) const {
    const auto* b = std::get_if<ByteBuffer>(&owned_);
    if (b == nullptr) return DISP_E_TYPEMISMATCH;
    BYTE* copy = nullptr;
    // An empty buffer skips the allocation and succeeds with a null pointer and a count of 0. On
    // failure neither output is written.
    if (b->size != 0) {
        copy = static_cast<BYTE*>(CoTaskMemAlloc(b->size));
        if (copy == nullptr) return E_OUTOFMEMORY;
        std::memcpy(copy, b->data.get(), b->size);
    }
    *out = copy;
    *count = static_cast<DWORD>(b->size);
    return S_OK;
}

// Copies the smart pointer and detaches the copy, so the caller receives a reference of its own to
// release while the stored one remains. A stored null comes out as null with S_OK.
HRESULT StoredValue::readUnknown(IUnknown** out) const {
    const auto* u = std::get_if<wpd::ComPtr<IUnknown>>(&owned_);
    if (u == nullptr) return DISP_E_TYPEMISMATCH;
    *out = wpd::ComPtr<IUnknown>(*u).detach();
    return S_OK;
}

}  // namespace sim::detail
