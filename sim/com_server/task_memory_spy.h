// The count of outstanding task-allocator blocks in the COM server DLL, kept by a malloc spy
// registered with ole32: the system's CoTaskMemAlloc and CoTaskMemFree do the work, whoever
// calls them (the platform, the program, ole32 itself), and the spy counts as the native
// platform's own allocator does.
#pragma once

namespace sim::com_server {

// Registers the spy for the rest of the process (the DLL is never unloaded). Blocks that
// were handed out before are not counted, nor their release. When ole32 refuses the spy,
// the count reads -1: nothing is counted, and a check for 0 must not pass.
void startCountingTaskBlocks();

}  // namespace sim::com_server
