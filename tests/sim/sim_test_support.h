// What the simulated-platform tests share beside the fixture (support/sim_fixture.h): a
// small client that runs PTP operations through SendCommand the way a WPD program does, and
// an event sink that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/world.h"
#include "wpd/com_ptr.h"
#include "wpd/keys.h"

namespace simtest {

// Values naming one MTP extension command.
wpd::ComPtr<IPortableDeviceValues> mtpCommand(const PROPERTYKEY& command);
// The same for a command that starts an operation (12, 13 or 14), with its opcode and
// parameters.
wpd::ComPtr<IPortableDeviceValues> mtpOperation(const PROPERTYKEY& command, std::uint16_t opcode,
                                                const std::vector<std::uint32_t>& params);

struct PtpResult {
    HRESULT hr = S_OK;                      // the first failing step, or the last one
    std::optional<std::uint32_t> response;  // RESPONSE_CODE of the final results
    std::optional<std::uint64_t> total;     // TOTAL_DATA_SIZE of a data-in phase
    std::optional<std::uint32_t> optimal;   // OPTIMAL_TRANSFER_BUFFER_SIZE
    std::vector<std::uint8_t> data;         // the data-in phase
    int chunkCommands = 0;                  // READ_DATA or WRITE_DATA commands sent
};

PtpResult ptpNoData(IPortableDevice* device, std::uint16_t opcode, const std::vector<std::uint32_t>& params);
// Reads in chunks of `chunk` bytes (0: the optimal size the device reports) until the
// announced size arrived or, for an unknown size, a chunk comes back short.
PtpResult ptpRead(IPortableDevice* device, std::uint16_t opcode, const std::vector<std::uint32_t>& params,
                  std::uint32_t chunk = 0);
PtpResult ptpWrite(IPortableDevice* device, std::uint16_t opcode, const std::vector<std::uint32_t>& params,
                   const std::vector<std::uint8_t>& data, std::uint32_t chunk = 0);
// The first command of a data-in operation alone, which leaves the camera in the middle of
// its transaction: the transfer context (empty when there is none).
std::wstring ptpStartRead(IPortableDevice* device, std::uint16_t opcode, const std::vector<std::uint32_t>& params,
                          PtpResult& result);
// END_DATA_TRANSFER of the transaction the context names (none for an empty one).
PtpResult ptpEnd(IPortableDevice* device, const std::wstring& context);

// An IPortableDeviceEventCallback that records every event and the thread it came on.
class RecordingSink final : public IPortableDeviceEventCallback {
public:
    struct Event {
        GUID eventId{};
        std::wstring deviceId;
        std::wstring objectId;
        std::wstring persistentId;        // WPD_OBJECT_PERSISTENT_UNIQUE_ID
        std::wstring parentPersistentId;  // WPD_EVENT_PARAMETER_OBJECT_PARENT_PERSISTENT_UNIQUE_ID
        std::thread::id thread;
    };

    static wpd::ComPtr<RecordingSink> make() { return wpd::ComPtr<RecordingSink>::adopt(new RecordingSink()); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnEvent(IPortableDeviceValues* parameters) override;

    // Runs inside OnEvent, after the event is recorded.
    void setAction(std::function<void()> action);
    // Waits up to two seconds for at least n events.
    bool waitFor(std::size_t n);
    std::vector<Event> events() const;
    ULONG references() const { return refs_.load(); }
    bool inCallback() const { return inCallback_.load(); }

private:
    RecordingSink() = default;

    std::atomic<ULONG> refs_{1};
    std::atomic<bool> inCallback_{false};
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Event> events_;
    std::function<void()> action_;
};

}  // namespace simtest
