// The command loop fed any bytes, on the simulated world with the three default cameras
// found and connected, as the bridge runs in interactive mode (without the monitor thread,
// so a run depends on its input alone).
//
// Invariants: no crash, no hang, and every line written (by the loop, or by the platform's
// event thread for what the commands caused) is one JSON object with an "event" member,
// ended by its only line feed. Where the input is UTF-8 every line is too; elsewhere bytes
// from 0x80 pass through as the protocol says, so they are read as plain letters. Every
// 512 inputs, and at exit, all sessions are closed and everything the platform handed out
// must have been given back.
//
// An input whose first line is "--protocol 2" runs in protocol 2 (that line taken out);
// every other input in protocol 1.
//
// Two kinds of line are taken out of the input before the loop sees it, judged by the
// loop's own reader (app/request.h):
// - a trigger for the Sony: its shutter sequence waits 1.1 s in the bridge itself, which
//   would slow the fuzzer to a crawl;
// - a line whose path is absolute or holds "..": downloads write (and on failure remove)
//   files at the host's path. The target runs in a fresh directory of its own and deletes
//   whatever a run left there, so only paths below it are let through. This guards the
//   machine running the fuzzer; the bridge itself writes wherever its host says.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <sim/world.h>

#include "app/command_loop.h"
#include "app/request.h"
#include "discovery/refresh.h"
#include "camera/camera_list.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "wpd/text.h"
#include "reference_utf.h"
#include "session/session.h"
#include "wpd/com_ptr.h"
#include "wpd/keys.h"

namespace {

// World state (pictures taken, objects deleted) is rebuilt this often, so a long run
// neither fills memory with pictures nor drifts far from the default cameras.
constexpr int kInputsPerWorld = 512;

[[noreturn]] void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "command loop: %s\nline: [%.*s]\n", what, static_cast<int>(line.size()), line.data());
    std::abort();
}

std::atomic<bool> inputIsUtf8{true};

// Called for every whole line, one at a time, on the output queue's thread.
void checkLine(std::string_view whole) {
    if (whole.empty() || whole.back() != '\n') fail("line without its line feed", whole);
    const std::string_view body = whole.substr(0, whole.size() - 1);
    if (body.find('\n') != std::string_view::npos) fail("line feed inside a line", whole);
    if (inputIsUtf8.load() && !fuzz::isUtf8(body)) fail("line not UTF-8 although the input was", whole);
    std::string ascii(body);
    for (char& c : ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) c = 'a';  // legal inside a string, an error outside
    }
    const nlohmann::json json = nlohmann::json::parse(ascii, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) fail("line is not one JSON object", whole);
    const auto event = json.find("event");
    if (event == json.end() || !event->is_string()) fail("line without an event member", whole);
}

struct Bridge {
    camera::CameraList registry;
    std::string sonyId;
    std::filesystem::path scratch;  // the working directory, removed at exit
    int inputs = 0;
    // What the platform had handed out with every session closed, before the first connect.
    long liveObjects = 0;
    long taskBlocks = 0;

    // As the host's connect does; session_opened goes through the line check like any line.
    void connectAll() {
        for (camera::Camera& record : registry) {
            camera::runOnCamera(record, [&record] {
                if (!record.device) session::connectCamera(record);
            });
            if (!record.sessionOpen) fail("a default camera does not connect", record.id);
        }
    }

    void closeSessions() {
        for (camera::Camera& record : registry)
            camera::runOnCamera(record, [&record] { session::closeSession(record); });
    }

    // Protocol 2 hands the commands to the cameras' workers: the input is done when they are.
    void settle() {
        for (camera::Camera& record : registry) {
            if (record.worker) record.worker->waitIdle();
        }
    }

    // With every session closed, all the COM objects and task-allocator blocks the commands
    // were handed must be back. (The world keeps every picture a trigger took, so libFuzzer's
    // own leak check after each input would only see growth by design; this one sees leaks.)
    void closeAndCheck() {
        closeSessions();
        sim::world().drainEvents();
        if (sim::world().liveComObjects() != liveObjects) fail("COM objects left alive", "");
        if (sim::world().outstandingTaskBlocks() != taskBlocks) fail("task-allocator blocks not freed", "");
    }

    // Back to the default cameras as they were plugged in; the records (same ids) stay.
    void renewWorld() {
        closeAndCheck();
        sim::world().installDefault();
        connectAll();
    }
};

Bridge& bridge() {
    static Bridge instance;
    return instance;
}

void findCameras() {
    wpd::ComPtr<IPortableDeviceManager> manager;
    if (FAILED(CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                                wpd::IID_IPortableDeviceManager, manager.putVoid()))) {
        fail("no device manager", "");
    }
    discovery::refreshDevices(manager.get(), bridge().registry);
    if (bridge().registry.size() != 3) fail("the default world has not three cameras", "");
    for (const camera::Camera& record : bridge().registry) {
        if (record.driver->name() == "sony") bridge().sonyId = record.id;
    }
}

void stopBridge() {
    bridge().closeAndCheck();
    events::setLineSink({});
    CoUninitialize();
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(bridge().scratch, ignored);
}

// Lines the loop may see (see the top of the file).
bool admitted(std::string_view line, int protocol) {
    const app::Request request = app::readRequest(line, protocol);
    const bool trigger =
        protocol == 2 ? request.command == app::Command::Trigger : request.commands.has(app::Command::Trigger);
    if (trigger && request.cameraId == bridge().sonyId) return false;
    const std::string& path = request.path;
    return path.empty() || (path.front() != '/' && path.find("..") == std::string::npos);
}

constexpr std::string_view kProtocol2Line = "--protocol 2\n";

// The input without the lines taken out, split as the loop's getline splits it.
std::string admittedLines(std::string_view input, int protocol) {
    std::string out;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        if (admitted(line, protocol)) {
            out += line;
            out += '\n';
        }
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    return out;
}

void clearScratch() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(".", ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Downloads land in a directory of this run's own (the fuzzer's corpus and artifact
    // paths must therefore be absolute; scripts/fuzz.sh passes them so).
    std::string scratch = (std::filesystem::temp_directory_path() / "brindle-fuzz.XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) fail("no scratch directory", scratch);
    bridge().scratch = scratch;

    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) fail("COM did not start", "");
    events::setLineSink(checkLine);
    sim::world().installDefault();
    findCameras();
    bridge().liveObjects = sim::world().liveComObjects();
    bridge().taskBlocks = sim::world().outstandingTaskBlocks();
    bridge().connectAll();
    // Runs before the bridge's own destruction: sessions are closed while the world lives.
    std::atexit(stopBridge);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bridge& b = bridge();
    if (++b.inputs % kInputsPerWorld == 0) b.renewWorld();
    b.connectAll();  // a disconnect of the last input is not carried over
    sim::world().clearTrace();

    std::string_view input(reinterpret_cast<const char*>(data), size);
    const int protocol = input.starts_with(kProtocol2Line) ? 2 : 1;
    if (protocol == 2) input.remove_prefix(kProtocol2Line.size());
    events::setOutputOptions({protocol, {}});
    inputIsUtf8.store(fuzz::isUtf8(input));
    std::istringstream lines(admittedLines(input, protocol));
    app::commandLoop(b.registry, lines);
    b.settle();
    sim::world().drainEvents();  // lines of the event thread belong to this input
    events::drainOutput();       // and are checked before the next input sets what to expect
    clearScratch();
    return 0;
}
