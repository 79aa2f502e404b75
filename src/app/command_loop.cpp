#include "app/command_loop.h"

#include <string>

#include "app/dispatch.h"
#include "app/request.h"
#include "events/output_options.h"

namespace app {

void commandLoop(discovery::CameraRegistry& registry, std::istream& in) {
    const int protocol = events::outputOptions().protocol;
    std::string line;
    while (std::getline(in, line)) {
        const Request request = readRequest(line, protocol);
        const bool goOn = protocol == 2 ? serveProtocol2(registry, request) : serveProtocol1(registry, request);
        if (!goOn) return;
    }
}

}  // namespace app
