// The bridge in process on the simulated world, two ways:
//
// - InProcessBridge: its moving parts driven by hand from the test thread, without the
//   monitor and command reader threads: the monitor's device manager, refresh pass and
//   vendor polls, and host lines through the real command loop. Each step runs on the
//   cameras' workers, as in the bridge, and returns once every worker is idle again.
// - RunningBridge: the whole bridge (runBridge, its monitor thread and command reader) on a
//   thread of its own, reading host lines from a pipe the test writes into.
//
// Lines are not captured here: a LineCapture living as long as the bridge does that.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sim/world.h>

#include "app/options.h"
#include "camera/camera_list.h"
#include "support/files.h"
#include "wpd/com_ptr.h"

namespace testing_support {

class InProcessBridge {
public:
    // Creates the device manager as the monitor thread does; COM must be initialised.
    InProcessBridge();
    // Closes every session and forgets every camera, as the end of a run does, then releases
    // the manager: what the platform handed out is back before the fixture counts it.
    ~InProcessBridge();
    InProcessBridge(const InProcessBridge&) = delete;
    InProcessBridge& operator=(const InProcessBridge&) = delete;

    // One refresh pass of the monitor cycle.
    void refresh();
    // One vendor poll of the camera, as the monitor cycle runs it (skipped when closed).
    void poll(const std::wstring& deviceId);
    // The monitor cycle's walk: every camera with an open session is polled.
    void pollAll();
    // Plugs the camera and runs a refresh pass that announces it; returns its camera id.
    std::string attach(const sim::CameraSpec& spec);
    // connectCamera / disconnectCamera for the known camera with this id.
    void connect(const std::string& id);
    void disconnect(const std::string& id);

    // One command line through the command loop.
    void send(const std::string& line);
    void send(const char* line) { send(std::string(line)); }
    void send(const nlohmann::json& command) { send(command.dump()); }
    // The text (any number of lines) as the host's standard input, then the platform's
    // pending events delivered.
    void runCommands(const std::string& input);

    // Waits until no camera's worker has anything queued or running.
    void settle();

    // The known camera, null when the camera list does not hold it. Valid until the next
    // refresh (test thread only, between operations, while the workers are idle).
    camera::Camera* record(const std::string& id);
    camera::Camera* record(const std::wstring& deviceId);
    bool connected(const std::wstring& deviceId);

    camera::CameraList& registry() { return registry_; }

private:
    wpd::ComPtr<IPortableDeviceManager> manager_;
    camera::CameraList registry_;
};

class RunningBridge {
public:
    // Starts runBridge with the options.
    explicit RunningBridge(const app::Options& options);
    // Closes its input, so that it ends however the test ended, and waits for it.
    ~RunningBridge();
    RunningBridge(const RunningBridge&) = delete;
    RunningBridge& operator=(const RunningBridge&) = delete;

    // Writes the line and a line feed into its standard input.
    void send(const std::string& line);
    void send(const char* line) { send(std::string(line)); }
    void send(const nlohmann::json& command) { send(command.dump()); }
    // The end of its standard input.
    void closeInput();
    // runBridge's result, or nothing while it has not returned within `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);

private:
    // A pipe read as a stream: the test writes the lines, the bridge reads them.
    class PipeInput : public std::streambuf {
    public:
        PipeInput();
        ~PipeInput() override;
        bool write(const std::string& bytes);
        void closeWriteEnd();

    protected:
        int_type underflow() override;

    private:
        int read_ = -1;
        int write_ = -1;
        char buffer_[256];
    };

    PipeInput input_;
    std::istream in_{&input_};
    std::future<int> result_;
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

}  // namespace testing_support
