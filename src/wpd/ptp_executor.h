// Runs one PTP operation on an open WPD device through the MTP extension commands, one
// entry point per data-phase shape. Each returns the HRESULT of the WPD exchange and hands
// back the PTP response code; the response code is written only from the final results or
// through the not-found mapping, so callers start it at 0.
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

// Appends the data phase to `data`. When `capped` is given, it tells whether reading
// stopped at the read cap with the data phase not known to be complete.
HRESULT ptpCommandReadData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                           std::vector<std::uint8_t>& data, std::uint32_t& responseCode, bool mapNotFoundToOk,
                           bool* capped = nullptr);

// Always maps an absent response code to OK.
HRESULT ptpCommandWriteData(IPortableDevice* device, std::uint32_t opcode, const ptp::Params& params,
                            std::span<const std::uint8_t> data, std::uint32_t& responseCode);

}  // namespace wpd
