// What is still alive when the process ends, for a test that runs a program on the platform
// in a process of its own (the native binary, or brindle.exe on the COM server DLL): when
// BRINDLE_SIM_COUNTS names a file, the counts go there as one JSON line, for example
// {"live_com_objects":0,"outstanding_task_blocks":0}
#pragma once

namespace sim::detail {

// Reads BRINDLE_SIM_COUNTS. The counts are written by the destructor of a static object
// made here, so after every static object made later is gone.
void reportCountsAtExit();

}  // namespace sim::detail
