// How the host asked the bridge to talk: the protocol level, the progress interval of
// downloads and whether the camera makers' own lines are written. Set once by the process
// entry before any thread starts (tests may set it between runs), read everywhere a line
// form depends on it.
#pragma once

#include <chrono>

namespace events {

struct OutputOptions {
    int protocol = 1;                               // 1: today's lines, byte for byte; 2: protocol 2
    std::chrono::milliseconds progressInterval{0};  // 0: one download_progress at the end only
    // Protocol 2: false leaves out canon_event_data, sony_prop_data, wpd_event, object_added
    // and the info messages (--maker-lines off).
    bool makerLines = true;
};

const OutputOptions& outputOptions();
void setOutputOptions(const OutputOptions& options);

}  // namespace events
