// The names under which the platform counts its calls (and fails them on request).
#include "driver/call_names.h"

#include <algorithm>
#include <cctype>

namespace sim::detail {
namespace {

// isKnownCall() compares these by exact, case-sensitive text and scans from first to last, so
// their order does not matter to the lookup. Only unqualified names work as entries: a name whose
// last colon stands alone, such as "X:1", is split before the search and would be refused even if
// it stood here. The views point at string literals, so they stay valid for the whole run.
constexpr std::string_view kCalls[] = {
    "CM_Get_DevNode_Status",
    "CoCreateInstance",
    "CoInitializeEx",
    "CoTaskMemAlloc",
    "CoTaskMemRealloc",
    "InitPropVariantFromString",
    "MultiByteToWideChar",
    "PropVariantCopy",
    "SetupDiDestroyDeviceInfoList",
    "SetupDiEnumDeviceInfo",
    "SetupDiGetClassDevsW",
    "SetupDiGetDeviceInstanceIdW",
    "StringFromGUID2",
    "WideCharToMultiByte",
    "IEnumPortableDeviceObjectIDs::Cancel",
    "IEnumPortableDeviceObjectIDs::Clone",
    "IEnumPortableDeviceObjectIDs::Next",
    "IEnumPortableDeviceObjectIDs::Reset",
    "IEnumPortableDeviceObjectIDs::Skip",
    "IPortableDevice::Advise",
    "IPortableDevice::Cancel",
    "IPortableDevice::Capabilities",
    "IPortableDevice::Close",
    "IPortableDevice::Content",
    "IPortableDevice::GetPnPDeviceID",
    "IPortableDevice::Open",
    "IPortableDevice::SendCommand",
    "IPortableDevice::Unadvise",
    "IPortableDeviceContent::Cancel",
    "IPortableDeviceContent::Copy",
    "IPortableDeviceContent::CreateObjectWithPropertiesAndData",
    "IPortableDeviceContent::CreateObjectWithPropertiesOnly",
    "IPortableDeviceContent::Delete",
    "IPortableDeviceContent::EnumObjects",
    "IPortableDeviceContent::GetObjectIDsFromPersistentUniqueIDs",
    "IPortableDeviceContent::Move",
    "IPortableDeviceContent::Properties",
    "IPortableDeviceContent::Transfer",
    "IPortableDeviceKeyCollection::Add",
    "IPortableDeviceKeyCollection::Clear",
    "IPortableDeviceKeyCollection::GetAt",
    "IPortableDeviceKeyCollection::GetCount",
    "IPortableDeviceKeyCollection::RemoveAt",
    "IPortableDeviceManager::GetDeviceDescription",
    "IPortableDeviceManager::GetDeviceFriendlyName",
    "IPortableDeviceManager::GetDeviceManufacturer",
    "IPortableDeviceManager::GetDeviceProperty",
    "IPortableDeviceManager::GetDevices",
    "IPortableDeviceManager::GetPrivateDevices",
    "IPortableDeviceManager::RefreshDeviceList",
    "IPortableDevicePropVariantCollection::Add",
    "IPortableDevicePropVariantCollection::ChangeType",
    "IPortableDevicePropVariantCollection::Clear",
    "IPortableDevicePropVariantCollection::GetAt",
    "IPortableDevicePropVariantCollection::GetCount",
    "IPortableDevicePropVariantCollection::GetType",
    "IPortableDevicePropVariantCollection::RemoveAt",
    "IPortableDeviceProperties::Cancel",
    "IPortableDeviceProperties::Delete",
    "IPortableDeviceProperties::GetPropertyAttributes",
    "IPortableDeviceProperties::GetSupportedProperties",
    "IPortableDeviceProperties::GetValues",
    "IPortableDeviceProperties::SetValues",
    "IPortableDeviceResources::Cancel",
    "IPortableDeviceResources::CreateResource",
    "IPortableDeviceResources::Delete",
    "IPortableDeviceResources::GetResourceAttributes",
    "IPortableDeviceResources::GetStream",
    "IPortableDeviceResources::GetSupportedResources",
    "IPortableDeviceValues::Clear",
    "IPortableDeviceValues::CopyValuesFromPropertyStore",
    "IPortableDeviceValues::CopyValuesToPropertyStore",
    "IPortableDeviceValues::GetAt",
    "IPortableDeviceValues::GetBoolValue",
    "IPortableDeviceValues::GetBufferValue",
    "IPortableDeviceValues::GetCount",
    "IPortableDeviceValues::GetErrorValue",
    "IPortableDeviceValues::GetFloatValue",
    "IPortableDeviceValues::GetGuidValue",
    "IPortableDeviceValues::GetIPortableDeviceKeyCollectionValue",
    "IPortableDeviceValues::GetIPortableDevicePropVariantCollectionValue",
    "IPortableDeviceValues::GetIPortableDeviceValuesCollectionValue",
    "IPortableDeviceValues::GetIPortableDeviceValuesValue",
    "IPortableDeviceValues::GetIUnknownValue",
    "IPortableDeviceValues::GetKeyValue",
    "IPortableDeviceValues::GetSignedIntegerValue",
    "IPortableDeviceValues::GetSignedLargeIntegerValue",
    "IPortableDeviceValues::GetStringValue",
    "IPortableDeviceValues::GetUnsignedIntegerValue",
    "IPortableDeviceValues::GetUnsignedLargeIntegerValue",
    "IPortableDeviceValues::GetValue",
    "IPortableDeviceValues::RemoveValue",
    "IPortableDeviceValues::SetBoolValue",
    "IPortableDeviceValues::SetBufferValue",
    "IPortableDeviceValues::SetErrorValue",
    "IPortableDeviceValues::SetFloatValue",
    "IPortableDeviceValues::SetGuidValue",
    "IPortableDeviceValues::SetIPortableDeviceKeyCollectionValue",
    "IPortableDeviceValues::SetIPortableDevicePropVariantCollectionValue",
    "IPortableDeviceValues::SetIPortableDeviceValuesCollectionValue",
    "IPortableDeviceValues::SetIPortableDeviceValuesValue",
    "IPortableDeviceValues::SetIUnknownValue",
    "IPortableDeviceValues::SetKeyValue",
    "IPortableDeviceValues::SetSignedIntegerValue",
    "IPortableDeviceValues::SetSignedLargeIntegerValue",
    "IPortableDeviceValues::SetStringValue",
    "IPortableDeviceValues::SetUnsignedIntegerValue",
    "IPortableDeviceValues::SetUnsignedLargeIntegerValue",
    "IPortableDeviceValues::SetValue",
    "IStream::Clone",
    "IStream::Commit",
    "IStream::CopyTo",
    "IStream::LockRegion",
    "IStream::Read",
    "IStream::Revert",
    "IStream::Seek",
    "IStream::SetSize",
    "IStream::Stat",
    "IStream::UnlockRegion",
    "IStream::Write",
};

// The empty check matters because std::all_of is true for an empty range, which would let
// "CoCreateInstance:" pass with nothing after its colon. Characters go through unsigned char since
// the <cctype> tests are undefined for negative values, which a plain char can hold for non-ASCII
// bytes. Those tests report a match as some nonzero number, hence the comparison with 0.
bool allOf(std::string_view text, int (*test)(int)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [test](unsigned char c) { return test(c) != 0; });
}

}  // namespace

// A view of the static table, not a copy, so callers may keep it. It holds the unqualified names
// only; the two qualified forms are open-ended and exist just as rules in isKnownCall().
std::span<const std::string_view> knownCalls() { return kCalls; }

// Looks at the last colon to tell a qualifier from the "::" of a method name. In
// "IPortableDevice::Open" the last colon is at index 16 and follows another at 15, so the whole
// text is looked up in the table. In "IPortableDevice::SendCommand:12" it is at index 28 and
// follows a "d", so the text splits into the method name and "12", which passes as digits. An
// empty call matches nothing.
bool isKnownCall(std::string_view call) {
    std::string_view base = call;
    std::string_view qualifier;
    // "CoCreateInstance:<class>" and "IPortableDevice::SendCommand:<command id>".
    const std::size_t colon = call.rfind(':');
    // The test colon > 0 must come before call[colon - 1], as a text like ":abc" has its colon at
    // 0 and the index would wrap round. Such a text falls through to the table and is not found
    // there.
    if (colon != std::string_view::npos && colon > 0 && call[colon - 1] != ':') {
        base = call.substr(0, colon);
        qualifier = call.substr(colon + 1);
        // Checks only that the qualifier is made of letters, not that such a class exists;
        // "CoCreateInstance:Foo1" fails on its digit. The lambda captures nothing, so it converts
        // to the function pointer allOf() takes.
        if (base == "CoCreateInstance") return allOf(qualifier, [](int c) { return std::isalpha(c); });
        // Digits only and with no upper limit: "007" passes, while "-1" and "0x10" do not.
        if (base == "IPortableDevice::SendCommand") return allOf(qualifier, [](int c) { return std::isdigit(c); });
        // A qualifier on any other call is refused even when the call itself is in the table, as
        // with "IStream::Read:5".
        return false;
    }
    // Without a qualifier, base is still the whole text.
    return std::find(std::begin(kCalls), std::end(kCalls), base) != std::end(kCalls);
}

}  // namespace sim::detail
