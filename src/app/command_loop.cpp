#include "app/command_loop.h"

#include <mutex>
#include <string>

#include "app/command_text.h"
#include "control/shutter.h"
#include "objects/delete.h"
#include "objects/describe.h"
#include "objects/download.h"
#include "session/session.h"

namespace app {
namespace {

using discovery::CameraRecord;

bool open(const CameraRecord& r) { return static_cast<bool>(r.device); }
bool openCanon(const CameraRecord& r) { return open(r) && r.isCanon; }
bool openSonyNotCanon(const CameraRecord& r) { return open(r) && !r.isCanon && r.isSony; }
bool openSony(const CameraRecord& r) { return open(r) && r.isSony; }
bool openCanonOrSony(const CameraRecord& r) { return open(r) && (r.isCanon || r.isSony); }
bool openOther(const CameraRecord& r) { return open(r) && !r.isCanon && !r.isSony; }

// One row per command and kind of camera, in the order the commands of one line run.
struct Route {
    Command command;
    bool (*applies)(const CameraRecord&);
    void (*run)(CameraRecord&, std::string_view line);
};

const Route routes[] = {
    {Command::Trigger, openCanon, [](CameraRecord& r, std::string_view) { control::triggerCanon(r); }},
    {Command::Trigger, openSonyNotCanon, [](CameraRecord& r, std::string_view) { control::triggerSony(r); }},
    {Command::Trigger, openOther, [](CameraRecord& r, std::string_view) { control::triggerStandardPtp(r); }},
    {Command::Describe, open, objects::describeObject},
    {Command::SonyDescribe, openSony, [](CameraRecord& r, std::string_view) { objects::describeSonyObject(r); }},
    {Command::Download, openCanonOrSony, objects::downloadPtpObject},
    {Command::Download, openOther, objects::downloadWpdObject},
    {Command::Delete, openCanon,
     [](CameraRecord& r, std::string_view line) { objects::deleteCanonObject(r, extractStringField(line, "item_id")); }},
    {Command::Delete, openOther,
     [](CameraRecord& r, std::string_view line) { objects::deleteWpdObject(r, extractStringField(line, "item_id")); }},
};

void handleLine(discovery::CameraRegistry& registry, std::string_view line) {
    const std::string cameraId = extractStringField(line, "camera_id");
    std::lock_guard lock(discovery::registryMutex());
    CameraRecord* record = registry.selectCamera(cameraId);
    if (record != nullptr && containsCommand(line, Command::Disconnect)) {
        session::disconnectCamera(*record);
        return;
    }
    if (record != nullptr && containsCommand(line, Command::Connect)) {
        session::connectCamera(*record);
        return;
    }
    if (record == nullptr) return;
    for (const Route& route : routes) {
        if (containsCommand(line, route.command) && route.applies(*record)) route.run(*record, line);
    }
}

}  // namespace

void commandLoop(discovery::CameraRegistry& registry, std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        if (containsCommand(line, Command::Shutdown)) return;
        handleLine(registry, line);
    }
}

}  // namespace app
