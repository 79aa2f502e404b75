// How the host asked the bridge to talk: the protocol level and the progress interval of
// downloads. Set once by the process entry before any thread starts (tests may set it
// between runs), read everywhere a line form depends on it.
#pragma once

#include <chrono>

namespace events {

struct OutputOptions {
    int protocol = 1;                               // 1: today's lines, byte for byte; 2: protocol 2
    std::chrono::milliseconds progressInterval{0};  // 0: one download_progress at the end only
};

const OutputOptions& outputOptions();
void setOutputOptions(const OutputOptions& options);

}  // namespace events
