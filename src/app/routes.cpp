#include "app/routes.h"

#include "control/shutter.h"
#include "objects/delete.h"
#include "objects/describe.h"
#include "objects/download.h"
#include "session/session.h"

namespace app {
namespace {

using discovery::CameraRecord;

// Canon is tested before Sony wherever both could apply.
bool any(const CameraRecord&) { return true; }
bool canon(const CameraRecord& r) { return r.isCanon; }
bool sonyNotCanon(const CameraRecord& r) { return !r.isCanon && r.isSony; }
bool sony(const CameraRecord& r) { return r.isSony; }
bool canonOrSony(const CameraRecord& r) { return r.isCanon || r.isSony; }
bool other(const CameraRecord& r) { return !r.isCanon && !r.isSony; }

// In the order rows are looked up; at most one row of a command serves a camera.
const Route kRoutes[] = {
    {Command::Disconnect, any, false, [](CameraRecord& r, Job&) { session::disconnectCamera(r); }},
    {Command::Connect, any, false, [](CameraRecord& r, Job&) { session::connectCamera(r); }},
    {Command::Trigger, canon, true, [](CameraRecord& r, Job&) { control::triggerCanon(r); }},
    {Command::Trigger, sonyNotCanon, true, [](CameraRecord& r, Job&) { control::triggerSony(r); }},
    {Command::Trigger, other, true, [](CameraRecord& r, Job&) { control::triggerStandardPtp(r); }},
    {Command::Describe, any, true, [](CameraRecord& r, Job& j) { objects::describeObject(r, j.request.itemId); }},
    {Command::SonyDescribe, sony, true, [](CameraRecord& r, Job&) { objects::describeSonyObject(r); }},
    {Command::Download, canonOrSony, true,
     [](CameraRecord& r, Job& j) { objects::downloadPtpObject(r, j.request.itemId, j.request.path); }},
    {Command::Download, other, true,
     [](CameraRecord& r, Job& j) { objects::downloadWpdObject(r, j.request.itemId, j.request.path); }},
    {Command::Delete, canon, true, [](CameraRecord& r, Job& j) { objects::deleteCanonObject(r, j.request.itemId); }},
    {Command::Delete, other, true, [](CameraRecord& r, Job& j) { objects::deleteWpdObject(r, j.request.itemId); }},
};

}  // namespace

const Route* findRoute(Command command, const CameraRecord& record) {
    for (const Route& route : kRoutes) {
        if (route.command == command && route.serves(record)) return &route;
    }
    return nullptr;
}

}  // namespace app
