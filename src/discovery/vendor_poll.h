// Vendor event polling: connected Canon cameras are asked for their event data, Sony
// cameras for their device property data, once per monitor cycle.
#pragma once

#include "discovery/registry.h"

namespace discovery {

// Polls one camera whose session is open (Canon or Sony; others are skipped). A failed
// poll ends the session: error line, not wanted any more, closed, session_closed.
void pollVendorEvents(CameraRecord& record);

}  // namespace discovery
