#include "com_server/server_world.h"

#include <cstdio>
#include <cstdlib>

#include "sim/world.h"

namespace sim::com_server {

HRESULT installServerWorld() {
    const char* file = std::getenv("BRINDLE_WORLD");
    if (file != nullptr && *file != '\0') {
        std::fprintf(stderr, "brindle_sim: BRINDLE_WORLD=%s: world files are not supported by this build\n", file);
        return E_NOTIMPL;
    }
    world().installDefault();
    return S_OK;
}

}  // namespace sim::com_server
