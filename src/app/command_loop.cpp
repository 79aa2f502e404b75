/*
 * Turns each host line into a Request and passes it to the server of the protocol in use, until
 * one returns false or the input ends.
 */
#include "app/command_loop.h"

#include <string>

#include "app/dispatch.h"
#include "app/request.h"
#include "events/output_options.h"

namespace app {

std::shared_ptr<CommandCompletion> commandLoop(camera::CameraList& cameras, std::istream& in) {
    // Read once, so each line of the run is parsed and served under the same protocol.
    const int protocol = events::outputOptions().protocol;
    std::shared_ptr<CommandCompletion> shutdownDone;
    std::string line;
    while (std::getline(in, line)) {
        const Request request = readRequest(line, protocol);
        const bool goOn =
            protocol == 2 ? serveProtocol2(cameras, request, shutdownDone) : serveProtocol1(cameras, request);
        if (!goOn) break;
    }
    return shutdownDone;
}

}  // namespace app
