/*
 * Drives PTP operations through a WPD device's SendCommand and records the events it delivers, so
 * tests can work as a client would. An operation with data runs in three steps that share a
 * transfer context: a start command returns the context, chunk commands carry it with the bytes,
 * and an end command fetches the response code. An operation without data gets its response from a
 * single command. Results gather in a PtpResult, whose hr holds the latest outcome, and a failed
 * step stops the sequence. The sink may be called on another thread, so a mutex guards its events
 * and its action.
 */
#include "sim_test_support.h"

#include <algorithm>

namespace simtest {

// A WPD command is named by a property key: its fmtid becomes the category and its pid the command
// id. The other command builders start from this.
wpd::ComPtr<IPortableDeviceValues> mtpCommand(const PROPERTYKEY& command) {
    wpd::ComPtr<IPortableDeviceValues> values;
    EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDeviceValues, values.putVoid()),
              S_OK);
    values->SetGuidValue(wpd::WPD_PROPERTY_COMMON_COMMAND_CATEGORY, command.fmtid);
    values->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_COMMON_COMMAND_ID, command.pid);
    return values;
}

wpd::ComPtr<IPortableDeviceValues> mtpOperation(const PROPERTYKEY& command, std::uint16_t opcode,
                                                const std::vector<std::uint32_t>& params) {
    auto values = mtpCommand(command);
    wpd::ComPtr<IPortableDevicePropVariantCollection> list;
    EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDevicePropVariantCollection, list.putVoid()),
              S_OK);
    // Order matters, as PTP parameters are positional. With no parameters the collection is still
    // attached, but empty.
    for (std::uint32_t p : params) {
        wpd::PropVariant v;
        InitPropVariantFromUInt32(p, v.get());
        list->Add(v.get());
    }
    values->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_OPERATION_CODE, opcode);
    values->SetIUnknownValue(wpd::WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS, list.get());
    return values;
}

namespace {

std::optional<std::uint32_t> readU32(IPortableDeviceValues* values, const PROPERTYKEY& key) {
    ULONG v = 0;
    // A missing value becomes nullopt, so callers can tell it from a reported zero.
    if (FAILED(values->GetUnsignedIntegerValue(key, &v))) return std::nullopt;
    return v;
}

// SendCommand, then the driver's status in the results, as a client reads them: a failed
// WPD_PROPERTY_COMMON_HRESULT is the command's failure.
HRESULT send(IPortableDevice* device, IPortableDeviceValues* command, wpd::ComPtr<IPortableDeviceValues>& results) {
    const HRESULT hr = device->SendCommand(0, command, results.put());
    if (FAILED(hr)) return hr;
    HRESULT driver = S_OK;
    // Results without a driver status count as success, and the HRESULT of SendCommand is
    // returned.
    if (SUCCEEDED(results->GetErrorValue(wpd::WPD_PROPERTY_COMMON_HRESULT, &driver)) && FAILED(driver)) return driver;
    return hr;
}

// Sends END_DATA_TRANSFER and reads the response code.
void endTransfer(IPortableDevice* device, const std::wstring& context, PtpResult& result) {
    auto end = mtpCommand(wpd::WPD_COMMAND_MTP_EXT_END_DATA_TRANSFER);
    // An empty context is left out of the command altogether, which lets a test send an end
    // command that names no transfer.
    if (!context.empty()) end->SetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.c_str());
    wpd::ComPtr<IPortableDeviceValues> results;
    result.hr = send(device, end.get(), results);
    // On failure the response is left unset, so a comparison with any response code is false.
    if (SUCCEEDED(result.hr)) result.response = readU32(results.get(), wpd::WPD_PROPERTY_MTP_EXT_RESPONSE_CODE);
}

// Sends the first command of a data-phase operation; the transfer context, or empty.
std::wstring startTransfer(IPortableDevice* device, IPortableDeviceValues* command, PtpResult& result) {
    wpd::ComPtr<IPortableDeviceValues> results;
    result.hr = send(device, command, results);
    if (FAILED(result.hr)) return {};
    wpd::TaskString context;
    // Later commands need the context, so a reply without one counts as a failed start.
    result.hr = results->GetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.put());
    if (FAILED(result.hr)) return {};
    ULONGLONG total = 0;
    // The total is optional: when it is absent the start still succeeds, and ptpRead treats the
    // size as unknown.
    if (SUCCEEDED(results->GetUnsignedLargeIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE, &total)))
        result.total = total;
    result.optimal = readU32(results.get(), wpd::WPD_PROPERTY_MTP_EXT_OPTIMAL_TRANSFER_BUFFER_SIZE);
    return context.get();
}

}  // namespace

// Opens the transfer and stops there. The caller holds the returned context and can finish with
// ptpEnd; an empty string comes with a failed result.hr.
std::wstring ptpStartRead(IPortableDevice* device, std::uint16_t opcode, const std::vector<std::uint32_t>& params,
                          PtpResult& result) {
    auto command = mtpOperation(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_READ, opcode, params);
    return startTransfer(device, command.get(), result);
}

PtpResult ptpEnd(IPortableDevice* device, const std::wstring& context) {
    PtpResult result;
    endTransfer(device, context, result);
    return result;
}

PtpResult ptpNoData(IPortableDevice* device, std::uint16_t opcode, const std::vector<std::uint32_t>& params) {
    PtpResult result;
    auto command = mtpOperation(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITHOUT_DATA_PHASE, opcode, params);
    wpd::ComPtr<IPortableDeviceValues> results;
    // With no data phase there is no context and no end command: the response code is in this
    // command's own results.
    result.hr = send(device, command.get(), results);
    if (SUCCEEDED(result.hr)) result.response = readU32(results.get(), wpd::WPD_PROPERTY_MTP_EXT_RESPONSE_CODE);
    return result;
}

PtpResult ptpRead(IPortableDevice* device, std::uint16_t opcode, const std::vector<std::uint32_t>& params,
                  std::uint32_t chunk) {
    PtpResult result;
    auto command = mtpOperation(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_READ, opcode, params);
    const std::wstring context = startTransfer(device, command.get(), result);
    if (FAILED(result.hr)) return result;
    // With a known size, reading stops once that many bytes are in. With an unknown size it stops
    // at the first chunk shorter than asked, so 8 bytes in chunks of 4 take three reads: 4, 4 and
    // 0.
    const bool unknown = !result.total || *result.total == sim::kUnknownSize;
    if (chunk == 0) chunk = result.optimal.value_or(0x10000);
    while (true) {
        if (!unknown && result.data.size() >= *result.total) break;
        const std::uint64_t left = unknown ? chunk : *result.total - result.data.size();
        // The last request shrinks to what is left: a total of 10 with a chunk of 4 asks for 4, 4
        // and 2.
        const auto ask = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, left));
        if (ask == 0) break;
        auto read = mtpCommand(wpd::WPD_COMMAND_MTP_EXT_READ_DATA);
        read->SetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.c_str());
        read->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_READ, ask);
        std::vector<BYTE> zeros(ask);
        read->SetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, zeros.data(), ask);
        wpd::ComPtr<IPortableDeviceValues> results;
        // Counted before sending, so a chunk command that fails is included.
        ++result.chunkCommands;
        result.hr = send(device, read.get(), results);
        // Returns without ending the transfer. The failure stays in hr, and the bytes read so far
        // stay in data.
        if (FAILED(result.hr)) return result;
        wpd::TaskMem<BYTE> bytes;
        DWORD count = 0;
        result.hr = results->GetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, bytes.put(), &count);
        if (FAILED(result.hr)) return result;
        // The driver's byte count where it gives one: the buffer may be longer.
        if (const auto read = readU32(results.get(), wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_READ))
            count = std::min<DWORD>(count, *read);
        result.data.insert(result.data.end(), bytes.get(), bytes.get() + count);
        // With a known size a short chunk is not the end: if 3 of 4 bytes arrive from a total of
        // 10, the next round works from the 7 left. An empty chunk does end the loop, which would
        // otherwise repeat the same request.
        if (count < ask && (unknown || count == 0)) break;
    }
    // This replaces hr with the outcome of the end command, so success here covers the whole
    // sequence.
    endTransfer(device, context, result);
    return result;
}

PtpResult ptpWrite(IPortableDevice* device, std::uint16_t opcode, const std::vector<std::uint32_t>& params,
                   const std::vector<std::uint8_t>& data, std::uint32_t chunk) {
    PtpResult result;
    auto command = mtpOperation(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_WRITE, opcode, params);
    // The total is declared in the start command, before any bytes go out. Empty data sends no
    // chunks and goes straight to the end command.
    command->SetUnsignedLargeIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE, data.size());
    const std::wstring context = startTransfer(device, command.get(), result);
    if (FAILED(result.hr)) return result;
    if (chunk == 0) chunk = result.optimal.value_or(0x10000);
    // A zero chunk would make every piece empty, and the loop below would never advance.
    if (chunk == 0) chunk = 0x10000;
    for (std::size_t offset = 0; offset < data.size();) {
        const auto n = static_cast<DWORD>(std::min<std::size_t>(chunk, data.size() - offset));
        auto write = mtpCommand(wpd::WPD_COMMAND_MTP_EXT_WRITE_DATA);
        write->SetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.c_str());
        write->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_WRITE, n);
        // Copied because SetBufferValue takes a pointer to non-const bytes and data is const.
        std::vector<BYTE> piece(data.begin() + offset, data.begin() + offset + n);
        write->SetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, piece.data(), n);
        wpd::ComPtr<IPortableDeviceValues> results;
        ++result.chunkCommands;
        result.hr = send(device, write.get(), results);
        if (FAILED(result.hr)) return result;
        const std::uint32_t written =
            readU32(results.get(), wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_WRITTEN).value_or(0);
        // A partial write resumes at the first byte not taken: 10 bytes in chunks of 4, with 3
        // taken at first, go out from offsets 0, 3 and 7. A missing or zero count is treated as
        // the whole piece.
        offset += written == 0 ? n : written;
    }
    endTransfer(device, context, result);
    return result;
}

HRESULT RecordingSink::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The output is already null here, so a refused interface leaves the caller no stale pointer.
    // Success adds a reference that the caller must release.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, wpd::IID_IPortableDeviceEventCallback))
        return E_NOINTERFACE;
    *ppv = static_cast<IPortableDeviceEventCallback*>(this);
    AddRef();
    return S_OK;
}

ULONG RecordingSink::Release() {
    // The count is kept in a local because no member may be read after the object deletes itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT RecordingSink::OnEvent(IPortableDeviceValues* parameters) {
    // Stays set while the action runs too, so a sleeping action still counts as being inside the
    // callback.
    inCallback_ = true;
    Event event;
    event.thread = std::this_thread::get_id();
    parameters->GetGuidValue(wpd::WPD_EVENT_PARAMETER_EVENT_ID, &event.eventId);
    for (auto [key, text] :
         {std::pair{&wpd::WPD_EVENT_PARAMETER_PNP_DEVICE_ID, &event.deviceId},
          std::pair{&wpd::WPD_OBJECT_ID, &event.objectId},
          std::pair{&wpd::WPD_OBJECT_PERSISTENT_UNIQUE_ID, &event.persistentId},
          std::pair{&wpd::WPD_EVENT_PARAMETER_OBJECT_PARENT_PERSISTENT_UNIQUE_ID, &event.parentPersistentId}}) {
        wpd::TaskString value;
        // A property the event lacks leaves its field as it was, and the event is still recorded.
        if (SUCCEEDED(parameters->GetStringValue(*key, value.put()))) *text = value.get();
    }
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        // The action is copied under the lock and run after it is released. It may therefore
        // sleep, or call events() or setAction() on this sink, without blocking other threads or
        // deadlocking.
        action = action_;
    }
    // Waiters wake before the action runs, so a test can act while the callback is still in
    // progress.
    arrived_.notify_all();
    if (action) action();
    inCallback_ = false;
    return S_OK;
}

void RecordingSink::setAction(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    // Applies to events recorded from now on. A callback that has already copied the old action
    // still runs it.
    action_ = std::move(action);
}

bool RecordingSink::waitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    // Events that came in before the call count, so it may return at once. False means fewer than
    // n had been recorded after two seconds.
    return arrived_.wait_for(lock, std::chrono::seconds(2), [&] { return events_.size() >= n; });
}

std::vector<RecordingSink::Event> RecordingSink::events() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can go through it while more events
    // arrive.
    return events_;
}

}  // namespace simtest
