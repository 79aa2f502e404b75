// Holds a file open the way an image viewer may: reading, sharing reads and writes but not
// delete, so that while it is held no other program can rename, replace or delete it.
//
//   brindle_hold_file.exe PATH
//
// Writes "held" once the file is open (or "failed <Win32 error>" and exits 1; a sharing
// violation, the file being replaced at that moment, is tried again for up to ten seconds), then holds it
// until a line or the end of its standard input comes, closes it, writes "released" and exits 0.
// scripts/wine-smoke.sh runs it under wine, for tests/win/held/held_files_check.py.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

namespace {

void say(const char* text) {
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// Waits for a line, or the end of standard input.
void waitToBeTold() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char c = 0;
    DWORD read = 0;
    while (ReadFile(input, &c, 1, &read, nullptr) && read == 1 && c != '\n') {
    }
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) {
        say("usage: brindle_hold_file.exe PATH");
        return 2;
    }
    // A file the bridge is replacing at that moment is open for delete: ask again (a viewer
    // that finds the file busy does the same), for at most ten seconds.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
        Sleep(10);
    }
    LocalFree(argv);
    if (file == INVALID_HANDLE_VALUE) {
        char text[64];
        std::snprintf(text, sizeof text, "failed %lu", static_cast<unsigned long>(GetLastError()));
        say(text);
        return 1;
    }
    say("held");
    waitToBeTold();
    CloseHandle(file);
    say("released");
    return 0;
}
