// An EOS body's event poll (GetEvent) and what its records tell: the data is passed on as
// canon_event_data, as the poll always has; in protocol 2 the pictures it tells of wait for
// the next poll's result, and the settings' values and allowed lists go into what the driver
// knows. Commands that need the camera's word (a setting's confirmation) read it here too.
#pragma once

#include <vector>

#include "camera/camera.h"
#include "drivers/known_settings.h"

namespace drivers {

class CanonEvents {
public:
    explicit CanonEvents(KnownSettings& settings) : settings_(settings) {}

    // One GetEvent. Its lines carry no request's id, whoever reads.
    struct Read {
        wpd::PtpResult status;
        bool anyRecord = false;  // the data held a record besides its terminator
    };
    Read read(camera::Camera& camera);

    // The pictures read since the last call, in the camera's order.
    std::vector<camera::Picture> takePictures();
    // The session ended.
    void clear() { pictures_.clear(); }

private:
    KnownSettings& settings_;
    std::vector<camera::Picture> pictures_;
};

}  // namespace drivers
