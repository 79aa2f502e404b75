// The Windows build's own file rules, run on Windows (under wine by scripts/wine-smoke.sh):
// a download's destination deeper than MAX_PATH, the final rename retried while another
// program holds the file it replaces (and given up with the system's error after about a
// second), and names Windows reads as devices.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "objects/file_system.h"
#include "objects/picture_path.h"
#include "objects/staged_file.h"
#include "wpd/platform.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Shared by the three checks through expect; main turns a count above zero into exit code 1.
int failures = 0;

// A failed expectation is printed and counted but does not stop the run, so the later checks still
// report.
void expect(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

// The length differs from both 0 and -1, so sizeOf cannot mistake an empty or absent file for a
// whole one.
const std::vector<std::uint8_t> kBytes(1000, 0x5A);

// The size of the file at the path (through its extended-length form), or -1.
long long sizeOf(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(objects::files::extendedLength(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    // The high half is widened before the shift, as shifting a 32-bit DWORD by 32 is undefined;
    // 1000 bytes arrive as high 0, low 1000.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Holds the file open without sharing for `hold`, on a thread of its own.
std::thread holdOpen(const fs::path& path, std::chrono::milliseconds hold, bool& held) {
    // Share mode 0 makes other opens for reading, writing or deletion fail until this handle
    // closes. It is opened here and not in the new thread, so the hold is in place before the
    // caller goes on.
    HANDLE handle = CreateFileW(objects::files::extendedLength(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    held = handle != INVALID_HANDLE_VALUE;
    return std::thread([handle, hold] {
        std::this_thread::sleep_for(hold);
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    });
}

void checkLongPaths(const fs::path& base) {
    fs::path deep = base;
    // Each level adds 41 characters with its separator, so a 50-character base takes seven levels
    // to reach 337, well past 260. The loop only builds the path; the folders have to come from
    // StagedFile.
    for (int i = 0; deep.native().size() < 320; ++i) deep /= std::wstring(40, static_cast<wchar_t>(L'a' + i));
    const fs::path target = deep / L"IMG_0001.JPG";
    {
        objects::StagedFile file(target);
        expect(file.isOpen() && file.write(kBytes) && file.commit(), "a destination deeper than MAX_PATH is written");
    }
    expect(sizeOf(target) == static_cast<long long>(kBytes.size()), "the deep file is whole");
    objects::StagedFile again(target);
    const auto taken = again.isOpen() && again.write(kBytes) ? again.commitAsNew() : std::nullopt;
    expect(taken && taken->filename() == L"IMG_0001-1.JPG" && sizeOf(*taken) == static_cast<long long>(kBytes.size()),
           "a name the bridge chose is numbered there too");
}

void checkRenameRetry(const fs::path& base) {
    const fs::path target = base / L"held.jpg";
    {
        objects::StagedFile first(target);
        first.write(kBytes);
        first.commit();
    }
    bool held = false;
    std::thread holder = holdOpen(target, std::chrono::milliseconds(300), held);
    const auto start = Clock::now();
    objects::StagedFile file(target);
    const bool done = file.write(kBytes) && file.commit();
    const auto took = Clock::now() - start;
    // Joined ahead of the early return below, since destroying a joinable std::thread ends the
    // process.
    holder.join();
    expect(held, "the destination was held open without sharing");
    expect(done, "the rename goes through once the holder lets go");
    // A rename that had to wait takes nearly the whole 300 ms hold. Under 200 ms means it did not
    // wait, so a longer hold could not make it fail.
    if (took < std::chrono::milliseconds(200)) {
        std::printf("note: this system let the rename through while the file was held (%lld ms)\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        return;  // nothing to give up on either
    }

    // The hold outlasts the 2900 ms limit checked below, so a retry that runs too long cannot pass
    // by outliving the holder.
    std::thread longHolder = holdOpen(target, std::chrono::milliseconds(3000), held);
    const auto giveUpStart = Clock::now();
    objects::StagedFile refused(target);
    const bool refusedDone = refused.write(kBytes) && refused.commit();
    const auto gaveUpAfter = Clock::now() - giveUpStart;
    longHolder.join();
    expect(!refusedDone, "a holder that does not let go fails the rename");
    expect(refused.error() == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) ||
               refused.error() == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
           "with the system's error");
    expect(gaveUpAfter >= std::chrono::milliseconds(900) && gaveUpAfter < std::chrono::milliseconds(2900),
           "after about a second");
}

// The cases cover a space before the extension, the superscript digits one and three in UTF-8,
// lower case, and a trailing dot, which is dropped. The last is an ordinary name that must come
// back unchanged.
void checkDeviceNames() {
    const struct {
        const char* camera;
        const char* file;
    } cases[] = {{"CON .jpg", "_CON .jpg"},
                 {"COM\xC2\xB9.JPG", "_COM\xC2\xB9.JPG"},
                 {"lpt\xC2\xB3", "_lpt\xC2\xB3"},
                 {"nul.", "_nul"},
                 {"IMG_0001.JPG", "IMG_0001.JPG"}};
    bool all = true;
    for (const auto& c : cases) all = all && objects::safeFileName(c.camera) == c.file;
    expect(all, "names Windows reads as devices get a leading _");
}

}  // namespace

int main() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    const fs::path base = fs::path(temp) / (L"brindle-paths-" + std::to_wstring(GetCurrentProcessId()));
    objects::files::makeDirectory(base);
    checkLongPaths(base);
    checkRenameRetry(base);
    checkDeviceNames();
    // Clean-up through the long forms as well.
    std::error_code ignored;
    // This overload reports through the error code instead of throwing, so a failed clean-up does
    // not change the result.
    fs::remove_all(objects::files::extendedLength(base), ignored);
    std::printf("%s: %d failure(s)\n", failures == 0 ? "path rules check passed" : "path rules check FAILED", failures);
    return failures == 0 ? 0 : 1;
}
