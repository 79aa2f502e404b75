// Every platform call the bridge makes, written the way the bridge makes it: same
// functions and methods, same argument types, same owners. Built only for Windows, so a
// declaration that is missing or typed differently from the system's fails the build
// before any bridge code uses it, and a missing import library fails the link.
//
// These functions are compiled and linked, never run: there is no WPD device to call.

#include <string>
#include <utility>
#include <vector>

#include "wpd/com_ptr.h"
#include "wpd/platform.h"
#include "wpd/status_chain.h"

namespace brindle_win_check {

using wpd::ComPtr;
using wpd::PropVariant;
using wpd::TaskMem;
using wpd::TaskString;

// Process entry and the monitor thread: COM on each thread, the device manager.
HRESULT startCom(ComPtr<IPortableDeviceManager>& manager) {
    // A thread that already has COM up gets S_FALSE, a success that still needs its own
    // CoUninitialize; a failure returns without one.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                          wpd::IID_IPortableDeviceManager, manager.putVoid());
    // The reference goes before CoUninitialize, as an in-process object must not be released after
    // COM is shut down on the thread. The caller therefore gets an empty manager, and only the
    // status tells whether creation worked.
    manager.reset();
    CoUninitialize();
    return hr;
}

// Device list refresh: the id list and a friendly name.
std::wstring readFriendlyName(IPortableDeviceManager* manager, LPCWSTR deviceId) {
    // Asks twice: the null buffer yields the length in characters, the second call fills a buffer
    // of that size. The first call may answer with an insufficient-buffer error, which counts as
    // good here.
    DWORD length = 0;
    HRESULT hr = manager->GetDeviceFriendlyName(deviceId, nullptr, &length);
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) return {};
    std::vector<WCHAR> name(length, L'\0');
    hr = length == 0 ? E_FAIL : manager->GetDeviceFriendlyName(deviceId, name.data(), &length);
    if (FAILED(hr)) return {};
    // Cuts at the first terminator, yet does not read past the buffer if none came back: a length
    // of 6 for "Phone" gives 5 characters.
    return std::wstring(name.data(), wcsnlen(name.data(), name.size()));
}

// Each listed device id with its friendly name.
std::vector<std::pair<std::wstring, std::wstring>> listDevices(IPortableDeviceManager* manager) {
    // The first GetDevices only counts, the second fills the pointers and updates count. Each
    // string is then the caller's to free, which the loop leaves to a TaskString per id.
    manager->RefreshDeviceList();
    DWORD count = 0;
    manager->GetDevices(nullptr, &count);
    std::vector<LPWSTR> ids(count, nullptr);
    if (count != 0) manager->GetDevices(ids.data(), &count);
    std::vector<std::pair<std::wstring, std::wstring>> seen;
    for (DWORD i = 0; i < count; ++i) {
        TaskString id;
        *id.put() = ids[i];
        seen.emplace_back(id.get() ? id.get() : L"", readFriendlyName(manager, id.get()));
    }
    return seen;
}

// Device problem scan: present device nodes, their instance ids and status.
std::vector<ULONG> scanProblems() {
    std::vector<ULONG> problems;
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return problems;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info{};
        // SetupAPI checks cbSize to recognise the structure and fails the call when it is not set.
        info.cbSize = sizeof(info);
        // False normally means the index ran past the last device; another failure ends the scan
        // as well, with the problems gathered so far.
        if (!SetupDiEnumDeviceInfo(set, index, &info)) break;
        WCHAR instanceId[MAX_DEVICE_ID_LEN] = {};
        if (!SetupDiGetDeviceInstanceIdW(set, &info, instanceId, MAX_DEVICE_ID_LEN, nullptr)) continue;
        ULONG status = 0;
        ULONG problem = 0;
        if (CM_Get_DevNode_Status(&status, &problem, info.DevInst, 0) != CR_SUCCESS) continue;
        // The problem number means something only while DN_HAS_PROBLEM is set: a status of 0x40A
        // carries it, 0x00A does not.
        if ((status & DN_HAS_PROBLEM) != 0) problems.push_back(problem);
    }
    SetupDiDestroyDeviceInfoList(set);
    return problems;
}

// Session open and close.
ComPtr<IPortableDeviceValues> makeClientInfo() {
    ComPtr<IPortableDeviceValues> info;
    if (FAILED(CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                                wpd::IID_IPortableDeviceValues, info.putVoid())))
        return {};
    info->SetStringValue(wpd::WPD_CLIENT_NAME, L"Brindle WPD bridge");
    info->SetUnsignedIntegerValue(wpd::WPD_CLIENT_MAJOR_VERSION, 1);
    info->SetUnsignedIntegerValue(wpd::WPD_CLIENT_MINOR_VERSION, 0);
    info->SetUnsignedIntegerValue(wpd::WPD_CLIENT_REVISION, 0);
    info->SetUnsignedIntegerValue(wpd::WPD_CLIENT_SECURITY_QUALITY_OF_SERVICE, SECURITY_IMPERSONATION);
    return info;
}

// The steps have a fixed order, as Open needs the created device and Advise an open one. The
// client info is a temporary that lives until Open returns. The clean-up runs after a failed step
// too, and its results do not change the status returned.
HRESULT openAndClose(const std::wstring& deviceId, IPortableDeviceEventCallback* sink) {
    ComPtr<IPortableDevice> device;
    TaskString cookie;
    wpd::StatusChain chain;
    chain
        .then([&] {
            return CoCreateInstance(wpd::CLSID_PortableDeviceFTM, nullptr, CLSCTX_INPROC_SERVER,
                                    wpd::IID_IPortableDevice, device.putVoid());
        })
        .then([&] { return device->Open(deviceId.c_str(), makeClientInfo().get()); })
        .then([&] { return device->Advise(0, sink, nullptr, cookie.put()); });
    // A cookie exists only once Advise has succeeded; the registration is undone before Close,
    // while the device is still open.
    if (device && cookie.get()) device->Unadvise(cookie.get());
    cookie.reset();
    if (device) device->Close();
    return chain.status();
}

// WPD event sink: what OnEvent reads and how it names the event.
std::wstring readEvent(IPortableDeviceValues* parameters) {
    GUID eventId{};
    if (FAILED(parameters->GetGuidValue(wpd::WPD_EVENT_PARAMETER_EVENT_ID, &eventId))) return {};
    TaskString objectId;
    parameters->GetStringValue(wpd::WPD_OBJECT_ID, objectId.put());
    if (eventId == wpd::WPD_EVENT_OBJECT_ADDED || IsEqualGUID(eventId, wpd::WPD_EVENT_DEVICE_REMOVED))
        return objectId.get() ? objectId.get() : L"";
    // A GUID prints as 38 characters with braces and hyphens, and the terminator makes 39.
    // StringFromGUID2 returns 0 if the buffer is too small.
    WCHAR text[39] = {};
    return StringFromGUID2(eventId, text, 39) > 0 ? text : L"";
}

bool isCallbackInterface(REFIID riid) {
    return IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, wpd::IID_IPortableDeviceEventCallback);
}

// Event line writer: text conversion at the platform boundary.
std::string toUtf8(LPCWSTR text) {
    if (text == nullptr) return {};
    // Length -1 makes the call count the terminator: "ab" gives 3, and pop_back below brings the
    // result to 2. So 1 means an empty text and 0 a failure, and both end as an empty string.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();
    return out;
}

std::wstring toWide(const std::string& text) {
    if (text.empty()) return {};
    const int bytes = static_cast<int>(text.size());
    // With an explicit length no terminator is counted, so size is the text alone and embedded
    // nulls survive. Invalid UTF-8 makes the call return 0, and the caller gets an empty string,
    // the same as for empty input.
    int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, out.data(), size);
    return out;
}

// Vendor operation executor: command values, parameters, the three data-phase shapes.
ComPtr<IPortableDeviceValues> buildCommandValues(REFPROPERTYKEY command) {
    // A WPD command is named by a property key: its fmtid goes in as the category and its pid as
    // the id. An empty pointer means the values object could not be created.
    ComPtr<IPortableDeviceValues> values;
    if (FAILED(CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                                wpd::IID_IPortableDeviceValues, values.putVoid())))
        return {};
    values->SetGuidValue(wpd::WPD_PROPERTY_COMMON_COMMAND_CATEGORY, command.fmtid);
    values->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_COMMON_COMMAND_ID, command.pid);
    return values;
}

// Stores the operation code and its parameters in values. The parameters count by position, so
// they are added in the order given; with none, an empty collection is still stored.
HRESULT setOperation(IPortableDeviceValues* values, DWORD opcode, const std::vector<DWORD>& params) {
    ComPtr<IPortableDevicePropVariantCollection> collection;
    wpd::StatusChain chain(CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr,
                                            CLSCTX_INPROC_SERVER, wpd::IID_IPortableDevicePropVariantCollection,
                                            collection.putVoid()));
    for (DWORD param : params) {
        chain.then([&] {
            PropVariant value;
            InitPropVariantFromUInt32(param, value.get());
            return collection->Add(value.get());
        });
    }
    chain.then([&] { return values->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_OPERATION_CODE, opcode); })
        .then([&] {
            return values->SetIPortableDevicePropVariantCollectionValue(wpd::WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS,
                                                                        collection.get());
        });
    // The same collection as a plain IUnknown value, the other way to store it.
    chain.then([&] { return values->SetIUnknownValue(wpd::WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS, collection.get()); });
    return chain.status();
}

// For operations without a data phase: one SendCommand carries the request, and its results hold
// the response. The status returned and the device's response code are separate, so the function
// can succeed while responseCode reports a refusal.
HRESULT commandNoData(IPortableDevice* device, DWORD opcode, const std::vector<DWORD>& params, ULONG& responseCode) {
    ComPtr<IPortableDeviceValues> values;
    ComPtr<IPortableDeviceValues> results;
    wpd::StatusChain chain(CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                                            wpd::IID_IPortableDeviceValues, values.putVoid()));
    chain
        .then([&] {
            return values->SetGuidValue(wpd::WPD_PROPERTY_COMMON_COMMAND_CATEGORY,
                                        wpd::WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS);
        })
        .then([&] {
            return values->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_COMMON_COMMAND_ID,
                                                   wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITHOUT_DATA_PHASE.pid);
        })
        .then([&] { return setOperation(values.get(), opcode, params); })
        .then([&] { return device->SendCommand(0, values.get(), results.put()); })
        .then([&] { return results->GetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_RESPONSE_CODE, &responseCode); });
    // Not-found is reported as success, with responseCode possibly still as the caller passed it,
    // so the caller has to give it a known value beforehand.
    if (chain.status() == HRESULT_FROM_WIN32(ERROR_NOT_FOUND)) return S_OK;
    return chain.status();
}

// Reads in three commands: the first opens the transfer and yields a context string, the second
// fetches one chunk under that context, the third ends the transfer and brings the response code.
// Bytes are appended to data, so earlier content stays.
HRESULT commandReadData(IPortableDevice* device, DWORD opcode, std::vector<BYTE>& data, ULONG& responseCode) {
    ComPtr<IPortableDeviceValues> values =
        buildCommandValues(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_READ);
    ComPtr<IPortableDeviceValues> results;
    TaskString context;
    ULONGLONG total = 0;
    // Used when the device names no preferred size; the lookup below may fail without stopping the
    // transfer.
    ULONG optimal = 0x10000;
    wpd::StatusChain chain(values ? S_OK : E_OUTOFMEMORY);
    chain.then([&] { return setOperation(values.get(), opcode, {}); })
        .then([&] { return device->SendCommand(0, values.get(), results.put()); })
        .then([&] { return results->GetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.put()); })
        .thenIgnore([&] {
            results->GetUnsignedLargeIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE, &total);
            return results->GetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_OPTIMAL_TRANSFER_BUFFER_SIZE, &optimal);
        });
    if (chain.ok()) {
        ComPtr<IPortableDeviceValues> read = buildCommandValues(wpd::WPD_COMMAND_MTP_EXT_READ_DATA);
        ComPtr<IPortableDeviceValues> chunkResults;
        // One request asks for the smaller of the two: a total of 1000 gives 1000, a total of
        // 100000 with an optimal size of 65536 gives 65536.
        const DWORD request = total < optimal ? static_cast<DWORD>(total) : optimal;
        // WPD wants a buffer of the requested size in the read command. The bytes come back in
        // chunkResults, not in this vector.
        std::vector<BYTE> zeros(request, 0);
        read->SetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.get());
        read->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_READ, request);
        read->SetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, zeros.data(), request);
        TaskMem<BYTE> chunk;
        DWORD count = 0;
        chain.then([&] { return device->SendCommand(0, read.get(), chunkResults.put()); }).then([&] {
            return chunkResults->GetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, chunk.put(), &count);
        });
        // count is what really arrived and may be below request, so it sets how much is copied.
        if (chain.ok() && chunk.get() && count > 0) data.insert(data.end(), chunk.get(), chunk.get() + count);
    }
    ComPtr<IPortableDeviceValues> end = buildCommandValues(wpd::WPD_COMMAND_MTP_EXT_END_DATA_TRANSFER);
    ComPtr<IPortableDeviceValues> endResults;
    // The response code comes only with the end of the transfer, so until this step succeeds
    // responseCode is not written.
    if (chain.ok() && end) {
        end->SetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.get());
        chain.then([&] { return device->SendCommand(0, end.get(), endResults.put()); }).then([&] {
            return endResults->GetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_RESPONSE_CODE, &responseCode);
        });
    }
    return chain.status();
}

HRESULT commandWriteData(IPortableDevice* device, DWORD opcode, const std::vector<BYTE>& data) {
    ComPtr<IPortableDeviceValues> values =
        buildCommandValues(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_WRITE);
    ComPtr<IPortableDeviceValues> results;
    TaskString context;
    ULONG optimal = 0x10000;
    wpd::StatusChain chain(values ? S_OK : E_OUTOFMEMORY);
    chain.then([&] { return setOperation(values.get(), opcode, {}); })
        .then([&] {
            // The size of the data phase has to be known before it starts, so it goes in ahead of
            // SendCommand.
            return values->SetUnsignedLargeIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE,
                                                        static_cast<ULONGLONG>(data.size()));
        })
        .then([&] { return device->SendCommand(0, values.get(), results.put()); })
        .then([&] { return results->GetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.put()); })
        .thenIgnore([&] {
            return results->GetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_OPTIMAL_TRANSFER_BUFFER_SIZE, &optimal);
        });
    ComPtr<IPortableDeviceValues> write = buildCommandValues(wpd::WPD_COMMAND_MTP_EXT_WRITE_DATA);
    ComPtr<IPortableDeviceValues> writeResults;
    const ULONGLONG offset = 0;
    const DWORD chunk = static_cast<DWORD>(data.size());
    write->SetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.get());
    write->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_WRITE, chunk);
    // The cast is there for the signature, which takes a non-const pointer although the buffer is
    // an input.
    write->SetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, const_cast<BYTE*>(data.data() + offset), chunk);
    ULONG written = 0;
    chain.then([&] { return device->SendCommand(0, write.get(), writeResults.put()); }).thenIgnore([&] {
        return writeResults->GetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_WRITTEN, &written);
    });
    return chain.status();
}

// Object describe.
HRESULT describe(IPortableDevice* device, const std::wstring& objectId, std::wstring& name, ULONGLONG& size) {
    ComPtr<IPortableDeviceContent> content;
    ComPtr<IPortableDeviceProperties> properties;
    ComPtr<IPortableDeviceKeyCollection> keys;
    ComPtr<IPortableDeviceValues> values;
    wpd::StatusChain chain;
    chain.then([&] { return device->Content(content.put()); })
        .then([&] { return content->Properties(properties.put()); })
        .then([&] {
            return CoCreateInstance(wpd::CLSID_PortableDeviceKeyCollection, nullptr, CLSCTX_INPROC_SERVER,
                                    wpd::IID_IPortableDeviceKeyCollection, keys.putVoid());
        })
        .then([&] { return keys->Add(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME); })
        .then([&] { return keys->Add(wpd::WPD_OBJECT_NAME); })
        .then([&] { return keys->Add(wpd::WPD_OBJECT_SIZE); })
        .then([&] { return properties->GetValues(objectId.c_str(), keys.get(), values.put()); });
    // Tests values and not the chain, as GetValues can return S_FALSE with some properties
    // missing. What is present is taken, and name keeps the caller's text if there is no file
    // name.
    if (values) {
        TaskString text;
        if (SUCCEEDED(values->GetStringValue(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, text.put())) && text.get())
            name = text.get();
        values->GetUnsignedLargeIntegerValue(wpd::WPD_OBJECT_SIZE, &size);
    }
    return chain.status();
}

// camera_info and list_pictures: the objects below one, a few ids at a time, each freed.
HRESULT childIds(IPortableDevice* device, const std::wstring& parentId, std::vector<std::wstring>& ids) {
    ComPtr<IPortableDeviceContent> content;
    ComPtr<IEnumPortableDeviceObjectIDs> found;
    wpd::StatusChain chain;
    chain.then([&] { return device->Content(content.put()); }).then([&] {
        return content->EnumObjects(0, parentId.c_str(), nullptr, found.put());
    });
    while (chain.ok()) {
        // At most 32 ids come per call: 70 children arrive as 32, 32 and 6, the last batch with
        // S_FALSE.
        LPWSTR batch[32] = {};
        ULONG fetched = 0;
        const HRESULT hr = found->Next(32, batch, &fetched);
        // Runs before hr is looked at, so the ids of a last, short batch are kept and their
        // strings freed.
        for (ULONG i = 0; i < fetched; ++i) {
            TaskString owned;
            *owned.put() = batch[i];
            if (owned.get()) ids.emplace_back(owned.get());
        }
        chain.set(hr);
        // S_FALSE is a success code that marks the end, so it needs a test of its own. The test
        // for 0 also stops an enumerator that returns S_OK with nothing.
        if (hr == S_FALSE || fetched == 0) break;
    }
    return chain.status();
}

// The device object's battery level and a storage's category; an event's PTP parameters.
void readStateValues(IPortableDeviceValues* values) {
    ULONG level = 0;
    values->GetUnsignedIntegerValue(wpd::WPD_DEVICE_POWER_LEVEL, &level);
    GUID category{};
    values->GetGuidValue(wpd::WPD_FUNCTIONAL_OBJECT_CATEGORY, &category);
    ComPtr<IPortableDevicePropVariantCollection> params;
    if (SUCCEEDED(values->GetIPortableDevicePropVariantCollectionValue(wpd::WPD_PROPERTY_MTP_EXT_EVENT_PARAMS,
                                                                       params.put()))) {
        DWORD count = 0;
        params->GetCount(&count);
        PropVariant element;
        // PROPVARIANT holds its value in a union, so ulVal is read only after vt says VT_UI4; a
        // first parameter of another type leaves level alone.
        if (count > 0 && SUCCEEDED(params->GetAt(0, element.get())) && element.get()->vt == VT_UI4) {
            level = element.get()->ulVal;
        }
    }
}

// WPD object download: the default resource as a stream.
HRESULT download(IPortableDevice* device, const std::wstring& objectId, ULONGLONG& bytesRead) {
    ComPtr<IPortableDeviceContent> content;
    ComPtr<IPortableDeviceResources> resources;
    ComPtr<IStream> stream;
    DWORD optimal = 0;
    wpd::StatusChain chain;
    chain.then([&] { return device->Content(content.put()); })
        .then([&] { return content->Transfer(resources.put()); })
        .then([&] {
            return resources->GetStream(objectId.c_str(), wpd::WPD_RESOURCE_DEFAULT, STGM_READ, &optimal, stream.put());
        });
    // The size may still be 0 here. A buffer of 0 bytes would read nothing and look like the end
    // of the stream, so 64 KiB stands in.
    std::vector<BYTE> buffer(optimal != 0 ? optimal : 0x10000);
    while (chain.ok()) {
        ULONG read = 0;
        chain.set(stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read));
        // A read of 0 bytes is the end of the stream, whichever success code comes with it. 150000
        // bytes through a 65536-byte buffer come as 65536, 65536, 18928 and then 0.
        if (FAILED(chain.status()) || read == 0) break;
        // Adds to the caller's value, which must start at 0 if it is to be the size of this
        // object.
        bytesRead += read;
    }
    return chain.status();
}

// Object delete through WPD.
HRESULT deleteObject(IPortableDevice* device, const std::wstring& objectId) {
    ComPtr<IPortableDeviceContent> content;
    ComPtr<IPortableDevicePropVariantCollection> ids;
    PropVariant id;
    wpd::StatusChain chain;
    chain.then([&] { return device->Content(content.put()); })
        .then([&] {
            return CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                                    wpd::IID_IPortableDevicePropVariantCollection, ids.putVoid());
        })
        .then([&] { return InitPropVariantFromString(objectId.c_str(), id.get()); })
        .then([&] { return ids->Add(id.get()); });
    // Clears the local string once Add has put the id into the collection, whether or not a step
    // failed. PropVariantClear leaves VT_EMPTY, so a second clear has nothing to free.
    PropVariantClear(id.get());
    // Without recursion, an object that still has children is refused rather than removed with
    // them.
    chain.then([&] { return content->Delete(PORTABLE_DEVICE_DELETE_NO_RECURSION, ids.get(), nullptr); });
    return chain.status();
}

// An object named by its persistent unique id: the object id of the session.
std::wstring objectIdOf(IPortableDevice* device, const std::wstring& persistentId) {
    ComPtr<IPortableDeviceContent> content;
    ComPtr<IPortableDevicePropVariantCollection> asked;
    ComPtr<IPortableDevicePropVariantCollection> found;
    PropVariant id;
    wpd::StatusChain chain;
    DWORD count = 0;
    chain.then([&] { return device->Content(content.put()); })
        .then([&] {
            return CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                                    wpd::IID_IPortableDevicePropVariantCollection, asked.putVoid());
        })
        .then([&] { return InitPropVariantFromString(persistentId.c_str(), id.get()); })
        .then([&] { return asked->Add(id.get()); })
        .then([&] { return content->GetObjectIDsFromPersistentUniqueIDs(asked.get(), found.put()); })
        .then([&] { return found->GetCount(&count); });
    PropVariant objectId;
    // The tests stand in the order they depend on: found is usable only if the chain held, GetAt
    // needs at least one entry, and pwszVal is a string only for VT_LPWSTR. A failed lookup ends
    // as an empty string.
    if (!chain.ok() || count == 0 || FAILED(found->GetAt(0, objectId.get())) || objectId.get()->vt != VT_LPWSTR) {
        return {};
    }
    return objectId.get()->pwszVal;
}

// The console's control events, and standard input read by a thread of its own beside the
// stop event.
BOOL WINAPI onConsoleEvent(DWORD type) { return type == CTRL_C_EVENT ? TRUE : FALSE; }

DWORD handleConsoleEvents() {
    HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE chunkReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const bool console = GetFileType(input) == FILE_TYPE_CHAR;
    char buffer[64];
    DWORD n = 0;
    // Console input is not read here, as ReadFile would block until a line is typed. A pipe or
    // file gives up to 64 bytes.
    if (!console && ReadFile(input, buffer, sizeof buffer, &n, nullptr) != FALSE) SetEvent(chunkReady);
    ResetEvent(chunkReady);
    SetEvent(stopped);
    // The lowest signalled index is reported, so chunkReady would win if both were set. Here it
    // was just reset and only stopped is set, so the wait returns at once with 1.
    const HANDLE waits[2] = {chunkReady, stopped};
    const DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    WaitForSingleObject(stopped, 0);
    CloseHandle(chunkReady);
    CloseHandle(stopped);
    // Joins both results in one number: 1 with no input, 65 after a full buffer.
    return which + n;
}

}  // namespace brindle_win_check
