// Windows: a reader thread of the input's own takes it in chunks as it comes (a pipe, a file or
// the console, whose Ctrl-Z ends it as the C runtime's text mode does); the command reader
// waits for a chunk, the input's end or the stop request, whichever comes first. The reader
// thread is never waited for: blocked in a read nothing can end, it ends with the process.
#ifdef _WIN32

#include "app/standard_input.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app/stop_request.h"

namespace app {

struct StandardInput::Shared {
    // Read ahead no further than this many chunks.
    static constexpr std::size_t kChunksAhead = 16;
    static constexpr DWORD kChunkSize = 65536;

    Shared() : chunkReady(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Shared() {
        if (chunkReady != nullptr) CloseHandle(chunkReady);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    std::mutex mutex;
    std::condition_variable taken;  // the reader thread: room for another chunk
    std::deque<std::string> chunks;
    bool ended = false;
    HANDLE chunkReady;  // manual reset: set while a chunk waits or the input has ended

    void read(HANDLE input, bool console) {
        std::string buffer(kChunkSize, '\0');
        for (;;) {
            {
                std::unique_lock lock(mutex);
                taken.wait(lock, [this] { return chunks.size() < kChunksAhead; });
            }
            DWORD n = 0;
            const bool ok = ReadFile(input, buffer.data(), kChunkSize, &n, nullptr) != FALSE;
            std::string chunk = ok ? buffer.substr(0, n) : std::string();
            bool end = !ok || n == 0;
            if (console) {
                if (const auto ctrlZ = chunk.find('\x1A'); ctrlZ != std::string::npos) {
                    chunk.resize(ctrlZ);
                    end = true;
                }
            }
            std::lock_guard lock(mutex);
            if (!chunk.empty()) chunks.push_back(std::move(chunk));
            ended = end;
            SetEvent(chunkReady);
            if (end) return;
        }
    }
};

StandardInput::StandardInput() : shared_(std::make_shared<Shared>()) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE || shared_->chunkReady == nullptr) {
        shared_->ended = true;
        return;
    }
    const bool console = GetFileType(input) == FILE_TYPE_CHAR;
    try {
        std::thread([shared = shared_, input, console] { shared->read(input, console); }).detach();
    } catch (const std::system_error&) {
        shared_->ended = true;
    }
}

StandardInput::~StandardInput() = default;

StandardInput::int_type StandardInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->chunks.empty()) {
                chunk_ = std::move(shared_->chunks.front());
                shared_->chunks.pop_front();
                shared_->taken.notify_all();
                setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
                return traits_type::to_int_type(*gptr());
            }
            if (shared_->ended) return traits_type::eof();
            ResetEvent(shared_->chunkReady);
        }
        if (stopRequested()) return traits_type::eof();
        const HANDLE waits[2] = {shared_->chunkReady, stopEvent()};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
}

}  // namespace app

#endif
