#include "app/command_loop.h"

#include <string>

#include "app/dispatch.h"
#include "app/request.h"
#include "events/output_options.h"

namespace app {

void commandLoop(camera::CameraList& cameras, std::istream& in) {
    const int protocol = events::outputOptions().protocol;
    std::string line;
    while (std::getline(in, line)) {
        const Request request = readRequest(line, protocol);
        const bool goOn = protocol == 2 ? serveProtocol2(cameras, request) : serveProtocol1(cameras, request);
        if (!goOn) return;
    }
}

}  // namespace app
