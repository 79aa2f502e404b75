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
    if (FAILED(CoCreateInstance(CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IPortableDeviceValues, values.putVoid()))) {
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
// read leaves the result of SendCommand.
HRESULT sendCommand(IPortableDevice* device, IPortableDeviceValues* values, Values& results) {
    const HRESULT sent = device->SendCommand(0, values, results.put());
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
    chain.then([&] { return values->SetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_OPERATION_CODE, opcode); })
        .then([&] { return values->SetIUnknownValue(WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS, collection); });
}

// Opens a data-phase transaction: builds the first command, sends it, and reads the
// transfer context. The caller reads what else it needs from `results`.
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
    chain.then([&] { return sendCommand(device, values.get(), results); })
        .then([&] { return results->GetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.put()); });
    return chain.status();
}

std::uint32_t readOptimalSize(IPortableDeviceValues* results) {
    ULONG optimal = 0;
    if (SUCCEEDED(results->GetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_OPTIMAL_TRANSFER_BUFFER_SIZE, &optimal))) {
        return static_cast<std::uint32_t>(optimal);
    }
    return kDefaultChunkSize;
}

// Which status a present response code leaves: the read of the code (reads) or the send
// of the end command (writes).
enum class StatusFrom { Read, Send };

// Sends the end command of a data-phase transaction when the status is still good and
// applies the response-code mapping.
PtpResult endDataPhase(IPortableDevice* device, HRESULT status, const TaskString& context, PtpOptions options,
                       StatusFrom statusFrom) {
    PtpResult result;
    result.hr = status;
    Values values = buildCommandValues(WPD_COMMAND_MTP_EXT_END_DATA_TRANSFER);
    if (FAILED(status) || !values) return result;

    values->SetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.get());
    Values results;
    const HRESULT sent = sendCommand(device, values.get(), results);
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

// One READ_DATA command; hands what arrived to the sink and reports its byte count: the
// count the driver reports, never more than the buffer it returned holds, else the buffer's
// length.
HRESULT readChunk(IPortableDevice* device, const TaskString& context, std::uint32_t chunk,
                  std::vector<std::uint8_t>& zeros, DataSink& sink, std::uint32_t& count) {
    count = 0;
    Values values = buildCommandValues(WPD_COMMAND_MTP_EXT_READ_DATA);
    if (!values) return E_OUTOFMEMORY;
    try {
        if (zeros.size() < chunk) zeros.resize(chunk);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    values->SetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.get());
    values->SetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_READ, chunk);
    values->SetBufferValue(WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, zeros.data(), chunk);

    Values results;
    StatusChain chain;
    TaskMem<BYTE> buffer;
    DWORD received = 0;
    chain.then([&] { return sendCommand(device, values.get(), results); })
        .then([&] { return results->GetBufferValue(WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, buffer.put(), &received); });
    if (!chain.ok() || buffer.get() == nullptr || received == 0) return chain.status();

    ULONG reported = 0;
    if (SUCCEEDED(results->GetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_READ, &reported))) {
        received = std::min<DWORD>(received, reported);
    }
    if (received == 0) return chain.status();
    if (const HRESULT taken = sink.take({buffer.get(), received}); FAILED(taken)) return taken;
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
    values->SetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.get());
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
    chain.then([&] {
        return CoCreateInstance(CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER, IID_IPortableDeviceValues,
                                values.putVoid());
    }).then([&] { return createCollection(collection); });
    addParameters(chain, collection.get(), params);
    chain.then([&] {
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

PtpResult ptpCommandReadInto(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                             DataSink& sink, PtpOptions options) {
    TaskString context;
    std::uint64_t total = 0;
    std::uint32_t optimal = kDefaultChunkSize;
    HRESULT status = S_OK;
    {
        Values results;
        status = beginDataPhase(device, WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_READ, opcode, params,
                                nullptr, results, context);
        if (SUCCEEDED(status)) {
            ULONGLONG announced = 0;
            if (SUCCEEDED(results->GetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE,
                                                                &announced))) {
                total = announced;
            }
            optimal = readOptimalSize(results.get());
        }
    }
    const bool unknownSize = total == kUnknownDataSize;
    if (SUCCEEDED(status)) sink.begin(total, optimal);

    std::vector<std::uint8_t> zeros;
    std::uint64_t held = 0;
    bool capped = false;
    while (SUCCEEDED(status)) {
        if (!unknownSize && held >= total) break;
        const std::uint32_t chunk =
            unknownSize ? optimal : static_cast<std::uint32_t>(std::min<std::uint64_t>(optimal, total - held));
        if (chunk == 0) break;
        if (!sink.wantsMore()) {
            capped = true;
            break;
        }

        std::uint32_t count = 0;
        status = readChunk(device, context, chunk, zeros, sink, count);
        held += count;
        if (FAILED(status)) break;
        if (unknownSize && count < chunk) break;
        if (!unknownSize && count == 0) status = kTransferStalled;
    }

    PtpResult result = endDataPhase(device, status, context, options, StatusFrom::Read);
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
    HRESULT status = S_OK;
    {
        Values results;
        status = beginDataPhase(device, WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_WRITE, opcode, params,
                                &size, results, context);
        if (SUCCEEDED(status)) optimal = readOptimalSize(results.get());
    }
    const std::uint32_t chunkSize = optimal != 0 ? optimal : kDefaultChunkSize;

    std::uint64_t offset = 0;
    while (SUCCEEDED(status) && offset < size) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, size - offset));
        std::uint32_t advance = 0;
        status = writeChunk(device, context, data.subspan(static_cast<std::size_t>(offset), chunk), advance);
        offset += advance;
    }

    return endDataPhase(device, status, context, {.missingResponseIsOk = true}, StatusFrom::Send);
}

}  // namespace wpd
