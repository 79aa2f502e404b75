// One value held by a values set or a propvariant collection. The contents are owned with
// ordinary C++ types, not task memory: only what is handed out to a caller comes from the
// task allocator, so the world's count of task blocks means what the program must free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "sim/platform_api.h"
#include "wpd/com_ptr.h"

namespace sim::detail {

// The bytes of a VT_VECTOR | VT_UI1 value; a buffer of size 0 is a valid value.
struct ByteBuffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

class StoredValue {
public:
    StoredValue() = default;  // VT_EMPTY

    static StoredValue ofUInt32(ULONG value);
    static StoredValue ofInt32(LONG value);
    static StoredValue ofUInt64(ULONGLONG value);
    static StoredValue ofInt64(LONGLONG value);
    static StoredValue ofFloat(FLOAT value);
    static StoredValue ofError(HRESULT value);
    static StoredValue ofBool(BOOL value);
    static StoredValue ofGuid(const GUID& value);
    static StoredValue ofKey(const PROPERTYKEY& value);
    static StoredValue ofString(std::wstring value);
    static StoredValue ofBuffer(const std::uint8_t* bytes, std::size_t size);
    // A buffer of `size` uninitialised bytes the caller fills through `writable` before the
    // value is shared (lets a producer write its data in place, with no extra copy).
    static StoredValue ofUninitialisedBuffer(std::size_t size, std::uint8_t*& writable);
    static StoredValue ofUnknown(IUnknown* value);  // AddRefs

    // A deep copy of a PROPVARIANT; DISP_E_BADVARTYPE for a type the platform does not hold.
    static HRESULT fromPropVariant(const PROPVARIANT& pv, StoredValue& out);
    // A deep copy into *out, with task-allocated strings, GUIDs and buffers. On failure *out
    // is left empty.
    HRESULT toPropVariant(PROPVARIANT* out) const;

    // The PROPVARIANT type the value reads as (a PROPERTYKEY reads as VT_LPWSTR, in its
    // "{fmtid} pid" text form).
    VARTYPE type() const { return vt_; }

    // Typed reads. A value of another type gives DISP_E_TYPEMISMATCH, except that every
    // integer type reads as every other one when the number fits (DISP_E_OVERFLOW when it
    // does not), as WPD converts VT_UI4 and VT_UI8 into each other.
    HRESULT readUInt32(ULONG& out) const;
    HRESULT readInt32(LONG& out) const;
    HRESULT readUInt64(ULONGLONG& out) const;
    HRESULT readInt64(LONGLONG& out) const;
    HRESULT readFloat(FLOAT& out) const;
    HRESULT readError(HRESULT& out) const;
    HRESULT readBool(BOOL& out) const;
    HRESULT readGuid(GUID& out) const;
    HRESULT readKey(PROPERTYKEY& out) const;
    // A task-allocated copy of the string.
    HRESULT copyString(LPWSTR* out) const;
    // A task-allocated copy of the bytes and their count; null and 0 for an empty buffer.
    HRESULT copyBuffer(BYTE** out, DWORD* count) const;
    // The object, with a reference for the caller.
    HRESULT readUnknown(IUnknown** out) const;

private:
    template <class T>
    HRESULT readInteger(T& out) const;

    VARTYPE vt_ = VT_EMPTY;
    PROPVARIANT scalar_{};  // the number, for the scalar types
    std::variant<std::monostate, std::wstring, std::string, GUID, PROPERTYKEY, ByteBuffer, wpd::ComPtr<IUnknown>>
        owned_;
};

}  // namespace sim::detail
