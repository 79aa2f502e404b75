// Standard input as the command reader reads it: the bytes of the process's standard input,
// and the end of input as soon as the end of the run is asked for (app/stop_request.h),
// however long the host leaves its end of the pipe open without writing.
//
// POSIX polls descriptor 0 beside the stop request's pipe. Windows cannot end a blocked read
// of a pipe or console reliably (CancelSynchronousIo is not everywhere), so a thread of its
// own reads the input handle ahead and the reader waits for its chunks or the stop request;
// at the end that thread is left blocked in its read, and ends with the process.
#pragma once

#include <memory>
#include <streambuf>
#include <string>

namespace app {

class StandardInput final : public std::streambuf {
public:
#ifdef _WIN32
    StandardInput();
    ~StandardInput() override;
#else
    explicit StandardInput(int fd = 0) : fd_(fd) {}
#endif
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

protected:
    int_type underflow() override;

private:
#ifdef _WIN32
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::string chunk_;  // the chunk being read
#else
    int fd_;
    char buffer_[65536];
#endif
};

}  // namespace app
