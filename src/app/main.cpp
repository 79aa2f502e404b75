// Entry point of the brindle executable.
#include <csignal>
#include <iostream>

#include "app/bridge.h"
#include "app/options.h"

#ifndef _WIN32
#include <sim/world.h>
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
    // A host that closes our standard output loses lines; it must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // On the simulated platform the bridge finds the three built-in virtual cameras.
    sim::world().installDefault();
#endif
    std::ios::sync_with_stdio(false);
    return app::runBridge(app::parseOptions(argc, argv), std::cin);
}
