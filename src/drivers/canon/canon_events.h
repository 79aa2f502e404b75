// An EOS body's event poll (GetEvent) and what its records tell: the data is passed on as
// canon_event_data, as the poll always has; in protocol 2 the pictures it tells of wait for
// the next poll's result, and the settings' values and allowed lists go into what the driver
// knows. Commands that need the camera's word (a setting's confirmation, the result of its
// autofocus) read it here too.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "camera/camera.h"
#include "drivers/canon/focus_records.h"
#include "drivers/known_settings.h"
#include "wpd/busy.h"

namespace drivers {

class CanonEvents {
public:
    explicit CanonEvents(KnownSettings& settings) : settings_(settings) {}

    // One GetEvent. Its lines carry no request's id, whoever reads.
    struct Read {
        wpd::PtpResult status;
        bool anyRecord = false;             // the data held a record besides its terminator
        std::vector<CanonFocusSign> focus;  // what its records told of the autofocus (protocol 2)
    };
    Read read(camera::Camera& camera);
    // One GetEvent, asked again while the camera answers busy, for up to `within`.
    Read readWhileBusy(camera::Camera& camera, std::chrono::milliseconds within = wpd::kBusyWithin);

    // The pictures read since the last call, in the camera's order.
    std::vector<camera::Picture> takePictures();
    // The session ended.
    void clear() {
        pictures_.clear();
        olcVersion_.reset();
    }

private:
    KnownSettings& settings_;
    std::vector<camera::Picture> pictures_;
    std::optional<std::uint32_t> olcVersion_;  // the layout of its OLC records, once told
};

}  // namespace drivers
