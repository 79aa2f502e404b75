// The bridge's moving parts driven by hand on the simulated world, without its threads:
// the monitor's device manager and refresh pass, command lines through the real command
// loop, and vendor polls, each under camera::listMutex as the bridge takes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sim/world.h>

#include "camera/camera_list.h"
#include "wpd/com_ptr.h"

namespace testing_support {

class InProcessBridge {
public:
    // Creates the device manager as the monitor thread does; COM must be initialised.
    InProcessBridge();
    // Closes every session as the end of a run does, then releases the manager.
    ~InProcessBridge();
    InProcessBridge(const InProcessBridge&) = delete;
    InProcessBridge& operator=(const InProcessBridge&) = delete;

    // One refresh pass of the monitor cycle.
    void refresh();
    // One vendor poll of the camera, as the monitor cycle runs it (skipped when closed).
    void poll(const std::wstring& deviceId);
    // Command lines through the command loop, one line each.
    void send(const std::string& line);
    void send(const nlohmann::json& command) { send(command.dump()); }

    // The known camera, null when the camera list does not hold it. Valid until the next
    // refresh.
    camera::Camera* record(const std::wstring& deviceId);
    bool connected(const std::wstring& deviceId);

    camera::CameraList& registry() { return registry_; }

private:
    wpd::ComPtr<IPortableDeviceManager> manager_;
    camera::CameraList registry_;
};

// A host command for the camera, e.g. command("trigger", id) or with item_id and path.
nlohmann::json command(const std::string& name, const std::wstring& deviceId);

// The camera id of lines about the device (its WPD id in UTF-8).
std::string cameraId(const std::wstring& deviceId);

// Takes a Sony shot straight through the executor (Capture down, then up), without the
// shutter's pauses, so that 0xFFFFC001 holds a picture.
void takeSonyShot(IPortableDevice* device);

// Number of open file descriptors of this process.
std::size_t openFileDescriptors();

// The whole content of a file, nothing when it does not exist.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support
