// Standard input as the command reader reads it on POSIX: the bytes of file descriptor 0, and
// the end of input as soon as the end of the run is asked for (app/stop_request.h), however
// long the host leaves its end of the pipe open without writing.
#pragma once

#ifndef _WIN32

#include <streambuf>

namespace app {

class StandardInput final : public std::streambuf {
public:
    explicit StandardInput(int fd = 0) : fd_(fd) {}

protected:
    int_type underflow() override;

private:
    int fd_;
    char buffer_[65536];
};

}  // namespace app

#endif
