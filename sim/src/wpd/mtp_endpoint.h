// The MTP extension commands of one session: PTP operations without a data phase, and the
// transactions of operations with one (start, chunks, end), each named by its transfer
// context.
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

private:
    struct Transaction {
        PtpOperation operation;
        std::optional<ReplyScript> script;
        PtpOutcome outcome;                          // data in: the camera's answer, known at the start
        std::shared_ptr<const ObjectData> dataIn;    // data in: what the host reads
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

    // The transaction named in the parameters; null when there is none.
    std::shared_ptr<Transaction> transactionOf(IPortableDeviceValues* parameters, std::wstring* context = nullptr);

    std::mutex mutex_;
    std::map<std::wstring, std::shared_ptr<Transaction>> transactions_;
    std::uint32_t nextContext_ = 1;
};

}  // namespace sim::detail
