// Entry point of the brindle executable.
#include <csignal>
#include <iostream>

#include "app/bridge.h"
#include "app/options.h"
#include "app/standard_input.h"
#include "app/stop_request.h"
#include "app/version.h"

#ifndef _WIN32
#include "app/simulated_world.h"
#endif

int main(int argc, char** argv) {
    const app::Options options = app::parseOptions(argc, argv);
    if (options.help) {
        std::cout << app::usageText();
        return 0;
    }
    if (options.version) {
        std::cout << "brindle " << app::version() << " (" << app::buildKind() << ")\n";
        return 0;
    }
    for (const std::string& warning : options.warnings) std::cerr << "brindle: " << warning << '\n';
    if (!options.errors.empty()) {
        for (const std::string& error : options.errors) std::cerr << "brindle: " << error << '\n';
        std::cerr << "brindle: --help shows the options\n";
        return 2;
    }

#ifndef _WIN32
    // A host that closes our standard output loses lines; it must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // On the simulated platform the bridge finds the three built-in virtual cameras, or the
    // world of --world; --world-control changes it while the bridge runs.
    app::SimulatedWorld simulated;
    if (const std::optional<std::string> error = simulated.start(options)) {
        std::cerr << "brindle: " << *error << '\n';
        return 2;
    }
#else
    if (options.world || options.worldControl) {
        std::cerr << "brindle: --world and --world-control serve the simulated platform; this build drives "
                     "real cameras and ignores them\n";
    }
#endif
    std::ios::sync_with_stdio(false);
    // SIGINT and SIGTERM, or the console's Ctrl-C, Ctrl-Break, close, logoff and shutdown, end
    // the run the way shutdown does. Commands arrive as bytes on every platform (on Windows a
    // console's Ctrl-Z still ends them).
    app::installStopHandlers();
    app::StandardInput input;
    std::istream in(&input);
    return app::runBridge(options, in);
}
