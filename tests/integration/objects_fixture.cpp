/*
 * Drives one virtual camera through the command reader for the object tests. connect has to come
 * first: it sets the device and camera ids that the other methods use and clears what the setup
 * wrote. Each send clears the capture before it runs its line, so the lines read afterwards belong
 * to that command alone.
 */
#include "integration/objects_fixture.h"

namespace objects_test {

void ObjectsTest::connect(sim::CameraSpec spec) {
    spec.preloadObjects = false;
    deviceId_ = spec.deviceId;
    cameraId_ = attach(spec);
    BridgeTest::connect(cameraId_);
    // A fatal assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(bridge().connected(deviceId_)) << "no session on " << cameraId_;
    sim::world().drainEvents();
    sim::world().clearTrace();
    capture_.clear();
}

std::uint32_t ObjectsTest::addObject(Bytes bytes, std::wstring originalName) {
    sim::SimObject object;
    object.originalFileName = std::move(originalName);
    object.name = L"picture";
    object.data = sim::bytesData(std::move(bytes));
    return addObject(std::move(object));
}

std::uint32_t ObjectsTest::addObject(sim::SimObject object) {
    return sim::world().addObject(deviceId_, std::move(object));
}

std::string ObjectsTest::objectIdOf(std::uint32_t handle) const {
    const auto object = sim::world().findObject(deviceId_, handle);
    // An unknown handle gives an empty string, not a failure.
    return object ? sim::narrow(object->objectId) : std::string();
}

bool ObjectsTest::hasObject(std::uint32_t handle) const {
    return sim::world().findObject(deviceId_, handle).has_value();
}

void ObjectsTest::send(std::string_view command, Json fields) {
    fields["command"] = command;
    fields["camera_id"] = cameraId_;
    sendRaw(fields.dump());
}

void ObjectsTest::sendRaw(std::string_view line) {
    capture_.clear();
    runCommands(std::string(line) + "\n");
}

Json ObjectsTest::onlyLine() const {
    const auto all = lines();
    // Not an ASSERT, which a function returning a value cannot use; without lines the result is
    // null.
    EXPECT_EQ(all.size(), 1u) << "lines: " << Json(all).dump();
    return all.empty() ? Json() : all.front();
}

std::vector<sim::TraceEntry> ObjectsTest::traced(std::string_view call) const {
    std::vector<sim::TraceEntry> out;
    for (const auto& entry : sim::world().trace(deviceId_)) {
        if (entry.call == call) out.push_back(entry);
    }
    return out;
}

}  // namespace objects_test
