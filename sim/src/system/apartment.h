// Per-thread COM initialisation state.
#pragma once

namespace sim::detail {

// Whether the calling thread has initialised COM and not yet uninitialised it.
bool comInitializedOnThisThread();

}  // namespace sim::detail
