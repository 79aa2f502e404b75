// The MTP extension commands of one session: PTP operations without a data phase, and the
// transactions of operations with one (start, chunks, end), each named by its transfer
// context. The camera stays in the middle of a transaction until its end comes, answering
// every other operation with DeviceBusy meanwhile; a session that closes ends its own.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cameras/camera.h"
#include "wpd/com_ptr.h"
#include "wpd/session.h"

namespace sim::detail {

class MtpEndpoint {
public:
    // Runs one command of WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS. `call` carries the trace
    // entry; the results are set only on success.
    HRESULT execute(DeviceCall& call, DWORD commandId, IPortableDeviceValues* parameters,
                    wpd::ComPtr<IPortableDeviceValues>& results);
    // Forgets every open transaction (the session closes).
    void clear();
    ~MtpEndpoint() { clear(); }

private:
    struct Transaction {
        std::shared_ptr<DeviceState> device;
        PtpOperation operation;
        // The camera answered at once with this code instead of serving the operation: no
        // data phase (DeviceBusy, or an answer rule of the world).
        std::optional<std::uint16_t> answered;
        std::optional<ReplyScript> script;
        PtpOutcome outcome;                        // data in: the camera's answer, known at the start
        std::shared_ptr<const ObjectData> dataIn;  // data in: what the host reads
        std::uint64_t offset = 0;
        std::size_t chunkIndex = 0;
        int chunkCommands = 0;
    };

    HRESULT withoutData(DeviceCall& call, IPortableDeviceValues* parameters,
                        wpd::ComPtr<IPortableDeviceValues>& results);
    HRESULT startTransfer(DeviceCall& call, DataPhase phase, IPortableDeviceValues* parameters,
                          wpd::ComPtr<IPortableDeviceValues>& results);
    HRESULT readData(DeviceCall& call, IPortableDeviceValues* parameters, wpd::ComPtr<IPortableDeviceValues>& results);
    HRESULT writeData(DeviceCall& call, IPortableDeviceValues* parameters, wpd::ComPtr<IPortableDeviceValues>& results);
    HRESULT endTransfer(DeviceCall& call, IPortableDeviceValues* parameters,
                        wpd::ComPtr<IPortableDeviceValues>& results);

    // The transaction named in the parameters; null when there is none. Parameters that name
    // no context name the one transaction of the session that was started without one.
    std::shared_ptr<Transaction> transactionOf(IPortableDeviceValues* parameters, std::wstring* context = nullptr);

    std::mutex mutex_;
    std::map<std::wstring, std::shared_ptr<Transaction>> transactions_;
    std::uint32_t nextContext_ = 1;
};

}  // namespace sim::detail
