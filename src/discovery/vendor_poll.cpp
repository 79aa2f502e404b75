/*
 * Asks a camera for its maker's data with one PTP read, chosen from two constant descriptions, and
 * turns the answer into a vendor data line. A failure ends the session instead, and the record
 * carries the last Sony data from one poll to the next.
 */
#include "discovery/vendor_poll.h"

#include <vector>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "session/session.h"
#include "wpd/ptp_executor.h"

namespace discovery {
namespace {

struct PollOperation {
    std::uint32_t opcode;
    bool mapNotFoundToOk;
    events::lines::VendorData line;
};

constexpr PollOperation kCanonPoll{0x9116, false, events::lines::VendorData::CanonEvents};
constexpr PollOperation kSonyPoll{0x9209, true, events::lines::VendorData::SonyProperties};

}  // namespace

void pollVendorEvents(CameraRecord& record) {
    // Canon is tested first, so it wins if both flags are set.
    const PollOperation* poll = record.isCanon ? &kCanonPoll : record.isSony ? &kSonyPoll : nullptr;
    if (poll == nullptr) return;

    std::vector<std::uint8_t> data;
    std::uint32_t rc = 0;
    const HRESULT hr = wpd::ptpCommandReadData(record.device.get(), poll->opcode, {}, data, rc, poll->mapNotFoundToOk);
    if (!ptp::succeeded(hr, rc)) {
        events::emitEvent(events::lines::pollError(record.id, hr, rc));
        record.wantConnected = false;
        session::closeSession(record);
        events::emitEvent(events::lines::sessionClosed(record.id));
        return;
    }
    // An empty answer leaves lastPropData alone, so under protocol 2 the Sony answers A, empty, A
    // write A only once.
    if (data.empty()) return;
    // Protocol 2 passes Sony property data on only when it changed since the last line.
    if (poll->line == events::lines::VendorData::SonyProperties && events::outputOptions().protocol == 2) {
        if (data == record.lastPropData) return;
        record.lastPropData = data;
    }
    events::emitEvent(events::lines::vendorData(poll->line, record.id, data));
}

}  // namespace discovery
