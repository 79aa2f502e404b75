// The object operations in process, on the simulated world: one virtual camera whose
// session is open in a registry of its own, host lines fed to the command reader one at a
// time, every event line captured, and a scratch folder for destinations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera/camera_list.h"
#include "support/line_capture.h"
#include "support/sim_fixture.h"

namespace objects_test {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// "0x" and eight lowercase hex digits, as lines carry HRESULTs and response codes.
std::string hex32(std::uint32_t value);

class ObjectsTest : public testing_support::SimTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Plugs the camera (without its preloaded pictures), opens its session as connect does,
    // then forgets the setup lines and the trace.
    void connect(sim::CameraSpec spec);

    // An object of the given bytes in the camera's store; its handle.
    std::uint32_t addObject(Bytes bytes, std::wstring originalName = L"IMG_0001.JPG");
    std::uint32_t addObject(sim::SimObject object);
    std::string objectIdOf(std::uint32_t handle) const;  // the WPD object id, UTF-8
    bool hasObject(std::uint32_t handle) const;

    // One host line through the command reader. `send` adds command and camera_id to the
    // fields and writes them as compact JSON; `sendRaw` writes the bytes as they are.
    void send(std::string_view command, Json fields = Json::object());
    void sendRaw(std::string_view line);

    // The lines written since the last send.
    std::vector<Json> lines() const { return capture_.lines(); }
    // The one line the last send wrote (fails the test when there is not exactly one).
    Json onlyLine() const;

    // Trace entries of the camera named `call` ("Read", "GetStream" ...).
    std::vector<sim::TraceEntry> traced(std::string_view call) const;

    std::filesystem::path scratch(std::string_view relative) const { return dir_ / relative; }
    static Bytes readFile(const std::filesystem::path& path);
    static void writeFile(const std::filesystem::path& path, const Bytes& bytes);

    std::wstring deviceId_;
    std::string cameraId_;
    camera::CameraList registry_;
    testing_support::LineCapture capture_;
    std::filesystem::path dir_;
};

// Bytes that differ from position to position, so a misplaced chunk shows.
Bytes pattern(std::size_t n, std::uint32_t seed = 1);

}  // namespace objects_test
