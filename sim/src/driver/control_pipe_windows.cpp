// The control pipe's reader on Windows (the COM server DLL, under wine): overlapped reads
// that wait for the pipe or for stop(), whichever comes first.
//
// Under wine a host's named pipe (a FIFO) reads as a pipe, as measured with wine 8: while a
// writer has it open a read waits for its lines; while none has, a read says end of file at
// once (ERROR_HANDLE_EOF), so the reader looks again every 50 ms; the writer's close ends
// the read with ERROR_BROKEN_PIPE, and from then on the handle says end of file even to the
// next writer. So at every end of input the pipe is opened anew, the new handle before the
// old one is closed: the pipe always has a reader, and what a writer puts into it meanwhile
// stays there for the new handle.
#include <cerrno>
#include <cstring>
#include <thread>

#include "driver/error_text.h"
#include "driver/control_lines.h"
#include "sim/platform_api.h"
#include "sim/world.h"
#include "sim/world_control.h"

namespace sim {

namespace {

HANDLE openForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// The C runtime's words for the failures a host can cause, as the POSIX reader names them.
std::string describe(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return detail::errorText(ENOENT);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return detail::errorText(EACCES);
        default: return "Windows error " + std::to_string(error);
    }
}

}  // namespace

struct ControlPipe::State {
    State(const std::string& p, WorldDriver& d) : path(p), widePath(widen(p)), driver(&d), lines(p, d) {}

    std::string path;
    std::wstring widePath;
    WorldDriver* driver = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    bool pipe = false;
    HANDLE readDone = nullptr;
    HANDLE stopping = nullptr;
    std::thread thread;
    detail::ControlLines lines;

    void run();

    ~State() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        for (HANDLE event : {readDone, stopping})
            if (event != nullptr) CloseHandle(event);
    }
};

std::unique_ptr<ControlPipe> ControlPipe::open(const std::string& path, WorldDriver& driver, std::string& error) {
    auto state = std::make_unique<State>(path, driver);
    const DWORD attributes = GetFileAttributesW(state->widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = path + ": cannot read it: " + detail::errorText(EISDIR);
        return nullptr;
    }
    state->file = openForReading(state->widePath);
    if (state->file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot open it: " + describe(GetLastError());
        return nullptr;
    }
    state->pipe = GetFileType(state->file) == FILE_TYPE_PIPE;
    state->readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    state->stopping = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state->readDone == nullptr || state->stopping == nullptr) {
        error = path + ": " + describe(GetLastError());
        return nullptr;
    }
    return std::unique_ptr<ControlPipe>(new ControlPipe(std::move(state)));
}

ControlPipe::ControlPipe(std::unique_ptr<State> state) : state_(std::move(state)) {}

ControlPipe::~ControlPipe() { stop(); }

void ControlPipe::start() {
    if (state_->thread.joinable()) return;
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

void ControlPipe::stop() {
    if (!state_->thread.joinable()) return;
    SetEvent(state_->stopping);
    state_->thread.join();
}

void ControlPipe::State::run() {
    constexpr DWORD kNoWriterPauseMs = 50;
    char buffer[4096];
    ULONGLONG offset = 0;  // a file's reads name their place; a pipe's ignore it
    while (file != INVALID_HANDLE_VALUE) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = readDone;
        overlapped.Offset = static_cast<DWORD>(offset);
        overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
        ResetEvent(readDone);
        DWORD n = 0;
        DWORD error = ERROR_SUCCESS;
        if (!ReadFile(file, buffer, sizeof buffer, nullptr, &overlapped)) error = GetLastError();
        if (error == ERROR_IO_PENDING) {
            const HANDLE events[] = {readDone, stopping};
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(file, &overlapped);
                GetOverlappedResult(file, &overlapped, &n, TRUE);
                return;
            }
        }
        if (error == ERROR_SUCCESS || error == ERROR_IO_PENDING) {
            error = GetOverlappedResult(file, &overlapped, &n, FALSE) ? ERROR_SUCCESS : GetLastError();
        }
        if (error == ERROR_SUCCESS && n > 0) {
            offset += n;
            lines.add(buffer, n);
            continue;
        }
        const bool noWriter = error == ERROR_SUCCESS || error == ERROR_HANDLE_EOF;
        if (!noWriter && error != ERROR_BROKEN_PIPE) {
            driver->report()(path + ": cannot read it: " + describe(error));
            return;
        }
        // The writer closed its end (or the file ended): what is left is the last line.
        lines.end();
        if (!pipe) return;
        const HANDLE next = openForReading(widePath);
        if (next == INVALID_HANDLE_VALUE) {
            driver->report()(path + ": cannot open it again: " + describe(GetLastError()));
            return;
        }
        CloseHandle(file);
        file = next;
        // Without a writer, look again soon, unless stop() comes first.
        if (noWriter && WaitForSingleObject(stopping, kNoWriterPauseMs) != WAIT_TIMEOUT) return;
    }
}

}  // namespace sim
