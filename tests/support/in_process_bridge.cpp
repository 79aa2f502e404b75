/*
 * Runs the bridge's code inside the test process, either step by step or whole. In the stepwise
 * form, a test plugs a simulated camera, a refresh pass enters it in registry_, and later calls
 * look it up there by id and hand work to it through runOnCamera; settle() then waits for the
 * workers. In the whole form, runBridge runs on its own thread and reads a pipe through a stream
 * buffer, so closing the write end is what tells it that input is over.
 */
#include "support/in_process_bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "app/bridge.h"
#include "app/command_loop.h"
#include "discovery/poll.h"
#include "discovery/refresh.h"
#include "session/session.h"
#include "wpd/ptp_executor.h"

namespace testing_support {

InProcessBridge::InProcessBridge() {
    const HRESULT hr = CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                                        wpd::IID_IPortableDeviceManager, manager_.putVoid());
    // A failure is recorded but construction goes on, which is why refresh() checks for a null
    // manager.
    EXPECT_GE(hr, 0) << "device manager";
}

InProcessBridge::~InProcessBridge() {
    // Sessions are closed while their cameras are still in the list; the manager is released last,
    // after the departed ones are joined.
    session::closeEverySession(registry_);
    while (!registry_.empty()) registry_.remove(registry_.begin());
    registry_.joinDeparted();
    manager_.reset();
}

void InProcessBridge::refresh() {
    if (!manager_) return;
    discovery::refreshDevices(manager_.get(), registry_);
    settle();
}

void InProcessBridge::poll(const std::wstring& deviceId) {
    camera::Camera* found = registry_.findCamera(cameraId(deviceId));
    if (found != nullptr) camera::runOnCamera(*found, [found] { discovery::pollCamera(*found); });
}

void InProcessBridge::pollAll() {
    for (camera::Camera& r : registry_) camera::runOnCamera(r, [&r] { discovery::pollCamera(r); });
}

std::string InProcessBridge::attach(const sim::CameraSpec& spec) {
    sim::world().plug(spec);
    refresh();
    std::string id = cameraId(spec.deviceId);
    // The id is returned even if this check fails; a later connect() with it then fails on its own
    // lookup.
    EXPECT_NE(record(id), nullptr) << "not announced: " << id;
    return id;
}

void InProcessBridge::connect(const std::string& id) {
    camera::Camera* r = registry_.findCamera(id);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(r, nullptr) << id;
    camera::runOnCamera(*r, [r] { session::connectCamera(*r); });
}

void InProcessBridge::disconnect(const std::string& id) {
    camera::Camera* r = registry_.findCamera(id);
    ASSERT_NE(r, nullptr) << id;
    camera::runOnCamera(*r, [r] { session::disconnectCamera(*r); });
}

void InProcessBridge::send(const std::string& line) {
    // The stream ends after this one line, so each call is a complete run of the command loop up
    // to end of input.
    std::istringstream in(line + "\n");
    app::commandLoop(registry_, in);
    settle();
}

void InProcessBridge::runCommands(const std::string& input) {
    std::istringstream in(input);
    app::commandLoop(registry_, in);
    // Work queued by the commands finishes before the pending events are delivered.
    settle();
    sim::world().drainEvents();
}

void InProcessBridge::settle() {
    for (camera::Camera& r : registry_) {
        // Cameras without a worker have nothing to wait for.
        if (r.worker) r.worker->waitIdle();
    }
}

camera::Camera* InProcessBridge::record(const std::string& id) { return registry_.findCamera(id); }

camera::Camera* InProcessBridge::record(const std::wstring& deviceId) { return record(cameraId(deviceId)); }

bool InProcessBridge::connected(const std::wstring& deviceId) {
    const camera::Camera* found = record(deviceId);
    return found != nullptr && found->device;
}

RunningBridge::PipeInput::PipeInput() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    read_ = fds[0];
    write_ = fds[1];
}

RunningBridge::PipeInput::~PipeInput() {
    closeWriteEnd();
    ::close(read_);
}

bool RunningBridge::PipeInput::write(const std::string& bytes) {
    // A short write counts as failure: true means that the whole text went into the pipe in one
    // call.
    return write_ >= 0 && ::write(write_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void RunningBridge::PipeInput::closeWriteEnd() {
    if (write_ >= 0) ::close(write_);
    // The -1 makes a second close harmless and turns later writes into a plain false.
    write_ = -1;
}

// Called when the buffer is used up; blocks until bytes arrive or the write end closes. A 600-byte
// line needs at least three reads, as the buffer holds 256. A read error also counts as the end of
// input.
RunningBridge::PipeInput::int_type RunningBridge::PipeInput::underflow() {
    const ssize_t n = ::read(read_, buffer_, sizeof buffer_);
    if (n <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + n);
    // Converted through to_int_type so that a 0xFF byte is not mistaken for eof.
    return traits_type::to_int_type(buffer_[0]);
}

// The options are copied into the task, so the caller's object need not outlive this call. result_
// is declared after input_ and in_, so both exist before the thread starts.
RunningBridge::RunningBridge(const app::Options& options)
    : result_(std::async(std::launch::async, [this, options] { return app::runBridge(options, in_); })) {}

RunningBridge::~RunningBridge() {
    // Must come before the wait, or the bridge could go on reading an open pipe and the wait would
    // not end.
    closeInput();
    if (result_.valid()) result_.wait();
}

void RunningBridge::send(const std::string& line) {
    EXPECT_TRUE(input_.write(line + "\n")) << "the bridge's input is closed";
}

void RunningBridge::closeInput() { input_.closeWriteEnd(); }

std::optional<int> RunningBridge::wait(std::chrono::milliseconds timeout) {
    // get() empties the future, so once a result has been handed out, further calls return
    // nothing.
    if (!result_.valid() || result_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return result_.get();
}

nlohmann::json command(const std::string& name, const std::wstring& deviceId) {
    return {{"command", name}, {"camera_id", cameraId(deviceId)}};
}

std::string cameraId(const std::wstring& deviceId) { return sim::narrow(deviceId); }

void takeSonyShot(IPortableDevice* device) {
    for (std::uint8_t value : {2, 1}) {
        // The value goes out as two bytes, low byte first: {2, 0}, then {1, 0}. If the first is
        // refused, the second is not sent.
        const std::uint8_t data[2] = {value, 0};
        const wpd::PtpResult result = wpd::ptpCommandWriteData(device, 0x9207, {0xD2C2}, data);
        ASSERT_TRUE(result.hr >= 0 && result.responseCode() == 0x2001) << "Sony capture control";
    }
}

std::size_t openFileDescriptors() {
    std::size_t count = 0;
    // The count includes the descriptor this walk itself opens, so compare two counts instead of
    // reading one as exact.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace testing_support
