// Runs one PTP operation on an open WPD device through the MTP extension commands, one
// entry point per data-phase shape. Once the driver has opened a data phase's transaction,
// its end command is sent on every path (complete, a failed read or write, a sink that
// takes no more): a camera left in the middle of a transaction answers nothing else. Each answers with one PtpResult: the HRESULT of the WPD
// exchange, the camera's response code (0 unless the final results held one, or the
// missing-code option made it OK) and whether the data phase stopped at its receiver's limit.
//
// A command whose results carry a failed WPD_PROPERTY_COMMON_HRESULT (the driver's own
// status: S_OK from SendCommand only says that the driver received the command) fails with
// that HRESULT, exactly as if SendCommand had returned it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "wpd/platform.h"
#include "wpd/ptp.h"

namespace wpd {

// Default chunk size, also when the device reports an optimal size of 0.
constexpr std::uint32_t kDefaultChunkSize = 0x10000;
// Total data size of a data-in phase whose length the device does not announce.
constexpr std::uint64_t kUnknownDataSize = 0xFFFFFFFFull;
// No further chunk is requested once the buffer holds more than this.
constexpr std::size_t kReadCap = 0x4000000;
// What reading a value absent from a result set returns.
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
// A known-size data-in phase in which the device delivered a chunk without bytes: the
// transfer cannot advance, so it ends as a failure with this status.
constexpr HRESULT kTransferStalled = HRESULT_FROM_WIN32(38 /* ERROR_HANDLE_EOF */);

// How one operation is run.
struct PtpOptions {
    // A final result without a response code counts as OK (some drivers answer the steps of
    // a vendor handshake that way); otherwise the operation fails with kNotFound.
    bool missingResponseIsOk = false;
};

struct PtpResult {
    HRESULT hr = S_OK;  // the WPD exchange
    // The camera's response code: read from the final results, or OK through the
    // missing-code option; nothing when none was read.
    std::optional<std::uint32_t> response;
    // A data-in phase's receiver took no more while the camera had more to give (the read
    // cap of ptpCommandReadData, or a sink's wantsMore()); the rest was read and dropped.
    bool capped = false;

    // The response code as lines show it: 0 when none was read.
    std::uint32_t responseCode() const { return response.value_or(0); }
    bool succeeded() const { return ptp::succeeded(hr, responseCode()); }
};

// Operations run one after the other on one status, as a shutter pair or a handshake runs
// them: each only while all before it succeeded. The result is the last operation's, except
// that a run shows the last response code the camera gave: an operation that read none (a
// failed send) keeps the code of the one before.
class PtpRun {
public:
    template <class Operation>
    PtpRun& then(Operation&& operation) {
        if (failed_) return *this;
        PtpResult next = std::forward<Operation>(operation)();
        if (!next.response) next.response = result_.response;
        result_ = next;
        failed_ = !result_.succeeded();
        return *this;
    }

    const PtpResult& result() const { return result_; }

private:
    PtpResult result_;
    bool failed_ = false;
};

PtpResult ptpCommandNoData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                           PtpOptions options = {});

// Where the chunks of a data-in phase go as they arrive.
class DataSink {
public:
    virtual ~DataSink() = default;
    // Once, before the first chunk is asked for, with the size the device announced
    // (kUnknownDataSize when it announced none) and the chunk size it asked for.
    virtual void begin(std::uint64_t announced, std::uint32_t chunkSize) = 0;
    // One chunk, as many bytes as the device says it read. A failure is the operation's
    // failure: the sink is handed nothing more, the rest of the data phase is read and
    // dropped (so that the camera finishes its transaction), the end command is sent, and
    // the failure is returned.
    virtual HRESULT take(std::span<const std::uint8_t> chunk) = 0;
    // Asked before every chunk: false hands the sink nothing more; the rest of the data
    // phase is read and dropped, then ended as usual, and the result says it was capped.
    virtual bool wantsMore() const = 0;
};

// Appends the data phase to `data`, taking no further chunk once it holds more than
// kReadCap bytes (the rest is read and dropped).
PtpResult ptpCommandReadData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                             std::vector<std::uint8_t>& data, PtpOptions options = {});

// Hands the data phase to `sink` chunk by chunk, with no cap of its own.
PtpResult ptpCommandReadInto(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params, DataSink& sink,
                             PtpOptions options = {});

// Always maps an absent response code to OK. A driver that names no transfer context for
// the write is served without one.
PtpResult ptpCommandWriteData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                              std::span<const std::uint8_t> data);

}  // namespace wpd
