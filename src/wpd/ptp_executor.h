// Runs one PTP operation on an open WPD device through the MTP extension commands, one
// entry point per data-phase shape. Each returns the HRESULT of the WPD exchange and hands
// back the PTP response code; the response code is written only from the final results or
// through the not-found mapping, so callers start it at 0.
//
// A command whose results carry a failed WPD_PROPERTY_COMMON_HRESULT (the driver's own
// status: S_OK from SendCommand only says that the driver received the command) fails with
// that HRESULT, exactly as if SendCommand had returned it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "wpd/platform.h"
#include "wpd/ptp.h"

namespace wpd {

// Default chunk size, and the write chunk when the device reports an optimal size of 0.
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

HRESULT ptpCommandNoData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                         std::uint32_t& responseCode, bool mapNotFoundToOk);

// Where the chunks of a data-in phase go as they arrive.
class DataSink {
public:
    virtual ~DataSink() = default;
    // Once, before the first chunk is asked for, with the size the device announced
    // (kUnknownDataSize when it announced none) and the chunk size it asked for.
    virtual void begin(std::uint64_t announced, std::uint32_t chunkSize) = 0;
    // One chunk, as many bytes as the device says it read. A failure ends the transfer as a
    // failing chunk command does: no end command, and the failure is returned.
    virtual HRESULT take(std::span<const std::uint8_t> chunk) = 0;
    // Asked before every chunk: false ends the data phase there, with the end command.
    virtual bool wantsMore() const = 0;
};

// Appends the data phase to `data`, asking for no further chunk once it holds more than
// kReadCap bytes.
HRESULT ptpCommandReadData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                           std::vector<std::uint8_t>& data, std::uint32_t& responseCode, bool mapNotFoundToOk);

// Hands the data phase to `sink` chunk by chunk, with no cap of its own.
HRESULT ptpCommandReadInto(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params, DataSink& sink,
                           std::uint32_t& responseCode, bool mapNotFoundToOk);

// Always maps an absent response code to OK.
HRESULT ptpCommandWriteData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                            std::span<const std::uint8_t> data, std::uint32_t& responseCode);

}  // namespace wpd
