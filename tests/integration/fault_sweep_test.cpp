// Every platform call of every camera operation failed in turn, one occurrence at a time.
// For each failure the host must get the lines the catalogue gives for it (exactly one final
// line, of the failure form, or of the success form where the failing call's result is
// ignored by design), every line one JSON object; the bridge must go on serving; nothing
// may leak; and no partial file may stay where the behaviour says none does.
//
// Each operation's table is the list of platform calls it makes, in order, with what the
// host sees when that call fails. The clean run of the operation must make exactly the calls
// of its table, so a table that drifts from the code fails loudly instead of sweeping less.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sim/world.h>

#include "integration/bridge_harness.h"
#include "support/line_capture.h"
#include "support/sim_fixture.h"

namespace {

using namespace testing_support;
using nlohmann::json;

// A failure no platform call returns by itself: where it shows up, it came from the
// injection.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x80DE0001u);
constexpr HRESULT kPathNotUtf8 = HRESULT_FROM_WIN32(1113);

// Every call name the simulated platform can fail: the SIM_FAULT and checkFault names of
// sim/src, and the qualified CoCreateInstance:<class> and SendCommand:<command id> names.
const char* const kAllCalls[] = {
    "CoInitializeEx", "CoCreateInstance", "CoCreateInstance:PortableDeviceValues",
    "CoCreateInstance:PortableDeviceKeyCollection", "CoCreateInstance:PortableDevicePropVariantCollection",
    "CoCreateInstance:PortableDeviceManager", "CoCreateInstance:PortableDeviceFTM", "CoCreateInstance:PortableDevice",
    "CoTaskMemAlloc", "CoTaskMemRealloc", "StringFromGUID2", "WideCharToMultiByte", "MultiByteToWideChar",
    "PropVariantCopy", "InitPropVariantFromString",
    "SetupDiGetClassDevsW", "SetupDiEnumDeviceInfo", "SetupDiGetDeviceInstanceIdW", "SetupDiDestroyDeviceInfoList",
    "CM_Get_DevNode_Status",
    "IPortableDeviceManager::GetDevices", "IPortableDeviceManager::RefreshDeviceList",
    "IPortableDeviceManager::GetDeviceFriendlyName", "IPortableDeviceManager::GetDeviceDescription",
    "IPortableDeviceManager::GetDeviceManufacturer", "IPortableDeviceManager::GetDeviceProperty",
    "IPortableDeviceManager::GetPrivateDevices",
    "IPortableDevice::Open", "IPortableDevice::Close", "IPortableDevice::Advise", "IPortableDevice::Unadvise",
    "IPortableDevice::Content", "IPortableDevice::Capabilities", "IPortableDevice::Cancel",
    "IPortableDevice::GetPnPDeviceID", "IPortableDevice::SendCommand", "IPortableDevice::SendCommand:12",
    "IPortableDevice::SendCommand:13", "IPortableDevice::SendCommand:14", "IPortableDevice::SendCommand:15",
    "IPortableDevice::SendCommand:16", "IPortableDevice::SendCommand:17",
    "IPortableDeviceContent::EnumObjects", "IPortableDeviceContent::Properties", "IPortableDeviceContent::Transfer",
    "IPortableDeviceContent::CreateObjectWithPropertiesOnly", "IPortableDeviceContent::CreateObjectWithPropertiesAndData",
    "IPortableDeviceContent::Delete", "IPortableDeviceContent::GetObjectIDsFromPersistentUniqueIDs",
    "IPortableDeviceContent::Cancel", "IPortableDeviceContent::Move", "IPortableDeviceContent::Copy",
    "IPortableDeviceProperties::GetSupportedProperties", "IPortableDeviceProperties::GetPropertyAttributes",
    "IPortableDeviceProperties::GetValues", "IPortableDeviceProperties::SetValues", "IPortableDeviceProperties::Delete",
    "IPortableDeviceProperties::Cancel",
    "IPortableDeviceResources::GetSupportedResources", "IPortableDeviceResources::GetResourceAttributes",
    "IPortableDeviceResources::GetStream", "IPortableDeviceResources::Delete", "IPortableDeviceResources::Cancel",
    "IPortableDeviceResources::CreateResource",
    "IStream::Read", "IStream::Write", "IStream::Seek", "IStream::SetSize", "IStream::CopyTo", "IStream::Commit",
    "IStream::Revert", "IStream::LockRegion", "IStream::UnlockRegion", "IStream::Stat", "IStream::Clone",
    "IPortableDeviceKeyCollection::GetCount", "IPortableDeviceKeyCollection::GetAt", "IPortableDeviceKeyCollection::Add",
    "IPortableDeviceKeyCollection::Clear", "IPortableDeviceKeyCollection::RemoveAt",
    "IPortableDevicePropVariantCollection::GetCount", "IPortableDevicePropVariantCollection::GetAt",
    "IPortableDevicePropVariantCollection::Add", "IPortableDevicePropVariantCollection::GetType",
    "IPortableDevicePropVariantCollection::ChangeType", "IPortableDevicePropVariantCollection::Clear",
    "IPortableDevicePropVariantCollection::RemoveAt",
    "IPortableDeviceValues::GetCount", "IPortableDeviceValues::GetAt", "IPortableDeviceValues::SetValue",
    "IPortableDeviceValues::GetValue", "IPortableDeviceValues::SetStringValue", "IPortableDeviceValues::GetStringValue",
    "IPortableDeviceValues::SetUnsignedIntegerValue", "IPortableDeviceValues::GetUnsignedIntegerValue",
    "IPortableDeviceValues::SetSignedIntegerValue", "IPortableDeviceValues::GetSignedIntegerValue",
    "IPortableDeviceValues::SetUnsignedLargeIntegerValue", "IPortableDeviceValues::GetUnsignedLargeIntegerValue",
    "IPortableDeviceValues::SetSignedLargeIntegerValue", "IPortableDeviceValues::GetSignedLargeIntegerValue",
    "IPortableDeviceValues::SetFloatValue", "IPortableDeviceValues::GetFloatValue",
    "IPortableDeviceValues::SetErrorValue", "IPortableDeviceValues::GetErrorValue",
    "IPortableDeviceValues::SetKeyValue", "IPortableDeviceValues::GetKeyValue", "IPortableDeviceValues::SetBoolValue",
    "IPortableDeviceValues::GetBoolValue", "IPortableDeviceValues::SetIUnknownValue",
    "IPortableDeviceValues::GetIUnknownValue", "IPortableDeviceValues::SetGuidValue",
    "IPortableDeviceValues::GetGuidValue", "IPortableDeviceValues::SetBufferValue",
    "IPortableDeviceValues::GetBufferValue", "IPortableDeviceValues::SetIPortableDeviceValuesValue",
    "IPortableDeviceValues::GetIPortableDeviceValuesValue",
    "IPortableDeviceValues::SetIPortableDevicePropVariantCollectionValue",
    "IPortableDeviceValues::GetIPortableDevicePropVariantCollectionValue",
    "IPortableDeviceValues::SetIPortableDeviceKeyCollectionValue",
    "IPortableDeviceValues::GetIPortableDeviceKeyCollectionValue",
    "IPortableDeviceValues::SetIPortableDeviceValuesCollectionValue",
    "IPortableDeviceValues::GetIPortableDeviceValuesCollectionValue", "IPortableDeviceValues::RemoveValue",
    "IPortableDeviceValues::CopyValuesFromPropertyStore", "IPortableDeviceValues::CopyValuesToPropertyStore",
    "IPortableDeviceValues::Clear",
};

// Calls that the simulated platform also counts when it makes them itself: a device reads
// the command and client values the program hands it through IPortableDeviceValues::GetValue
// (copying strings and buffers with CoTaskMemAlloc), besides the program's own allocations
// (returned strings and buffers, the Advise cookie, InitPropVariantFromString); and the
// platform's event thread initialises COM when the process delivers its first event. Their
// occurrences cannot be placed in a table of the program's calls, so they are swept with the
// weaker expectation: one final line of either form, and everything else as for any call.
const char* const kPlatformSideCalls[] = {"IPortableDeviceValues::GetValue", "CoTaskMemAlloc", "CoInitializeEx"};

bool isPlatformSide(const std::string& name) {
    return std::find(std::begin(kPlatformSideCalls), std::end(kPlatformSideCalls), name) != std::end(kPlatformSideCalls);
}

// ---------------------------------------------------------------------------------------
// What the host sees when one call fails.

enum class Result { Succeeds, Fails, Either };

struct Expect {
    Result result = Result::Fails;
    std::optional<HRESULT> hr;       // the failure line's hresult; nothing: any
    const char* message = nullptr;   // a failure message other than the operation's own
};

Expect succeeds() { return {Result::Succeeds, std::nullopt, nullptr}; }
// The failing call's HRESULT is what the failure line reports.
Expect fails() { return {Result::Fails, kInjected, nullptr}; }
Expect failsWith(HRESULT hr) { return {Result::Fails, hr, nullptr}; }
// The call's result is ignored, but the device then refuses what follows.
Expect failsAny() { return {Result::Fails, std::nullopt, nullptr}; }
// The call's result is ignored; what follows rests on the driver's answer.
Expect either() { return {Result::Either, std::nullopt, nullptr}; }

// One platform call, under its name and (for CoCreateInstance and SendCommand) the
// qualified name it also counts under.
struct Call {
    std::string name;
    std::string qualified;
    Expect expect;
};
using Script = std::vector<Call>;

Script& operator+=(Script& a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Script operator+(Script a, const Script& b) { return a += b; }
Script times(int n, const Script& s) {
    Script out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

Call call(const char* name, Expect e) { return {name, "", e}; }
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
constexpr const char* kAddParam = "IPortableDevicePropVariantCollection::Add";
constexpr const char* kToWide = "MultiByteToWideChar";
constexpr const char* kToUtf8 = "WideCharToMultiByte";

// Every expectation that is a failure becomes a failure with this HRESULT (a session setup
// that fails is reported as E_FAIL by the connect).
Script failingAs(Script s, HRESULT hr) {
    for (Call& c : s) {
        if (c.expect.result == Result::Fails) c.expect.hr = hr;
    }
    return s;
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
          send(12, fails()), call(kGetU32, fails())};
    return s;
}

// Command values made for a data-phase command: a failed creation is E_OUTOFMEMORY (or,
// for the end command, `notCreated`); the category and id sets are ignored, and a driver
// refuses a command without them.
Script commandValues(Expect notCreated) {
    return {values(notCreated), call(kSetGuid, failsAny()), call(kSetU32, failsAny())};
}

// The first command of a data phase, up to the transfer context.
Script firstCommand(int commandId, int params, const Script& extraSets) {
    Script s = commandValues(failsWith(E_OUTOFMEMORY));
    s += {collection(fails())};
    s += times(params, {call(kAddParam, fails())});
    s += {call(kSetU32, fails()), call(kSetUnknown, fails())};
    s += extraSets;
    s += {send(commandId, fails()), call(kGetString, fails())};
    return s;
}

// The end command: its values' sets are ignored; its send and the response code read are
// on the chain. When its values cannot be created the end is skipped and the status of
// the loop (S_OK) comes back with the response code untouched.
Script endCommand(Expect notCreated) {
    Script s = commandValues(notCreated);
    s += {call(kSetString, either()), send(17, fails()), call(kGetU32, fails())};
    return s;
}

// ptpCommandReadData with `chunks` READ_DATA commands. emptyData: the total size could not
// be read, so no chunk is asked for and the data phase is empty. A failed optimal-size read
// leaves the default chunk size, which serves as well.
Script readData(int params, int chunks, Expect emptyData, Expect endNotCreated) {
    Script s = firstCommand(13, params, {});
    s += {call(kGetU64, emptyData), call(kGetU32, succeeds())};
    Script chunk = commandValues(failsWith(E_OUTOFMEMORY));
    chunk += {call(kSetString, either()), call(kSetU32, either()), call(kSetBuffer, either()), send(15, fails()),
              call(kGetBuffer, fails())};
    s += times(chunks, chunk);
    s += endCommand(endNotCreated);
    return s;
}

// ptpCommandWriteData of one chunk; a missing written count counts as the whole chunk.
Script writeData(int params, Expect endNotCreated) {
    Script s = firstCommand(14, params, {call(kSetU64, fails())});
    s += {call(kGetU32, succeeds())};
    s += commandValues(failsWith(E_OUTOFMEMORY));
    s += {call(kSetString, either()), call(kSetU32, either()), call(kSetBuffer, either()), send(16, fails()),
          call(kGetU32, succeeds())};
    s += endCommand(endNotCreated);
    return s;
}

// ---- Sessions ----

// openSession up to the vendor setup: the id converted (a failure is E_INVALIDARG), the
// client information (ignored: the driver gets null or fewer values), the device created
// and opened.
Script openDevice() {
    return {call(kToWide, failsWith(E_INVALIDARG)), call(kToWide, failsWith(E_INVALIDARG)), values(succeeds()),
            call(kSetString, succeeds()), call(kSetU32, succeeds()), call(kSetU32, succeeds()),
            call(kSetU32, succeeds()), call(kSetU32, succeeds()),
            {"CoCreateInstance", "CoCreateInstance:PortableDeviceFTM", fails()}, call("IPortableDevice::Open", fails())};
}
Script advise() { return {call("IPortableDevice::Advise", fails())}; }

Script canonSetup() { return failingAs(noData(1) + noData(1), E_FAIL); }

// The handshake shares one response code over its steps, so step 3 without its end
// command keeps step 2's OK.
Script sonySetup() {
    return failingAs(noData(3) + noData(3) + readData(1, 1, succeeds(), succeeds()) + noData(3), E_FAIL);
}

// The event sink, on the platform's event thread, for the object-added event of a capture:
// whatever fails there touches only that event's line, never the command's.
Script objectAddedEvent() {
    return {call("IPortableDeviceValues::GetGuidValue", succeeds()), call(kGetString, succeeds()),
            call(kToUtf8, succeeds()), call(kToUtf8, succeeds())};
}

// ---- Objects ----

Script describeObject() {
    return {call(kToWide, failsAny()), call(kToWide, failsAny()),  // the empty id: the driver refuses it
            call("IPortableDevice::Content", fails()), call("IPortableDeviceContent::Properties", fails()),
            {"CoCreateInstance", "CoCreateInstance:PortableDeviceKeyCollection", fails()},
            call("IPortableDeviceKeyCollection::Add", fails()), call("IPortableDeviceKeyCollection::Add", fails()),
            call("IPortableDeviceKeyCollection::Add", fails()), call("IPortableDeviceProperties::GetValues", fails()),
            // The original file name unreadable: the name serves.
            call(kGetString, succeeds()), call(kToUtf8, succeeds()), call(kToUtf8, succeeds()),
            // The size unreadable: reported as 0.
            call(kGetU64, succeeds())};
}

Script downloadWpd() {
    return {call(kToWide, failsAny()), call(kToWide, failsAny()),
            call("IPortableDevice::Content", fails()), call("IPortableDeviceContent::Transfer", fails()),
            call("IPortableDeviceResources::GetStream", fails()),
            // The path, converted once for the open and the removal: a path that cannot be
            // converted reports 0x80070459 and creates no file.
            call(kToWide, failsWith(kPathNotUtf8)), call(kToWide, failsWith(kPathNotUtf8)),
            call("IStream::Read", fails()), call("IStream::Read", fails())};
}

// GetObject of a small object, then the destination opened.
Script downloadPtp() {
    Script s = readData(1, 1, failsWith(S_OK), failsWith(S_OK));
    s += failingWithMessage({call(kToWide, failsAny()), call(kToWide, failsAny())}, "Could not write destination file");
    return s;
}

Script deleteWpd() {
    return {call(kToWide, either()), call(kToWide, either()),  // the driver decides on the empty id
            call("IPortableDevice::Content", fails()),
            collection(fails()), call("InitPropVariantFromString", fails()), call(kAddParam, fails()),
            call("IPortableDeviceContent::Delete", fails())};
}

// ---------------------------------------------------------------------------------------
// The operations.

struct Form {
    std::string event;
    std::string field;   // the member that tells this form apart, or empty
    std::string value;   // its value, or a prefix of it when prefix is set
    bool prefix = false;
    bool matches(const json& line) const {
        if (!line.is_object() || line.value("event", "") != event) return false;
        if (field.empty()) return true;
        const std::string v = line.value(field, "");
        return prefix ? v.rfind(value, 0) == 0 : v == value;
    }
};

std::string hex32(HRESULT hr) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(hr));
    return text;
}

enum Camera { kCanon, kSony, kNikon };

struct Sweep;

struct Operation {
    std::string name;
    Camera camera;
    Script script;
    Form success;           // the final line of a success (for polls: the data line, if any)
    Form failure;           // the final line of a failure; its message is checked apart
    std::string failureMessage;
    std::vector<std::string> otherEvents;  // further lines the operation may write
    std::function<void(Sweep&)> prepare{};  // brings the camera to where the operation can run
    std::function<void(Sweep&)> run{};
    // The operation repeats the same calls `steps` times with pauses in between, which makes
    // it slow: past its first step only the qualified SendCommand occurrences are swept.
    int steps = 1;
    // Retried with another operation of the camera when the operation itself is slow.
    std::function<void(Sweep&)> retry{};
};

void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

constexpr std::uint32_t kHandle = 0x500;
const char* const kHandleText = "0x500";
const char* const kObjectId = "sweep1";

// One sweep point's world and bridge.
struct Sweep {
    std::vector<std::wstring> ids;  // Canon, Sony, Nikon
    std::filesystem::path dir;
    std::vector<std::uint8_t> picture = sim::makeJpeg(7);
    std::vector<std::uint8_t> previous{'p', 'r', 'e', 'v'};
    std::unique_ptr<InProcessBridge> bridge;

    const std::wstring& id(Camera c) const { return ids[static_cast<std::size_t>(c)]; }
    std::filesystem::path wpdPath() const { return dir / "wpd" / "nikon.jpg"; }
    std::filesystem::path ptpPath() const { return dir / "ptp.jpg"; }

    void addPictures() {
        for (Camera c : {kCanon, kNikon}) {
            if (sim::world().findObject(id(c), kHandle)) continue;
            sim::SimObject object;
            object.handle = kHandle;
            object.objectId = sim::widen(kObjectId);
            object.name = object.originalFileName = L"SWEEP.JPG";
            object.data = sim::bytesData(picture);
            sim::world().addObject(id(c), std::move(object));
        }
    }

    void connect(Camera c) {
        if (!bridge->connected(id(c))) bridge->send(command("connect", id(c)));
        ASSERT_TRUE(bridge->connected(id(c)));
    }
    void send(Camera c, const char* name, std::map<std::string, std::string> fields = {}) {
        json line = command(name, id(c));
        for (auto& [key, value] : fields) line[key] = value;
        bridge->send(line);
    }
};

std::vector<Operation> operations() {
    const Form connected{"session_opened", "", ""};
    const Form connectFailed{"error", "message", "WPD session or event subscription failed"};
    auto connectOp = [&](std::string name, Camera c, Script setup) {
        Operation op{name, c, openDevice() + setup + advise(), connected, connectFailed,
                     "WPD session or event subscription failed", {"message"}};
        op.prepare = [c](Sweep& s) {
            if (s.bridge->connected(s.id(c))) s.send(c, "disconnect");
        };
        op.run = [c](Sweep& s) { s.send(c, "connect"); };
        return op;
    };
    auto connectFirst = [](Camera c) { return [c](Sweep& s) { s.connect(c); }; };

    std::vector<Operation> ops;
    ops.push_back(connectOp("ConnectCanon", kCanon, canonSetup()));
    ops.push_back(connectOp("ConnectSony", kSony, sonySetup()));
    ops.push_back(connectOp("ConnectNikon", kNikon, {}));
    {
        // Closing ignores the results of Unadvise and Close: it always ends closed.
        Operation op{"DisconnectCanon", kCanon,
                     {call("IPortableDevice::Unadvise", succeeds()), call("IPortableDevice::Close", succeeds())},
                     {"session_closed", "", ""}, {"no failure line exists", "", ""}, "", {}};
        op.prepare = connectFirst(kCanon);
        op.run = [](Sweep& s) {
            s.send(kCanon, "disconnect");
            EXPECT_FALSE(s.bridge->connected(s.id(kCanon)));
        };
        ops.push_back(op);
    }

    {
        Operation op{"TriggerCanon", kCanon, noData(2) + noData(1),
                     {"message", "text", "Canon remote shutter released"},
                     {"error", "message", "Canon remote shutter failed"}, "Canon remote shutter failed", {}};
        op.prepare = connectFirst(kCanon);
        op.run = [](Sweep& s) { s.send(kCanon, "trigger"); };
        ops.push_back(op);
    }
    {
        Operation op{"TriggerNikon", kNikon, noData(2) + objectAddedEvent(),
                     {"message", "text", "Standard PTP shutter released"},
                     {"error", "message", "Standard PTP shutter failed"}, "Standard PTP shutter failed", {}};
        op.prepare = connectFirst(kNikon);
        op.run = [](Sweep& s) { s.send(kNikon, "trigger"); };
        ops.push_back(op);
    }
    {
        Script steps;
        for (const char* label : {"Sony shutter failed at AutoFocus down", "Sony shutter failed at Capture down",
                                  "Sony shutter failed at Capture up", "Sony shutter failed at AutoFocus up"}) {
            steps += failingWithMessage(writeData(1, failsWith(S_OK)), label);
        }
        Operation op{"TriggerSony", kSony, steps,
                     {"message", "text", "Sony remote shutter released"},
                     {"error", "message", "Sony shutter failed at ", true}, "", {}};
        op.prepare = connectFirst(kSony);
        op.run = [](Sweep& s) { s.send(kSony, "trigger"); };
        op.steps = 4;
        op.retry = [](Sweep& s) {
            s.send(kSony, "describe", {{"item_id", sim::narrow(sim::world().objects(s.id(kSony)).back().objectId)}});
        };
        ops.push_back(op);
    }
    {
        // A shot leaves an ObjectAddedEx record waiting, so the poll has data to read.
        Operation op{"PollCanon", kCanon, readData(0, 1, succeeds(), failsWith(S_OK)),
                     {"canon_event_data", "", ""},
                     {"error", "message", "Camera event polling failed"}, "Camera event polling failed",
                     {"session_closed"}};
        op.prepare = [](Sweep& s) {
            s.connect(kCanon);
            s.send(kCanon, "trigger");
        };
        op.run = [](Sweep& s) { s.bridge->poll(s.id(kCanon)); };
        ops.push_back(op);
    }
    {
        Operation op{"PollSony", kSony, readData(0, 1, succeeds(), failsWith(S_OK)),
                     {"sony_prop_data", "", ""},
                     {"error", "message", "Camera event polling failed"}, "Camera event polling failed",
                     {"session_closed"}};
        op.prepare = connectFirst(kSony);
        op.run = [](Sweep& s) { s.bridge->poll(s.id(kSony)); };
        ops.push_back(op);
    }
    {
        Operation op{"Describe", kNikon, describeObject(), {"object_info", "", ""},
                     {"download_failed", "", ""}, "Could not read WPD object metadata", {}};
        op.prepare = connectFirst(kNikon);
        op.run = [](Sweep& s) { s.send(kNikon, "describe", {{"item_id", kObjectId}}); };
        ops.push_back(op);
    }
    {
        Operation op{"SonyDescribe", kSony, readData(1, 1, failsWith(S_OK), failsWith(S_OK)),
                     {"sony_object_info", "", ""}, {"download_failed", "", ""}, "Sony GetObjectInfo failed", {}};
        op.prepare = [](Sweep& s) {
            s.connect(kSony);
            takeSonyShot(s.bridge->record(s.id(kSony))->device.get());
        };
        op.run = [](Sweep& s) { s.send(kSony, "sony_describe"); };
        ops.push_back(op);
    }
    {
        Operation op{"DownloadWpdNikon", kNikon, downloadWpd(), {"download_finished", "", ""},
                     {"download_failed", "", ""}, "WPD object download failed", {"download_progress"}};
        op.prepare = [](Sweep& s) {
            s.connect(kNikon);
            std::filesystem::remove_all(s.dir / "wpd");
        };
        op.run = [](Sweep& s) {
            s.send(kNikon, "download", {{"item_id", kObjectId}, {"path", s.wpdPath().string()}});
        };
        ops.push_back(op);
    }
    {
        Operation op{"DownloadPtpCanon", kCanon, downloadPtp(), {"download_finished", "", ""},
                     {"download_failed", "", ""}, "Canon GetObject failed", {"download_progress"}};
        op.prepare = [](Sweep& s) {
            s.connect(kCanon);
            writeFile(s.ptpPath(), s.previous);
        };
        op.run = [](Sweep& s) {
            s.send(kCanon, "download", {{"item_id", kHandleText}, {"path", s.ptpPath().string()}});
        };
        ops.push_back(op);
    }
    {
        Operation op{"DownloadPtpSony", kSony, downloadPtp(), {"download_finished", "", ""},
                     {"download_failed", "", ""}, "Canon GetObject failed", {"download_progress"}};
        op.prepare = [](Sweep& s) {
            s.connect(kSony);
            takeSonyShot(s.bridge->record(s.id(kSony))->device.get());
            writeFile(s.ptpPath(), s.previous);
        };
        op.run = [](Sweep& s) {
            s.send(kSony, "download", {{"item_id", "0xFFFFC001"}, {"path", s.ptpPath().string()}});
        };
        ops.push_back(op);
    }
    {
        Operation op{"DeleteCanon", kCanon, noData(2), {"delete_finished", "", ""}, {"delete_failed", "", ""},
                     "Canon DeleteObject failed", {}};
        op.prepare = [](Sweep& s) {
            s.connect(kCanon);
            s.addPictures();
        };
        op.run = [](Sweep& s) { s.send(kCanon, "delete", {{"item_id", kHandleText}}); };
        ops.push_back(op);
    }
    {
        Operation op{"DeleteWpdNikon", kNikon, deleteWpd(), {"delete_finished", "", ""}, {"delete_failed", "", ""},
                     "WPD Delete failed", {}};
        op.prepare = [](Sweep& s) {
            s.connect(kNikon);
            s.addPictures();
        };
        op.run = [](Sweep& s) { s.send(kNikon, "delete", {{"item_id", kObjectId}}); };
        ops.push_back(op);
    }
    return ops;
}

// ---------------------------------------------------------------------------------------

std::map<std::string, std::uint64_t> callCounts() {
    std::map<std::string, std::uint64_t> counts;
    for (const char* name : kAllCalls) counts[name] = sim::world().callCount(name);
    return counts;
}

// The expectation for the n-th (1-based) call under `name`, and its position in the script.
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

class FaultSweep : public SimTest, public ::testing::WithParamInterface<Operation> {
protected:
    void SetUp() override {
        SimTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() /
               ("brindle-sweep-" + std::to_string(::getpid()) + "-" + GetParam().name);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        SimTest::TearDown();
    }

    // A fresh default world, with the sweep's pictures, and a bridge that has seen it.
    Sweep freshWorld() {
        sim::world().installDefault();
        Sweep s;
        s.ids = sim::world().deviceIds();
        s.dir = dir_;
        s.addPictures();
        return s;
    }

    void startBridge(Sweep& s) {
        s.bridge = std::make_unique<InProcessBridge>();
        s.bridge->refresh();
    }

    // The final lines of the operation among `lines`, checked against `expect`; returns
    // whether the operation failed.
    bool checkLines(const Operation& op, const std::vector<json>& lines, const Expect& expect) {
        std::vector<json> finals;
        for (const json& line : lines) {
            const std::string event = line.value("event", "");
            const bool known = op.success.matches(line) || op.failure.matches(line) || event == "object_added" ||
                               event == "wpd_event" ||
                               std::find(op.otherEvents.begin(), op.otherEvents.end(), event) != op.otherEvents.end();
            EXPECT_TRUE(known) << "unexpected line: " << line.dump();
            if (op.success.matches(line) || op.failure.matches(line)) finals.push_back(line);
        }
        const bool isPoll = op.name.rfind("Poll", 0) == 0;
        // A poll that succeeds with no data writes nothing.
        if (isPoll && finals.empty()) {
            EXPECT_NE(expect.result, Result::Fails) << "no failure line";
            return false;
        }
        EXPECT_EQ(finals.size(), 1u) << "final lines: " << json(finals).dump();
        if (finals.empty()) return false;
        const json& last = finals.back();
        const bool failed = op.failure.matches(last);
        if (expect.result == Result::Succeeds) {
            EXPECT_FALSE(failed) << last.dump();
        }
        if (expect.result == Result::Fails) {
            EXPECT_TRUE(failed) << last.dump();
        }
        if (failed && expect.result == Result::Fails) {
            const std::string message = expect.message ? expect.message : op.failureMessage;
            if (!message.empty()) {
                EXPECT_EQ(last.value("message", ""), message);
            }
            if (expect.hr) {
                EXPECT_EQ(last.value("hresult", ""), hex32(*expect.hr)) << last.dump();
            }
        }
        if (failed && isPoll) {
            EXPECT_EQ(last.value("recoverable", false), true);
            EXPECT_EQ(lines.back().value("event", ""), "session_closed") << "the failed poll closes the session";
        }
        if (failed && op.name.rfind("Connect", 0) == 0) {
            // A setup that failed says so in its last message line, at level error.
            std::size_t errors = 0;
            for (const json& line : lines) errors += line.value("level", "") == "error" ? 1 : 0;
            EXPECT_EQ(errors, last.value("hresult", "") == hex32(E_FAIL) ? 1u : 0u);
        }
        return failed;
    }

    void checkFiles(const Operation& op, Sweep& s, bool failed) {
        if (op.name == "DownloadWpdNikon") {
            const auto content = readFile(s.wpdPath());
            if (failed) {
                EXPECT_FALSE(std::filesystem::exists(s.wpdPath())) << "a failed WPD download leaves a file";
            } else {
                EXPECT_EQ(content, s.picture);
            }
        }
        if (op.name.rfind("DownloadPtp", 0) == 0) {
            const auto content = readFile(s.ptpPath());
            ASSERT_TRUE(content.has_value());
            if (failed) {
                EXPECT_EQ(*content, s.previous) << "a failed PTP download touched the file";
            } else if (op.camera == kCanon) {
                EXPECT_EQ(*content, s.picture);
            } else {
                ASSERT_GE(content->size(), 2u);
                EXPECT_EQ((*content)[0], 0xFF) << "not a JPEG image";
                EXPECT_EQ((*content)[1], 0xD8) << "not a JPEG image";
            }
        }
    }

    // Runs the operation once with the given fault (or none) and checks everything.
    void runPoint(const Operation& op, const std::string& callName, int occurrence, const Expect& expect) {
        Sweep s = freshWorld();
        const long liveBefore = sim::world().liveComObjects();
        const long blocksBefore = sim::world().outstandingTaskBlocks();
        const std::size_t fdsBefore = openFileDescriptors();
        {
            LineCapture capture;
            startBridge(s);
            op.prepare(s);
            sim::world().drainEvents();
            capture.clear();

            if (!callName.empty()) sim::world().injectFault(callName, occurrence, kInjected);
            op.run(s);
            sim::world().drainEvents();
            sim::world().clearFaults();
            const bool failed = checkLines(op, capture.lines(), expect);
            checkFiles(op, s, failed);

            // The bridge goes on serving: the operation (or, for a slow one, another of the
            // same camera) works again.
            capture.clear();
            op.prepare(s);
            sim::world().drainEvents();
            capture.clear();
            if (op.retry) {
                op.retry(s);
                sim::world().drainEvents();
                ASSERT_EQ(capture.events("object_info").size(), 1u) << "the camera no longer serves";
            } else {
                op.run(s);
                sim::world().drainEvents();
                EXPECT_FALSE(checkLines(op, capture.lines(), succeeds())) << "the operation no longer works";
            }
            s.bridge.reset();
            sim::world().drainEvents();
        }
        EXPECT_EQ(sim::world().liveComObjects(), liveBefore) << "COM objects leaked";
        EXPECT_EQ(sim::world().outstandingTaskBlocks(), blocksBefore) << "task-allocator blocks leaked";
        EXPECT_EQ(openFileDescriptors(), fdsBefore) << "file descriptors leaked";
    }

    std::filesystem::path dir_;
};

TEST_P(FaultSweep, EveryCallFailingAtEveryOccurrence) {
    const Operation& op = GetParam();

    // The clean run: it succeeds and makes exactly the calls of the table.
    std::map<std::string, std::uint64_t> made;
    {
        Sweep s = freshWorld();
        LineCapture capture;
        startBridge(s);
        op.prepare(s);
        sim::world().drainEvents();
        capture.clear();
        const auto before = callCounts();
        op.run(s);
        sim::world().drainEvents();
        const auto after = callCounts();
        EXPECT_FALSE(checkLines(op, capture.lines(), succeeds())) << "the clean run failed";
        for (const auto& [name, count] : after) {
            if (count != before.at(name)) made[name] = count - before.at(name);
        }
        s.bridge.reset();
    }
    const auto expected = scriptCounts(op.script);
    for (const auto& [name, count] : made) {
        if (isPlatformSide(name)) continue;
        EXPECT_EQ(expected.contains(name) ? expected.at(name) : 0, count) << name << ": table and clean run differ";
    }
    for (const auto& [name, count] : expected) {
        EXPECT_TRUE(made.contains(name)) << name << " is in the table but the clean run never called it";
    }
    if (HasFailure()) return;

    const std::size_t firstStep = op.script.size() / static_cast<std::size_t>(op.steps);
    int swept = 0;
    for (const auto& [name, count] : made) {
        const bool platformSide = isPlatformSide(name);
        const auto occurrences = static_cast<int>(platformSide ? count / static_cast<std::uint64_t>(op.steps) : count);
        for (int n = 1; n <= occurrences; ++n) {
            Expect expect = either();
            if (!platformSide) {
                const auto found = expectationOf(op.script, name, n);
                ASSERT_TRUE(found.has_value());
                if (found->second >= firstStep && name.rfind("IPortableDevice::SendCommand:", 0) != 0) continue;
                expect = found->first;
            }
            SCOPED_TRACE(name + " failing at occurrence " + std::to_string(n));
            runPoint(op, name, n, expect);
            ++swept;
            if (HasFatalFailure()) return;
        }
    }
    std::cout << "[  SWEPT   ] " << swept << " failures over " << made.size() << " call names\n";
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, ::testing::ValuesIn(operations()),
                         [](const ::testing::TestParamInfo<Operation>& info) { return info.param.name; });

}  // namespace
