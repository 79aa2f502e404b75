// Windows: WriteFile on the standard output handle, until the whole line is out. The line
// feed becomes CR LF, the bytes the C runtime's text mode wrote in earlier versions (a line
// holds no other line feed: JSON text escapes them).
#ifdef _WIN32

#include <windows.h>

#include <string>

#include "events/standard_output.h"

namespace events {

void writeStandardOutput(std::string_view wholeLine) {
    std::string bytes(wholeLine);
    if (!bytes.empty() && bytes.back() == '\n') bytes.insert(bytes.size() - 1, 1, '\r');
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        if (!WriteFile(out, next, chunk, &written, nullptr) || written == 0) return;
        next += written;
        left -= written;
    }
}

}  // namespace events

#endif
