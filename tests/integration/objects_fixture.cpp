#include "integration/objects_fixture.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/command_loop.h"
#include "drivers/makers.h"
#include "session/session.h"

namespace objects_test {

std::string hex32(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

Bytes pattern(std::size_t n, std::uint32_t seed) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8) + seed * 7);
    return bytes;
}

void ObjectsTest::SetUp() {
    SimTest::SetUp();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    dir_ = std::filesystem::temp_directory_path() / ("brindle-objects-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

void ObjectsTest::TearDown() {
    for (auto& record : registry_) session::closeSession(record);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    SimTest::TearDown();
}

void ObjectsTest::connect(sim::CameraSpec spec) {
    spec.preloadObjects = false;
    deviceId_ = sim::world().plug(spec);
    cameraId_ = sim::narrow(deviceId_);
    camera::Camera record;
    record.id = cameraId_;
    record.driver = drivers::driverFor(cameraId_);
    record.wantConnected = true;
    registry_.append(std::move(record));
    ASSERT_GE(session::openSession(*registry_.begin()), 0);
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

std::uint32_t ObjectsTest::addObject(sim::SimObject object) { return sim::world().addObject(deviceId_, std::move(object)); }

std::string ObjectsTest::objectIdOf(std::uint32_t handle) const {
    const auto object = sim::world().findObject(deviceId_, handle);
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
    std::istringstream in{std::string(line) + "\n"};
    app::commandLoop(registry_, in);
    sim::world().drainEvents();
}

Json ObjectsTest::onlyLine() const {
    const auto all = lines();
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

Bytes ObjectsTest::readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ObjectsTest::writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace objects_test
