// The lines of a control pipe, as its reader takes them in: split at line feeds (a CR before
// one is dropped), blank lines skipped, lines over 1 MiB ignored, every other line applied
// through the driver, and what is wrong told as "<path>:<line number>: <message>". The
// readers (POSIX and Windows) only bring the bytes.
#pragma once

#include <cstddef>
#include <string>

#include "sim/world_file.h"

namespace sim::detail {

class ControlLines {
public:
    ControlLines(std::string path, WorldDriver& driver) : path_(std::move(path)), driver_(driver) {}

    // Bytes as they arrive; every whole line among them is applied.
    void add(const char* bytes, std::size_t n);
    // The writer has gone (or the file ended): what is left is the last line.
    void end();
    // Part of a line has come and waits for the rest.
    bool partial() const { return !pending_.empty(); }

private:
    void takeLines(bool endOfInput);
    void handle(std::string line);
    void tell(std::size_t line, const std::string& message) const;

    std::string path_;
    WorldDriver& driver_;
    std::string pending_;
    bool skipping_ = false;  // dropping the rest of an over-long line
    std::size_t lineNumber_ = 0;
};

}  // namespace sim::detail
