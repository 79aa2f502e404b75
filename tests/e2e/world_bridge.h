// A protocol 2 bridge (the real binary) on a world file and a control pipe, its cameras by
// serial, for the end-to-end tests of pictures and of cameras working side by side.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/host_view.h"
#include "e2e/world_scratch.h"

namespace e2e {

// A whole, decodable JPEG file.
void expectJpeg(const std::filesystem::path& path);

class World {
public:
    // Starts the bridge on the world and takes its lines up to ready. Extra options follow
    // the world's.
    explicit World(const std::string& worldText, std::vector<std::string> extraOptions = {});
    // Sends shutdown and expects the bridge to end well.
    ~World();

    const std::string& id(const std::string& serial) const { return ids_.at(serial); }
    std::filesystem::path path(const std::string& name) const { return scratch_.path(name); }
    BridgeProcess& bridge() { return bridge_; }
    void control(const std::string& line) { control_.send(line); }

    // Sends the command (id `rid`, for the camera of `serial`) and takes lines up to its end;
    // every line of it, in order (nothing on timeout).
    std::vector<Line> call(const std::string& rid, const std::string& command, const std::string& serial,
                           testing_support::Json fields = testing_support::Json::object(),
                           std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The command line for the camera of `serial`, written without waiting for anything.
    void send(const std::string& rid, const std::string& command, const std::string& serial,
              testing_support::Json fields = testing_support::Json::object());

    // The first line of the camera with this event (and, when given, request id), among those
    // read so far or the next ones.
    std::optional<Line> waitFor(const std::string& serial, const std::string& event, const std::string& rid = "",
                                std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits until n lines of the camera with this event have come (in any order with others).
    bool waitForCount(const std::string& serial, const std::string& event, std::size_t n,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The line of this event and request id, among those taken so far or the next ones.
    std::optional<Line> lineOf(const std::string& event, const std::string& rid,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Fails every WPD object description from now on (IPortableDeviceProperties::GetValues),
    // and waits until the control line has taken effect: a new picture of a standard camera
    // can then never be told of. `serial` names a connected standard camera with o1 on it.
    void failDescriptions(const std::string& serial);

    // Every line so far of the camera with this event.
    std::vector<testing_support::Json> linesOf(const std::string& serial, const std::string& event) const;

private:
    Scratch scratch_;
    ControlFifo control_;
    BridgeProcess bridge_;
    std::map<std::string, std::string> ids_;
};

}  // namespace e2e
