#include "com_server/server_world.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sim/platform_api.h"
#include "sim/world.h"
#include "sim/world_control.h"
#include "sim/world_file.h"

namespace sim::com_server {
namespace {

// UTF-8, from the wide environment (the narrow one is in the ANSI code page).
std::string setting(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? narrow(value) : std::string();
}

[[noreturn]] void refuse(const std::string& problem) {
    std::fprintf(stderr, "brindle: %s\n", problem.c_str());
    std::fflush(stderr);
    ExitProcess(2);
}

}  // namespace

void installServerWorld() {
    // Nobody reads what the devices saw in this process; keeping it would only grow.
    world().setTraceLimit(0);
    const std::string file = setting(L"BRINDLE_WORLD");
    const std::string control = setting(L"BRINDLE_WORLD_CONTROL");
    std::string error;
    std::unique_ptr<WorldDriver> driver;
    if (!file.empty()) {
        driver = WorldDriver::installFile(file, error);
        if (!driver) refuse(error);
    } else if (!control.empty()) {
        driver = WorldDriver::installDefault();
    } else {
        world().installDefault();
    }
    std::unique_ptr<ControlPipe> pipe;
    if (!control.empty()) {
        pipe = ControlPipe::open(control, *driver, error);
        if (!pipe) refuse("--world-control " + error);
        pipe->start();
    }
    if (driver) driver->startTimeline();
    // Kept to the end of the process: their threads end with it. Their destructors would wait
    // for those threads, and in a DLL nothing may wait for a thread at exit (see
    // wpd/event_hub.h).
    pipe.release();
    driver.release();
}

}  // namespace sim::com_server
