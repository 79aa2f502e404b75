#include "core/counts_report.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/counters.h"
#include "sim/platform_api.h"

namespace sim::detail {
namespace {

#ifdef _WIN32
using PathText = std::wstring;
PathText reportPath() {
    const wchar_t* path = _wgetenv(L"BRINDLE_SIM_COUNTS");
    return path ? path : L"";
}
// In the COM server DLL this runs at process exit under the loader lock, after every other
// thread has been ended: plain kernel32 calls only, no C runtime lock another thread may
// have held.
void writeFile(const PathText& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}
#else
using PathText = std::string;
PathText reportPath() {
    const char* path = std::getenv("BRINDLE_SIM_COUNTS");
    return path ? path : "";
}
void writeFile(const PathText& path, const std::string& text) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}
#endif

class CountsReport {
public:
    explicit CountsReport(PathText path) : path_(std::move(path)) {}
    ~CountsReport() {
        if (path_.empty()) return;
        writeFile(path_, "{\"live_com_objects\":" + std::to_string(liveObjectCount()) +
                             ",\"outstanding_task_blocks\":" + std::to_string(outstandingTaskBlockCount()) + "}\n");
    }
    CountsReport(const CountsReport&) = delete;
    CountsReport& operator=(const CountsReport&) = delete;

private:
    PathText path_;
};

}  // namespace

void reportCountsAtExit() { static const CountsReport report(reportPath()); }

}  // namespace sim::detail
