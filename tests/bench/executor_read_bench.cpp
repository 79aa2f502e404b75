// Throughput of ptpCommandReadData fetching a 60 MiB object from a virtual camera, beside a
// plain memory copy of the same bytes. Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sim/world.h>

#include "wpd/com_ptr.h"
#include "wpd/ptp_executor.h"

namespace {

// 60u << 20 is 62,914,560 bytes. The printed lines say "60 MiB" as fixed text, so that text has to
// change along with this value.
constexpr std::size_t kObjectSize = 60u << 20;
constexpr int kRounds = 5;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
double mibPerSecond(std::size_t bytes, double s) { return static_cast<double>(bytes) / (1 << 20) / s; }

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    sim::world().reset();
    const std::wstring id = sim::world().plug(sim::CameraSpec::generic());
    sim::SimObject object;
    object.data = sim::syntheticJpeg(kObjectSize, 42);
    const std::uint32_t handle = sim::world().addObject(id, object);

    wpd::ComPtr<IPortableDevice> device;
    CoCreateInstance(wpd::CLSID_PortableDeviceFTM, nullptr, CLSCTX_INPROC_SERVER, wpd::IID_IPortableDevice,
                     device.putVoid());
    device->Open(id.c_str(), nullptr);
    // Only the printed chunk size uses this. A camera that sets no optimal size is reported with
    // the default chunk size.
    const auto optimal = sim::world().deviceSettings(id).ptpOptimalSize.value_or(wpd::kDefaultChunkSize);

    // The same bytes, for the memory copy.
    const std::vector<std::uint8_t> source = object.data->bytes();
    std::vector<std::uint8_t> target(source.size());

    // Starts far above any real round, so the first round replaces it. The fastest round is kept
    // because other load on the machine can only make a round slower.
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        std::vector<std::uint8_t> data;
        const auto start = std::chrono::steady_clock::now();
        const wpd::PtpResult result = wpd::ptpCommandReadData(device.get(), ptp::kOpGetObject, {handle}, data);
        const double s = seconds(std::chrono::steady_clock::now() - start);
        // The comparison runs after the clock has stopped, so it costs the figure nothing. One bad
        // round ends the program with 1, before any figures are printed.
        if (!result.succeeded() || data != source) {
            std::printf("read failed: hr=0x%08x rc=0x%04x bytes=%zu\n", static_cast<unsigned>(result.hr),
                        result.responseCode(), data.size());
            return 1;
        }
        best = std::min(best, s);
    }

    double bestCopy = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        // A fresh destination each round, as the read builds a fresh buffer.
        std::vector<std::uint8_t> fresh;
        const auto start = std::chrono::steady_clock::now();
        // The resize belongs inside the timed span: it allocates and zero-fills the new buffer, a
        // cost the read also pays as it fills its empty vector.
        fresh.resize(source.size());
        std::memcpy(fresh.data(), source.data(), source.size());
        bestCopy = std::min(bestCopy, seconds(std::chrono::steady_clock::now() - start));
        // Keeps the buffer just written as the target and lets the old one go at the end of the
        // round. The next loop relies on this, as it copies into memory that has already been
        // touched.
        target.swap(fresh);
    }

    // And into a buffer already in memory: the copy at its best.
    double bestWarm = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), source.size());
        bestWarm = std::min(bestWarm, seconds(std::chrono::steady_clock::now() - start));
    }

    device->Close();
    // The device pointer is let go before COM is shut down below; releasing it after
    // CoUninitialize would be too late.
    device.reset();
    sim::world().reset();
    CoUninitialize();

    const double read = mibPerSecond(kObjectSize, best);
    const double copy = mibPerSecond(kObjectSize, bestCopy);
    std::printf("ptpCommandReadData, 60 MiB in %u-byte chunks: %8.1f MiB/s (best of %d)\n", optimal, read, kRounds);
    std::printf("memory copy of the same bytes (new buffer):   %8.1f MiB/s\n", copy);
    const double warm = mibPerSecond(kObjectSize, bestWarm);
    std::printf("memory copy into a buffer already in memory:  %8.1f MiB/s\n", warm);
    // A read at 500 MiB/s beside a copy at 1000 MiB/s prints 0.50. The goal is only printed and
    // does not change the exit code.
    std::printf("ratio read / copy into a new buffer: %.2f; read / copy at its best: %.2f (goal: at least 0.25)\n",
                read / copy, read / warm);
    return 0;
}
