#include "wpd/ptp_executor.h"

#include <algorithm>
#include <new>

#include "wpd/com_ptr.h"
#include "wpd/status_chain.h"

namespace wpd {
namespace {

using Values = ComPtr<IPortableDeviceValues>;
using Collection = ComPtr<IPortableDevicePropVariantCollection>;

// Command values naming one command of the MTP vendor-operation category; null when the
// values object cannot be created.
Values buildCommandValues(const PROPERTYKEY& command) {
    Values values;
    if (FAILED(CoCreateInstance(CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER, IID_IPortableDeviceValues,
                                values.putVoid()))) {
        return {};
    }
    values->SetGuidValue(WPD_PROPERTY_COMMON_COMMAND_CATEGORY, command.fmtid);
    values->SetUnsignedIntegerValue(WPD_PROPERTY_COMMON_COMMAND_ID, command.pid);
    return values;
}

HRESULT createCollection(Collection& collection) {
    return CoCreateInstance(CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IPortableDevicePropVariantCollection, collection.putVoid());
}

// SendCommand, then the driver's own status for the command in its results: a failed
// WPD_PROPERTY_COMMON_HRESULT is the command's failure. One that is absent or cannot be
// read leaves the result of SendCommand. `delivered` says whether the driver took the
// command (SendCommand succeeded), whatever it then made of it.
HRESULT sendCommand(IPortableDevice* device, IPortableDeviceValues* values, Values& results,
                    bool* delivered = nullptr) {
    const HRESULT sent = device->SendCommand(0, values, results.put());
    if (delivered != nullptr) *delivered = SUCCEEDED(sent);
    if (FAILED(sent)) return sent;
    HRESULT driver = S_OK;
    if (SUCCEEDED(results->GetErrorValue(WPD_PROPERTY_COMMON_HRESULT, &driver)) && FAILED(driver)) return driver;
    return sent;
}

// Adds the parameters to the collection as VT_UI4 values, in order.
void addParameters(StatusChain& chain, IPortableDevicePropVariantCollection* collection, const ptp::Params& params) {
    for (std::uint32_t param : params) {
        if (!chain.ok()) break;
        PropVariant value;
        InitPropVariantFromUInt32(param, value.get());
        chain.then([&] { return collection->Add(value.get()); });
    }
}

// Sets the operation code and the parameter collection on the first command's values.
void setOperation(StatusChain& chain, IPortableDeviceValues* values, IPortableDevicePropVariantCollection* collection,
                  std::uint32_t opcode) {
    chain.then([&] { return values->SetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_OPERATION_CODE, opcode); }).then([&] {
        return values->SetIUnknownValue(WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS, collection);
    });
}

// Opens a data-phase transaction: builds the first command, sends it, and reads the
// transfer context. The caller reads what else it needs from `results`. A write's results
// may lack the context (WPD makes it optional there): the transaction then goes on without
// one, and its later commands carry none.
HRESULT beginDataPhase(IPortableDevice* device, const PROPERTYKEY& command, std::uint32_t opcode,
                       const ptp::Params& params, const std::uint64_t* writeTotal, Values& results,
                       TaskString& context) {
    Values values = buildCommandValues(command);
    Collection collection;
    StatusChain chain(values ? createCollection(collection) : E_OUTOFMEMORY);
    addParameters(chain, collection.get(), params);
    setOperation(chain, values.get(), collection.get(), opcode);
    if (writeTotal != nullptr) {
        chain.then([&] {
            return values->SetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE, *writeTotal);
        });
    }
    // The driver's transaction is open from here: a context that cannot be read now could
    // never be ended, so a failed read is tried once more.
    chain.then([&] { return sendCommand(device, values.get(), results); }).then([&] {
        HRESULT read = results->GetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.put());
        if (FAILED(read) && read != kNotFound) {
            read = results->GetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.put());
        }
        return read == kNotFound && writeTotal != nullptr ? S_OK : read;
    });
    return chain.status();
}

// Names the transaction in a later command of it, when the driver named it at all.
HRESULT setContext(IPortableDeviceValues* values, const TaskString& context) {
    if (context.get() == nullptr) return S_OK;
    return values->SetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.get());
}

// The chunk size the device asks for; the default when it names none, or 0 (which would
// read nothing and write nothing).
std::uint32_t readOptimalSize(IPortableDeviceValues* results) {
    ULONG optimal = 0;
    if (SUCCEEDED(results->GetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_OPTIMAL_TRANSFER_BUFFER_SIZE, &optimal)) &&
        optimal != 0) {
        return static_cast<std::uint32_t>(optimal);
    }
    return kDefaultChunkSize;
}

// Which status a present response code leaves: the read of the code (reads) or the send
// of the end command (writes).
enum class StatusFrom { Read, Send };

// Sends the end command of a data-phase transaction, on every path once the transaction
// exists: a camera left in the middle of one answers nothing else. A transfer that failed
// keeps its own failure (`status`) whatever the end brings; otherwise the end's answer is
// the result, through the response-code mapping.
// One end command. False when it never reached the driver as an end of this transaction:
// its values could not be made, it could not name the transaction, or SendCommand failed.
bool sendEnd(IPortableDevice* device, const TaskString& context, Values& results, HRESULT& sent) {
    Values values = buildCommandValues(WPD_COMMAND_MTP_EXT_END_DATA_TRANSFER);
    sent = values ? setContext(values.get(), context) : E_OUTOFMEMORY;
    if (FAILED(sent)) return false;
    bool delivered = false;
    sent = sendCommand(device, values.get(), results, &delivered);
    return delivered;
}

PtpResult endDataPhase(IPortableDevice* device, HRESULT status, const TaskString& context, PtpOptions options,
                       StatusFrom statusFrom) {
    PtpResult result;
    result.hr = status;
    // An end that never reached the driver is sent once more: without it the camera stays in
    // the transaction.
    Values results;
    HRESULT sent = S_OK;
    if (!sendEnd(device, context, results, sent)) sendEnd(device, context, results, sent);
    if (FAILED(status)) return result;
    result.hr = sent;
    if (FAILED(sent)) return result;

    ULONG code = 0;
    const HRESULT read = results->GetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_RESPONSE_CODE, &code);
    if (read == kNotFound) {
        if (!options.missingResponseIsOk) {
            result.hr = kNotFound;
        } else {
            result.response = ptp::kRcOk;
        }
        return result;
    }
    if (FAILED(read)) {
        result.hr = read;
        return result;
    }
    result.response = static_cast<std::uint32_t>(code);
    result.hr = statusFrom == StatusFrom::Send ? sent : read;
    return result;
}

// One READ_DATA command; hands back what arrived and its byte count: the count the driver
// reports, never more than the buffer it returned holds, else the buffer's length.
HRESULT readChunk(IPortableDevice* device, const TaskString& context, std::uint32_t chunk,
                  std::vector<std::uint8_t>& zeros, TaskMem<BYTE>& buffer, std::uint32_t& count) {
    count = 0;
    Values values = buildCommandValues(WPD_COMMAND_MTP_EXT_READ_DATA);
    if (!values) return E_OUTOFMEMORY;
    try {
        if (zeros.size() < chunk) zeros.resize(chunk);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    setContext(values.get(), context);
    values->SetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_READ, chunk);
    values->SetBufferValue(WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, zeros.data(), chunk);

    Values results;
    StatusChain chain;
    DWORD received = 0;
    chain.then([&] { return sendCommand(device, values.get(), results); }).then([&] {
        return results->GetBufferValue(WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, buffer.put(), &received);
    });
    if (!chain.ok() || buffer.get() == nullptr || received == 0) return chain.status();

    ULONG reported = 0;
    if (SUCCEEDED(results->GetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_READ, &reported))) {
        received = std::min<DWORD>(received, reported);
    }
    count = static_cast<std::uint32_t>(received);
    return chain.status();
}

// One WRITE_DATA command; reports how far the offset moves.
HRESULT writeChunk(IPortableDevice* device, const TaskString& context, std::span<const std::uint8_t> chunk,
                   std::uint32_t& advance) {
    const auto size = static_cast<std::uint32_t>(chunk.size());
    advance = size;
    Values values = buildCommandValues(WPD_COMMAND_MTP_EXT_WRITE_DATA);
    if (!values) return E_OUTOFMEMORY;
    setContext(values.get(), context);
    values->SetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_WRITE, size);
    values->SetBufferValue(WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, const_cast<BYTE*>(chunk.data()), size);

    Values results;
    const HRESULT sent = sendCommand(device, values.get(), results);
    if (FAILED(sent)) return sent;
    ULONG written = 0;
    if (SUCCEEDED(results->GetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_WRITTEN, &written)) &&
        written != 0) {
        advance = static_cast<std::uint32_t>(written);
    }
    return sent;
}

}  // namespace

PtpResult ptpCommandNoData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                           PtpOptions options) {
    Values values;
    Collection collection;
    StatusChain chain;
    chain
        .then([&] {
            return CoCreateInstance(CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IPortableDeviceValues, values.putVoid());
        })
        .then([&] { return createCollection(collection); });
    addParameters(chain, collection.get(), params);
    chain
        .then([&] {
            return values->SetGuidValue(WPD_PROPERTY_COMMON_COMMAND_CATEGORY, WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS);
        })
        .then([&] {
            return values->SetUnsignedIntegerValue(WPD_PROPERTY_COMMON_COMMAND_ID,
                                                   WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITHOUT_DATA_PHASE.pid);
        });
    setOperation(chain, values.get(), collection.get(), opcode);

    Values results;
    chain.then([&] { return sendCommand(device, values.get(), results); });
    PtpResult result;
    result.hr = chain.status();
    if (!chain.ok()) return result;

    ULONG code = 0;
    const HRESULT read = results->GetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_RESPONSE_CODE, &code);
    if (read == kNotFound) {
        if (!options.missingResponseIsOk) {
            result.hr = kNotFound;
        } else {
            result.response = ptp::kRcOk;
            result.hr = S_OK;
        }
        return result;
    }
    if (SUCCEEDED(read)) result.response = static_cast<std::uint32_t>(code);
    result.hr = read;
    return result;
}

PtpResult ptpCommandReadInto(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params, DataSink& sink,
                             PtpOptions options) {
    TaskString context;
    std::uint64_t total = 0;
    std::uint32_t optimal = kDefaultChunkSize;
    {
        Values results;
        const HRESULT begun = beginDataPhase(device, WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_READ, opcode,
                                             params, nullptr, results, context);
        if (FAILED(begun)) return PtpResult{.hr = begun, .response = std::nullopt, .capped = false};
        ULONGLONG announced = 0;
        if (SUCCEEDED(
                results->GetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE, &announced))) {
            total = announced;
        }
        optimal = readOptimalSize(results.get());
    }
    const bool unknownSize = total == kUnknownDataSize;
    sink.begin(total, optimal);

    // Once the sink takes no more (it refused a chunk, or wants no more), the rest of the
    // phase is still read, and dropped: the camera finishes its transaction and is ready
    // for the next.
    HRESULT status = S_OK;
    HRESULT refused = S_OK;
    bool draining = false;
    bool capped = false;
    std::vector<std::uint8_t> zeros;
    std::uint64_t held = 0;
    for (;;) {
        if (!unknownSize && held >= total) break;
        const std::uint32_t chunk =
            unknownSize ? optimal : static_cast<std::uint32_t>(std::min<std::uint64_t>(optimal, total - held));
        if (chunk == 0) break;
        if (!draining && !sink.wantsMore()) capped = draining = true;

        TaskMem<BYTE> buffer;
        std::uint32_t count = 0;
        status = readChunk(device, context, chunk, zeros, buffer, count);
        if (FAILED(status)) break;
        held += count;
        if (!draining && count != 0) {
            refused = sink.take({buffer.get(), count});
            draining = FAILED(refused);
        }
        if (unknownSize && count < chunk) break;
        if (!unknownSize && count == 0) {
            status = kTransferStalled;
            break;
        }
    }

    PtpResult result = endDataPhase(device, FAILED(refused) ? refused : status, context, options, StatusFrom::Read);
    result.capped = capped;
    return result;
}

PtpResult ptpCommandReadData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                             std::vector<std::uint8_t>& data, PtpOptions options) {
    // The whole phase in memory, bounded by the read cap.
    class BufferSink final : public DataSink {
    public:
        explicit BufferSink(std::vector<std::uint8_t>& data) : data_(data) {}

        // Room for the whole phase up front (bounded by the cap), so chunks append without
        // moving what arrived before. A size the device made up is no reason to fail here.
        void begin(std::uint64_t announced, std::uint32_t chunkSize) override {
            if (announced == kUnknownDataSize) return;
            try {
                const std::uint64_t expected = std::min<std::uint64_t>(announced, kReadCap + chunkSize);
                data_.reserve(data_.size() + static_cast<std::size_t>(expected));
            } catch (const std::bad_alloc&) {
            }
        }
        HRESULT take(std::span<const std::uint8_t> chunk) override {
            try {
                data_.insert(data_.end(), chunk.begin(), chunk.end());
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            return S_OK;
        }
        bool wantsMore() const override { return data_.size() <= kReadCap; }

    private:
        std::vector<std::uint8_t>& data_;
    };

    BufferSink sink(data);
    return ptpCommandReadInto(device, opcode, params, sink, options);
}

PtpResult ptpCommandWriteData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                              std::span<const std::uint8_t> data) {
    TaskString context;
    std::uint32_t optimal = kDefaultChunkSize;
    const std::uint64_t size = data.size();
    {
        Values results;
        const HRESULT begun = beginDataPhase(device, WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_WRITE, opcode,
                                             params, &size, results, context);
        if (FAILED(begun)) return PtpResult{.hr = begun, .response = std::nullopt, .capped = false};
        optimal = readOptimalSize(results.get());
    }

    HRESULT status = S_OK;
    std::uint64_t offset = 0;
    while (SUCCEEDED(status) && offset < size) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(optimal, size - offset));
        std::uint32_t advance = 0;
        status = writeChunk(device, context, data.subspan(static_cast<std::size_t>(offset), chunk), advance);
        offset += advance;
    }

    return endDataPhase(device, status, context, {.missingResponseIsOk = true}, StatusFrom::Send);
}

}  // namespace wpd
