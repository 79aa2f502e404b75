/*
 * Plays the driver's part in MTP pass-through commands: it takes the parameters of one command,
 * runs the PTP operation on the simulated camera and writes back the results a host would see. An
 * operation without data is done in one call. One with data starts a Transaction, kept in
 * transactions_ under the context given to the host, which chunk commands find again and the end
 * command removes. Reads run on the camera at the start, writes at the end. An optional
 * ReplyScript, taken when the operation starts, alters sizes, counts, codes and failures along the
 * way.
 */
#include "wpd/mtp_endpoint.h"

#include <algorithm>
#include <cwchar>

#include "wpd/camera_link.h"
#include "wpd/keys.h"
#include "wpd/values_access.h"

namespace sim::detail {
namespace {

// The command ids execute accepts. 12 finishes an operation in one call; 13 or 14 opens a
// transfer, 15 or 16 moves its chunks and 17 closes it.
enum Command : DWORD {
    kWithoutData = 12,
    kWithDataToRead = 13,
    kWithDataToWrite = 14,
    kReadData = 15,
    kWriteData = 16,
    kEndDataTransfer = 17,
};

// Results as a driver writes them: its own status for the command first, S_OK when all
// is well.
wpd::ComPtr<IPortableDeviceValues> newResults(HRESULT driverStatus = S_OK) {
    auto results = newValues();
    // This status is apart from what the call returns: a refused command returns S_OK and carries
    // the failure in here, so a host has to look at both.
    putError(results.get(), wpd::WPD_PROPERTY_COMMON_HRESULT, driverStatus);
    return results;
}

// Whether the script has the driver refuse this command of the operation.
bool refuses(const std::optional<ReplyScript>& script, int command) {
    return script && script->refuseHr && script->refuseCommand == command;
}

// The results of a refused command: the failed status and nothing else.
HRESULT refuse(const ReplyScript& script, wpd::ComPtr<IPortableDeviceValues>& results) {
    results = newResults(*script.refuseHr);
    return S_OK;
}

constexpr std::uint8_t kPadding = 0xCD;

// The opcode and parameters of a command that starts an operation; nullopt when either is
// missing.
std::optional<PtpOperation> operationOf(IPortableDeviceValues* parameters, DataPhase phase) {
    auto opcode = readU32(parameters, wpd::WPD_PROPERTY_MTP_EXT_OPERATION_CODE);
    auto params = readU32List(parameters, wpd::WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS);
    // A PTP opcode has 16 bits; a larger value is turned down, as the cast would otherwise make
    // 0x11001 into 0x1001.
    if (!opcode || !params || *opcode > 0xFFFF) return std::nullopt;
    PtpOperation op;
    op.opcode = static_cast<std::uint16_t>(*opcode);
    op.params = std::move(*params);
    op.phase = phase;
    return op;
}

// The answer of a camera that does not serve the operation: a response code, no data.
PtpOutcome answerOnly(std::uint16_t code) {
    PtpOutcome outcome;
    outcome.responseCode = code;
    return outcome;
}

void traceOperation(DeviceCall& call, const PtpOperation& op) {
    call.entry().opcode = op.opcode;
    call.entry().params = op.params;
}

std::optional<std::uint32_t> optimalSizeFor(const DeviceSettings& settings, const std::optional<ReplyScript>& script) {
    if (script && script->omitOptimalSize) return std::nullopt;
    if (script && script->optimalSize) return script->optimalSize;
    return settings.ptpOptimalSize;
}

// The response as the host sees it; nullopt when the driver leaves it out.
std::optional<std::uint32_t> reportedResponse(const DeviceState& device, const PtpOutcome& outcome,
                                              const std::optional<ReplyScript>& script) {
    // The order matters: either omission beats a scripted code, and a scripted code beats the
    // camera's.
    if (script && script->omitResponseCode) return std::nullopt;
    if (outcome.handshakeStep && settingsOf(device).omitHandshakeResponseCode) return std::nullopt;
    if (script && script->responseCode) return script->responseCode;
    return outcome.responseCode;
}

void putResponse(IPortableDeviceValues* results, const std::optional<std::uint32_t>& response,
                 const PtpOutcome& outcome) {
    if (response) putU32(results, wpd::WPD_PROPERTY_MTP_EXT_RESPONSE_CODE, *response);
    // The parameter list is put even when it is empty or the response code was left out.
    auto params = newPropVariantCollection();
    for (std::uint32_t p : outcome.responseParams) appendU32(params.get(), p);
    putUnknown(results, wpd::WPD_PROPERTY_MTP_EXT_RESPONSE_PARAMS, params.get());
}

void recordFinished(const DeviceState& device, const PtpOperation& op, std::uint64_t dataInSize,
                    const std::optional<std::uint32_t>& response) {
    PtpRecord record;
    record.opcode = op.opcode;
    record.params = op.params;
    record.dataOut = op.dataOut;
    record.dataInSize = dataInSize;
    record.responseCode = response;
    recordPtp(device.id, std::move(record));
}

// The number fills the first group and the device's serial the last, both in hex: serial 10 and
// number 3 give {00000003-4D54-5058-8000-00000000000A}.
std::wstring contextText(std::uint64_t serial, std::uint32_t number) {
    wchar_t text[64];
    std::swprintf(text, 64, L"{%08X-4D54-5058-8000-%012llX}", number, static_cast<unsigned long long>(serial));
    return text;
}

}  // namespace

HRESULT MtpEndpoint::execute(DeviceCall& call, DWORD commandId, IPortableDeviceValues* parameters,
                             wpd::ComPtr<IPortableDeviceValues>& results) {
    switch (commandId) {
        case kWithoutData: return withoutData(call, parameters, results);
        case kWithDataToRead: return startTransfer(call, DataPhase::In, parameters, results);
        case kWithDataToWrite: return startTransfer(call, DataPhase::Out, parameters, results);
        case kReadData: return readData(call, parameters, results);
        case kWriteData: return writeData(call, parameters, results);
        case kEndDataTransfer: return endTransfer(call, parameters, results);
        default: return kNotSupported;
    }
}

void MtpEndpoint::clear() {
    std::map<std::wstring, std::shared_ptr<Transaction>> ended;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock and ended outside it, so endTransaction does not run with
        // mutex_ held and commands that come meanwhile find no transaction.
        ended.swap(transactions_);
    }
    for (const auto& [context, transaction] : ended) endTransaction(*transaction->device, transaction.get());
}

HRESULT MtpEndpoint::withoutData(DeviceCall& call, IPortableDeviceValues* parameters,
                                 wpd::ComPtr<IPortableDeviceValues>& results) {
    auto op = operationOf(parameters, DataPhase::None);
    if (!op) return E_INVALIDARG;
    traceOperation(call, *op);
    DeviceState& device = call.device();
    const std::optional<ReplyScript> script = takeScript(device, op->opcode);
    // A refusal comes before admitOperation, so the operation neither reaches the camera nor is
    // recorded by recordFinished.
    if (refuses(script, kRefuseStart)) return refuse(*script, results);
    // A code from admitOperation is the final answer: runOnCamera is not called, and the script's
    // response settings are not applied to it.
    const std::optional<std::uint16_t> answered = admitOperation(device, op->opcode, nullptr);
    const PtpOutcome outcome = answered ? answerOnly(*answered) : runOnCamera(device, *op);
    const auto response = reportedResponse(device, outcome, answered ? std::nullopt : script);
    results = newResults();
    putResponse(results.get(), response, outcome);
    recordFinished(device, *op, 0, response);
    return S_OK;
}

HRESULT MtpEndpoint::startTransfer(DeviceCall& call, DataPhase phase, IPortableDeviceValues* parameters,
                                   wpd::ComPtr<IPortableDeviceValues>& results) {
    auto op = operationOf(parameters, phase);
    if (!op) return E_INVALIDARG;
    traceOperation(call, *op);
    DeviceState& device = call.device();

    auto transaction = std::make_shared<Transaction>();
    transaction->device = call.session()->device;
    transaction->script = takeScript(device, op->opcode);
    const auto& script = transaction->script;
    if (refuses(script, kRefuseStart)) return refuse(*script, results);
    // The transaction's address stands for it from here on: the same pointer goes to
    // endTransaction when it is ended, replaced or cleared.
    transaction->answered = admitOperation(device, op->opcode, transaction.get());
    std::optional<std::uint64_t> announced;
    if (phase == DataPhase::In) {
        // The camera answers now; its data are then read in chunks. One that answers at once
        // sends no data.
        if (transaction->answered) {
            transaction->outcome = answerOnly(*transaction->answered);
            transaction->dataIn = bytesData({});
        } else {
            transaction->outcome = runOnCamera(device, *op);
            // Scripted data take the place of the camera's, but the operation has still run and
            // its outcome is the one reported at the end.
            transaction->dataIn = script && script->data ? bytesData(*script->data) : transaction->outcome.dataIn;
            // For a read dataIn is never null after this, which readData and endTransfer rely on
            // when they ask its size.
            if (!transaction->dataIn) transaction->dataIn = bytesData({});
        }
        if (!(script && script->omitTotal)) {
            // Only the announcement differs when it is scripted: with 1000 bytes of data and an
            // announced total of 1500, the chunks still end after 1000.
            announced = script && script->announcedTotal && !transaction->answered ? *script->announcedTotal
                                                                                   : transaction->dataIn->size();
        }
    }
    transaction->operation = std::move(*op);

    // A driver that names no context keeps one transaction of the session without a name.
    const bool named = !(script && script->omitContext);
    std::wstring context;
    std::shared_ptr<Transaction> replaced;
    {
        std::lock_guard lock(mutex_);
        context = named ? contextText(device.serial, nextContext_++) : std::wstring();
        // A second unnamed transfer takes the place of the first, whose pointer is carried out of
        // the lock so that it can be ended there.
        replaced = std::exchange(transactions_[context], transaction);
    }
    if (replaced) endTransaction(*replaced->device, replaced.get());
    results = newResults();
    if (named) putString(results.get(), wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context);
    if (announced) putU64(results.get(), wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE, *announced);
    if (auto optimal = optimalSizeFor(settingsOf(device), script))
        putU32(results.get(), wpd::WPD_PROPERTY_MTP_EXT_OPTIMAL_TRANSFER_BUFFER_SIZE, *optimal);
    return S_OK;
}

std::shared_ptr<MtpEndpoint::Transaction> MtpEndpoint::transactionOf(IPortableDeviceValues* parameters,
                                                                     std::wstring* contextOut) {
    auto context = readString(parameters, wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT);
    // A host that sends no context looks for the unnamed transaction, which startTransfer stores
    // under an empty name.
    if (!context) context.emplace();
    std::lock_guard lock(mutex_);
    auto it = transactions_.find(*context);
    if (it == transactions_.end()) return nullptr;
    if (contextOut) *contextOut = *context;
    return it->second;
}

HRESULT MtpEndpoint::readData(DeviceCall& call, IPortableDeviceValues* parameters,
                              wpd::ComPtr<IPortableDeviceValues>& results) {
    auto transaction = transactionOf(parameters);
    const auto asked = readU32(parameters, wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_READ);
    if (asked) call.entry().bytes = *asked;
    // A read on a transfer opened for writing is turned down too; dataIn is set only for reads.
    if (!transaction || !asked || transaction->operation.phase != DataPhase::In) return E_INVALIDARG;

    std::uint64_t offset = 0;
    std::size_t n = 0;
    bool pad = false;
    {
        std::lock_guard lock(mutex_);
        const auto& script = transaction->script;
        // Counted before the checks, so a failed or refused command uses up its number while the
        // offset stays: the next command reads the bytes this one would have.
        const int command = ++transaction->chunkCommands;
        if (script && script->failChunk == command) return script->failChunkHr;
        if (refuses(script, command)) return refuse(*script, results);
        // At 900 of 1000 bytes, a request for 256 gives n = 100. A scripted chunk size can lower
        // that but not raise it. At the end of the data n is 0 and the call still succeeds.
        const std::uint64_t left = transaction->dataIn->size() - transaction->offset;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(*asked, left));
        if (script && transaction->chunkIndex < script->chunkSizes.size())
            n = std::min<std::size_t>(n, script->chunkSizes[transaction->chunkIndex++]);
        pad = script && script->padShortReads;
        offset = transaction->offset;
        transaction->offset += n;
    }
    results = newResults();
    const ObjectData& data = *transaction->dataIn;
    // A driver that hands back the whole buffer it was given, whatever the camera sent.
    const std::size_t size = pad ? std::max<std::size_t>(n, *asked) : n;
    // With padding, 100 bytes read into a request for 256 give a buffer of 256 whose last 156
    // bytes are kPadding; the count put below remains 100.
    putBuffer(results.get(), wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, size, [&](std::uint8_t* out) {
        data.read(offset, out, n);
        std::fill(out + n, out + size, kPadding);
    });
    putU32(results.get(), wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_READ, static_cast<ULONG>(n));
    return S_OK;
}

HRESULT MtpEndpoint::writeData(DeviceCall& call, IPortableDeviceValues* parameters,
                               wpd::ComPtr<IPortableDeviceValues>& results) {
    auto transaction = transactionOf(parameters);
    const auto toWrite = readU32(parameters, wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_WRITE);
    auto chunk = readBuffer(parameters, wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA);
    if (toWrite) call.entry().bytes = *toWrite;
    if (chunk) call.entry().data = *chunk;
    if (!transaction || !toWrite || !chunk || transaction->operation.phase != DataPhase::Out) return E_INVALIDARG;

    // Neither the stated count nor the buffer is taken alone: 4096 stated with 1000 bytes present
    // gives 1000.
    const std::size_t n = std::min<std::size_t>(*toWrite, chunk->size());
    std::optional<std::uint32_t> reported = static_cast<std::uint32_t>(n);
    {
        std::lock_guard lock(mutex_);
        const auto& script = transaction->script;
        const int command = ++transaction->chunkCommands;
        // A failed or refused chunk adds nothing to dataOut, so sending it again does not double
        // its bytes.
        if (script && script->failChunk == command) return script->failChunkHr;
        if (refuses(script, command)) return refuse(*script, results);
        if (script && transaction->chunkIndex < script->writtenCounts.size())
            reported = script->writtenCounts[transaction->chunkIndex++];
        // A device that reports fewer bytes took only those; the host sends the rest again.
        std::size_t taken = n;
        // With n = 1000, a reported 600 keeps the first 600 bytes. A missing count, 0 or one above
        // n keeps all 1000.
        if (reported && *reported > 0 && *reported < n) taken = *reported;
        auto& out = transaction->operation.dataOut;
        out.insert(out.end(), chunk->begin(), chunk->begin() + static_cast<std::ptrdiff_t>(taken));
    }
    results = newResults();
    if (reported) putU32(results.get(), wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_WRITTEN, *reported);
    return S_OK;
}

HRESULT MtpEndpoint::endTransfer(DeviceCall& call, IPortableDeviceValues* parameters,
                                 wpd::ComPtr<IPortableDeviceValues>& results) {
    std::wstring context;
    auto transaction = transactionOf(parameters, &context);
    if (!transaction) return E_INVALIDARG;
    {
        std::lock_guard lock(mutex_);
        // Once removed, a later end with the same context gets E_INVALIDARG; the local pointer
        // keeps the transaction alive for the steps below.
        transactions_.erase(context);
    }
    // The driver has the end, refused or not: the camera's transaction is over.
    DeviceState& device = call.device();
    endTransaction(device, transaction.get());
    call.entry().opcode = transaction->operation.opcode;
    // A write refused here never reaches the camera, though its data have arrived, and no record
    // is made.
    if (refuses(transaction->script, kRefuseEnd)) return refuse(*transaction->script, results);
    const PtpOperation& op = transaction->operation;
    // A write is carried out once all its data have arrived.
    PtpOutcome outcome = transaction->outcome;
    if (op.phase == DataPhase::Out) {
        outcome = transaction->answered ? answerOnly(*transaction->answered) : runOnCamera(device, op);
    }
    const auto response = reportedResponse(device, outcome, transaction->answered ? std::nullopt : transaction->script);
    results = newResults();
    putResponse(results.get(), response, outcome);
    // For a read this is the full size of the data, however much of it the host fetched.
    recordFinished(device, op, op.phase == DataPhase::In ? transaction->dataIn->size() : 0, response);
    return S_OK;
}

}  // namespace sim::detail
