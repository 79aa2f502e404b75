#include "integration/sweep_calls.h"

#include <algorithm>
#include <iterator>

namespace sweep {
namespace {

constexpr HRESULT kPathNotUtf8 = HRESULT_FROM_WIN32(1113);

const char* const kAllCalls[] = {
    "CoInitializeEx",
    "CoCreateInstance",
    "CoCreateInstance:PortableDeviceValues",
    "CoCreateInstance:PortableDeviceKeyCollection",
    "CoCreateInstance:PortableDevicePropVariantCollection",
    "CoCreateInstance:PortableDeviceManager",
    "CoCreateInstance:PortableDeviceFTM",
    "CoCreateInstance:PortableDevice",
    "CoTaskMemAlloc",
    "CoTaskMemRealloc",
    "StringFromGUID2",
    "WideCharToMultiByte",
    "MultiByteToWideChar",
    "PropVariantCopy",
    "InitPropVariantFromString",
    "SetupDiGetClassDevsW",
    "SetupDiEnumDeviceInfo",
    "SetupDiGetDeviceInstanceIdW",
    "SetupDiDestroyDeviceInfoList",
    "CM_Get_DevNode_Status",
    "IPortableDeviceManager::GetDevices",
    "IPortableDeviceManager::RefreshDeviceList",
    "IPortableDeviceManager::GetDeviceFriendlyName",
    "IPortableDeviceManager::GetDeviceDescription",
    "IPortableDeviceManager::GetDeviceManufacturer",
    "IPortableDeviceManager::GetDeviceProperty",
    "IPortableDeviceManager::GetPrivateDevices",
    "IPortableDevice::Open",
    "IPortableDevice::Close",
    "IPortableDevice::Advise",
    "IPortableDevice::Unadvise",
    "IPortableDevice::Content",
    "IPortableDevice::Capabilities",
    "IPortableDevice::Cancel",
    "IPortableDevice::GetPnPDeviceID",
    "IPortableDevice::SendCommand",
    "IPortableDevice::SendCommand:12",
    "IPortableDevice::SendCommand:13",
    "IPortableDevice::SendCommand:14",
    "IPortableDevice::SendCommand:15",
    "IPortableDevice::SendCommand:16",
    "IPortableDevice::SendCommand:17",
    "IPortableDeviceContent::EnumObjects",
    "IPortableDeviceContent::Properties",
    "IPortableDeviceContent::Transfer",
    "IPortableDeviceContent::CreateObjectWithPropertiesOnly",
    "IPortableDeviceContent::CreateObjectWithPropertiesAndData",
    "IPortableDeviceContent::Delete",
    "IPortableDeviceContent::GetObjectIDsFromPersistentUniqueIDs",
    "IPortableDeviceContent::Cancel",
    "IPortableDeviceContent::Move",
    "IPortableDeviceContent::Copy",
    "IPortableDeviceProperties::GetSupportedProperties",
    "IPortableDeviceProperties::GetPropertyAttributes",
    "IPortableDeviceProperties::GetValues",
    "IPortableDeviceProperties::SetValues",
    "IPortableDeviceProperties::Delete",
    "IPortableDeviceProperties::Cancel",
    "IPortableDeviceResources::GetSupportedResources",
    "IPortableDeviceResources::GetResourceAttributes",
    "IPortableDeviceResources::GetStream",
    "IPortableDeviceResources::Delete",
    "IPortableDeviceResources::Cancel",
    "IPortableDeviceResources::CreateResource",
    "IStream::Read",
    "IStream::Write",
    "IStream::Seek",
    "IStream::SetSize",
    "IStream::CopyTo",
    "IStream::Commit",
    "IStream::Revert",
    "IStream::LockRegion",
    "IStream::UnlockRegion",
    "IStream::Stat",
    "IStream::Clone",
    "IPortableDeviceKeyCollection::GetCount",
    "IPortableDeviceKeyCollection::GetAt",
    "IPortableDeviceKeyCollection::Add",
    "IPortableDeviceKeyCollection::Clear",
    "IPortableDeviceKeyCollection::RemoveAt",
    "IPortableDevicePropVariantCollection::GetCount",
    "IPortableDevicePropVariantCollection::GetAt",
    "IPortableDevicePropVariantCollection::Add",
    "IPortableDevicePropVariantCollection::GetType",
    "IPortableDevicePropVariantCollection::ChangeType",
    "IPortableDevicePropVariantCollection::Clear",
    "IPortableDevicePropVariantCollection::RemoveAt",
    "IPortableDeviceValues::GetCount",
    "IPortableDeviceValues::GetAt",
    "IPortableDeviceValues::SetValue",
    "IPortableDeviceValues::GetValue",
    "IPortableDeviceValues::SetStringValue",
    "IPortableDeviceValues::GetStringValue",
    "IPortableDeviceValues::SetUnsignedIntegerValue",
    "IPortableDeviceValues::GetUnsignedIntegerValue",
    "IPortableDeviceValues::SetSignedIntegerValue",
    "IPortableDeviceValues::GetSignedIntegerValue",
    "IPortableDeviceValues::SetUnsignedLargeIntegerValue",
    "IPortableDeviceValues::GetUnsignedLargeIntegerValue",
    "IPortableDeviceValues::SetSignedLargeIntegerValue",
    "IPortableDeviceValues::GetSignedLargeIntegerValue",
    "IPortableDeviceValues::SetFloatValue",
    "IPortableDeviceValues::GetFloatValue",
    "IPortableDeviceValues::SetErrorValue",
    "IPortableDeviceValues::GetErrorValue",
    "IPortableDeviceValues::SetKeyValue",
    "IPortableDeviceValues::GetKeyValue",
    "IPortableDeviceValues::SetBoolValue",
    "IPortableDeviceValues::GetBoolValue",
    "IPortableDeviceValues::SetIUnknownValue",
    "IPortableDeviceValues::GetIUnknownValue",
    "IPortableDeviceValues::SetGuidValue",
    "IPortableDeviceValues::GetGuidValue",
    "IPortableDeviceValues::SetBufferValue",
    "IPortableDeviceValues::GetBufferValue",
    "IPortableDeviceValues::SetIPortableDeviceValuesValue",
    "IPortableDeviceValues::GetIPortableDeviceValuesValue",
    "IPortableDeviceValues::SetIPortableDevicePropVariantCollectionValue",
    "IPortableDeviceValues::GetIPortableDevicePropVariantCollectionValue",
    "IPortableDeviceValues::SetIPortableDeviceKeyCollectionValue",
    "IPortableDeviceValues::GetIPortableDeviceKeyCollectionValue",
    "IPortableDeviceValues::SetIPortableDeviceValuesCollectionValue",
    "IPortableDeviceValues::GetIPortableDeviceValuesCollectionValue",
    "IPortableDeviceValues::RemoveValue",
    "IPortableDeviceValues::CopyValuesFromPropertyStore",
    "IPortableDeviceValues::CopyValuesToPropertyStore",
    "IPortableDeviceValues::Clear",
};

const char* const kPlatformSideCalls[] = {"IPortableDeviceValues::GetValue", "CoTaskMemAlloc", "CoInitializeEx"};

Script times(int n, const Script& s) {
    Script out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

Call values(Expect e) { return {"CoCreateInstance", "CoCreateInstance:PortableDeviceValues", e}; }
Call collection(Expect e) { return {"CoCreateInstance", "CoCreateInstance:PortableDevicePropVariantCollection", e}; }
Call send(int commandId, Expect e) {
    return {"IPortableDevice::SendCommand", "IPortableDevice::SendCommand:" + std::to_string(commandId), e};
}

constexpr const char* kSetGuid = "IPortableDeviceValues::SetGuidValue";
constexpr const char* kSetU32 = "IPortableDeviceValues::SetUnsignedIntegerValue";
constexpr const char* kSetU64 = "IPortableDeviceValues::SetUnsignedLargeIntegerValue";
constexpr const char* kSetString = "IPortableDeviceValues::SetStringValue";
constexpr const char* kSetBuffer = "IPortableDeviceValues::SetBufferValue";
constexpr const char* kSetUnknown = "IPortableDeviceValues::SetIUnknownValue";
constexpr const char* kGetU32 = "IPortableDeviceValues::GetUnsignedIntegerValue";
constexpr const char* kGetU64 = "IPortableDeviceValues::GetUnsignedLargeIntegerValue";
constexpr const char* kGetString = "IPortableDeviceValues::GetStringValue";
constexpr const char* kGetBuffer = "IPortableDeviceValues::GetBufferValue";
constexpr const char* kGetError = "IPortableDeviceValues::GetErrorValue";
constexpr const char* kAddParam = "IPortableDevicePropVariantCollection::Add";
constexpr const char* kToWide = "MultiByteToWideChar";
constexpr const char* kToUtf8 = "WideCharToMultiByte";

// The driver's own status in a command's results: when it cannot be read, the command
// stands as SendCommand returned it.
Call commonHresult() { return call(kGetError, succeeds()); }

// Every expectation that is a failure becomes a failure with this HRESULT (a session setup
// that fails is reported as E_FAIL by the connect).
Script failingAs(Script s, HRESULT hr) {
    for (Call& c : s) {
        if (c.expect.result == Result::Fails) c.expect.hr = hr;
    }
    return s;
}

}  // namespace

std::span<const char* const> allCalls() { return kAllCalls; }

bool isPlatformSide(const std::string& name) {
    return std::find(std::begin(kPlatformSideCalls), std::end(kPlatformSideCalls), name) !=
           std::end(kPlatformSideCalls);
}

Script& operator+=(Script& a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Script operator+(Script a, const Script& b) { return a += b; }

Call call(const char* name, Expect e) { return {name, "", e}; }

std::optional<std::pair<Expect, std::size_t>> expectationOf(const Script& script, const std::string& name, int n) {
    int seen = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i].name != name && script[i].qualified != name) continue;
        if (++seen == n) return std::make_pair(script[i].expect, i);
    }
    return std::nullopt;
}

std::map<std::string, std::uint64_t> scriptCounts(const Script& script) {
    std::map<std::string, std::uint64_t> counts;
    for (const Call& c : script) {
        ++counts[c.name];
        if (!c.qualified.empty()) ++counts[c.qualified];
    }
    return counts;
}

Script failingWithMessage(Script s, const char* message) {
    for (Call& c : s) c.expect.message = message;
    return s;
}

// ---- The vendor operation executor ----

// ptpCommandNoData: every step is on the chain, the response code read included.
Script noData(int params) {
    Script s{values(fails()), collection(fails())};
    s += times(params, {call(kAddParam, fails())});
    s += {call(kSetGuid, fails()), call(kSetU32, fails()), call(kSetU32, fails()), call(kSetUnknown, fails()),
          send(12, fails()),       commonHresult(),        call(kGetU32, fails())};
    return s;
}

namespace {

// Command values made for a data-phase command: a failed creation is E_OUTOFMEMORY (or,
// for the end command, `notCreated`); the category and id sets are ignored, and a driver
// refuses a command without them.
Script commandValues(Expect notCreated) {
    return {values(notCreated), call(kSetGuid, failsAny()), call(kSetU32, failsAny())};
}

// The first command of a data phase, up to the transfer context (read once more when the
// first read fails: the driver's transaction is open by then).
Script firstCommand(int commandId, int params, const Script& extraSets) {
    Script s = commandValues(failsWith(E_OUTOFMEMORY));
    s += {collection(fails())};
    s += times(params, {call(kAddParam, fails())});
    s += {call(kSetU32, fails()), call(kSetUnknown, fails())};
    s += extraSets;
    s += {send(commandId, fails()), commonHresult(), call(kGetString, succeeds())};
    return s;
}

// The end command, sent on every path once the transaction is open: an end that never
// reaches the driver (its values not created, the context not set, SendCommand failed) is
// sent once more; the response code read is on the chain.
Script endCommand() {
    Script s{values(succeeds()), call(kSetGuid, succeeds()), call(kSetU32, succeeds()), call(kSetString, succeeds()),
             send(17, succeeds())};
    s += {commonHresult(), call(kGetU32, fails())};
    return s;
}

}  // namespace

// ptpCommandReadData with `chunks` READ_DATA commands. emptyData: the total size could not
// be read, so no chunk is asked for and the data phase is empty. A failed optimal-size read
// leaves the default chunk size, which serves as well; an unreadable byte count leaves the
// length of the buffer, which is right for a driver that returns only what it read.
Script readData(int params, int chunks, Expect emptyData) {
    Script s = firstCommand(13, params, {});
    s += {call(kGetU64, emptyData), call(kGetU32, succeeds())};
    Script chunk = commandValues(failsWith(E_OUTOFMEMORY));
    chunk += {call(kSetString, either()), call(kSetU32, either()), call(kSetBuffer, either()),
              send(15, fails()),          commonHresult(),         call(kGetBuffer, fails()),
              call(kGetU32, succeeds())};
    s += times(chunks, chunk);
    s += endCommand();
    return s;
}

// ptpCommandWriteData of one chunk; a missing written count counts as the whole chunk.
Script writeData(int params) {
    Script s = firstCommand(14, params, {call(kSetU64, fails())});
    s += {call(kGetU32, succeeds())};
    s += commandValues(failsWith(E_OUTOFMEMORY));
    s += {call(kSetString, either()), call(kSetU32, either()), call(kSetBuffer, either()),
          send(16, fails()),          commonHresult(),         call(kGetU32, succeeds())};
    s += endCommand();
    return s;
}

// ---- Sessions ----

// openSession up to the vendor setup: the id converted (a failure is E_INVALIDARG), the
// client information (ignored: the driver gets null or fewer values), the device created
// and opened.
Script openDevice() {
    return {call(kToWide, failsWith(E_INVALIDARG)),
            call(kToWide, failsWith(E_INVALIDARG)),
            values(succeeds()),
            call(kSetString, succeeds()),
            call(kSetU32, succeeds()),
            call(kSetU32, succeeds()),
            call(kSetU32, succeeds()),
            call(kSetU32, succeeds()),
            {"CoCreateInstance", "CoCreateInstance:PortableDeviceFTM", fails()},
            call("IPortableDevice::Open", fails())};
}
Script advise() { return {call("IPortableDevice::Advise", fails())}; }

Script canonSetup() { return failingAs(noData(1) + noData(1), E_FAIL); }

Script canonTearDown() {
    Script s = noData(1) + noData(1);
    for (Call& c : s) c.expect = succeeds();
    return s;
}

// Every step of the handshake reads its data phase, which it may find empty. The handshake
// shares one response code over its steps, so a step without its end command keeps the OK
// of the one before. Then priority is taken, whatever comes of it.
Script sonySetup() {
    Script priority = writeData(1);
    for (Call& c : priority) c.expect = succeeds();
    return failingAs(readData(3, 1, succeeds()) + readData(3, 1, succeeds()) + readData(1, 1, succeeds()) +
                         readData(3, 1, succeeds()),
                     E_FAIL) +
           priority;
}

// The event sink, on the platform's event thread, for the object-added event of a capture:
// whatever fails there touches only that event's line, never the command's.
Script objectAddedEvent() {
    return {call("IPortableDeviceValues::GetGuidValue", succeeds()), call(kGetString, succeeds()),
            call(kToUtf8, succeeds()), call(kToUtf8, succeeds())};
}

// ---- Objects ----

Script describeObject() {
    return {call(kToWide, failsAny()),
            call(kToWide, failsAny()),  // the empty id: the driver refuses it
            call("IPortableDevice::Content", fails()),
            call("IPortableDeviceContent::Properties", fails()),
            {"CoCreateInstance", "CoCreateInstance:PortableDeviceKeyCollection", fails()},
            call("IPortableDeviceKeyCollection::Add", fails()),
            call("IPortableDeviceKeyCollection::Add", fails()),
            call("IPortableDeviceKeyCollection::Add", fails()),
            call("IPortableDeviceProperties::GetValues", fails()),
            // The original file name unreadable: the name serves.
            call(kGetString, succeeds()),
            call(kToUtf8, succeeds()),
            call(kToUtf8, succeeds()),
            // The size unreadable: reported as 0.
            call(kGetU64, succeeds())};
}

Script downloadWpd() {
    // The path first, for the staged file made before the camera is asked: a path that
    // cannot be converted reports 0x80070459 and creates no file. Then the object id.
    return {call(kToWide, failsWith(kPathNotUtf8)),
            call(kToWide, failsWith(kPathNotUtf8)),
            call(kToWide, failsAny()),
            call(kToWide, failsAny()),
            call("IPortableDevice::Content", fails()),
            call("IPortableDeviceContent::Transfer", fails()),
            call("IPortableDeviceResources::GetStream", fails()),
            call("IStream::Read", fails()),
            call("IStream::Read", fails())};
}

// The destination path converted, then GetObject of a small object into a staged file. A
// path that cannot be converted fails the first write: the data phase ends there.
Script downloadPtp() {
    Script s =
        failingWithMessage({call(kToWide, failsAny()), call(kToWide, failsAny())}, "Could not write destination file");
    s += readData(1, 1, failsWith(S_OK));
    return s;
}

Script deleteWpd() {
    return {call(kToWide, either()),
            call(kToWide, either()),  // the driver decides on the empty id
            call("IPortableDevice::Content", fails()),
            collection(fails()),
            call("InitPropVariantFromString", fails()),
            call(kAddParam, fails()),
            call("IPortableDeviceContent::Delete", fails())};
}

}  // namespace sweep
