// How fast the simulated driver serves a large data-in phase through SendCommand
// (EXECUTE_COMMAND_WITH_DATA_TO_READ, READ_DATA in 256 KiB chunks, END_DATA_TRANSFER),
// next to a plain memcpy of the same size. The reading loop is the one a WPD program runs:
// a zero-filled buffer in each request, the chunk copied out of the results.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sim/world.h"
#include "wpd/com_ptr.h"
#include "wpd/keys.h"

namespace {

// Times one 60 MiB object per iteration, so the two benchmarks' byte rates compare directly.
// BM_Memcpy sets the baseline; BM_SendCommandRead resets the shared simulated world, plugs in a
// camera, adds the object and opens the device before its timed loop. Each pass then calls
// readObject, which builds its requests with command() and needs the phases in order: start,
// reads, end. With full chunks that is 1 + 240 + 1 SendCommand calls.
constexpr std::size_t kObjectSize = 60u << 20;
constexpr ULONG kChunk = 256u << 10;

// A WPD command key travels as two values: its fmtid as the category and its pid as the id. Each
// call makes a new set, so no parameter of an earlier phase lingers in a request.
wpd::ComPtr<IPortableDeviceValues> command(const PROPERTYKEY& key) {
    wpd::ComPtr<IPortableDeviceValues> values;
    CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER, wpd::IID_IPortableDeviceValues,
                     values.putVoid());
    values->SetGuidValue(wpd::WPD_PROPERTY_COMMON_COMMAND_CATEGORY, key.fmtid);
    values->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_COMMON_COMMAND_ID, key.pid);
    return values;
}

// GetObject of `handle` into `out`; false when a step fails.
bool readObject(IPortableDevice* device, std::uint32_t handle, std::vector<std::uint8_t>& out) {
    auto start = command(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_READ);
    wpd::ComPtr<IPortableDevicePropVariantCollection> params;
    CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                     wpd::IID_IPortableDevicePropVariantCollection, params.putVoid());
    wpd::PropVariant p;
    InitPropVariantFromUInt32(handle, p.get());
    params->Add(p.get());
    start->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_OPERATION_CODE, 0x1009);
    start->SetIUnknownValue(wpd::WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS, params.get());
    wpd::ComPtr<IPortableDeviceValues> results;
    if (FAILED(device->SendCommand(0, start.get(), results.put()))) return false;
    wpd::TaskString context;
    ULONGLONG total = 0;
    // The context names this transfer in every later request, so it is taken out before the read
    // loop reuses results.
    results->GetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.put());
    results->GetUnsignedLargeIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE, &total);
    // Keeps the vector's capacity, so the caller's reserve serves every iteration; out.size() then
    // doubles as the count of bytes received.
    out.clear();
    std::vector<BYTE> zeros;
    while (out.size() < total) {
        // The last request is clipped to what remains: a 600 KiB object would ask for 256, 256 and
        // 88 KiB. The minimum never exceeds kChunk, so the cast to ULONG loses nothing.
        const ULONG ask = static_cast<ULONG>(std::min<ULONGLONG>(kChunk, total - out.size()));
        auto read = command(wpd::WPD_COMMAND_MTP_EXT_READ_DATA);
        read->SetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.get());
        read->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_READ, ask);
        zeros.assign(ask, 0);
        read->SetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, zeros.data(), ask);
        if (FAILED(device->SendCommand(0, read.get(), results.put()))) return false;
        wpd::TaskMem<BYTE> chunk;
        DWORD n = 0;
        // An empty chunk counts as failure, since out would not grow and the loop would never end.
        if (FAILED(results->GetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, chunk.put(), &n)) || n == 0)
            return false;
        // Appends the n bytes delivered, not the amount asked for; after a short chunk the next
        // request covers the rest.
        out.insert(out.end(), chunk.get(), chunk.get() + n);
    }
    auto end = command(wpd::WPD_COMMAND_MTP_EXT_END_DATA_TRANSFER);
    end->SetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.get());
    return SUCCEEDED(device->SendCommand(0, end.get(), results.put()));
}

void BM_Memcpy(benchmark::State& state) {
    // Both vectors are written here, so first-touch page faults fall outside the timed loop.
    std::vector<std::uint8_t> from(kObjectSize, 1), to(kObjectSize);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kObjectSize);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kObjectSize));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// Arg 0: an object held in memory; 1: a synthetic JPEG computed as it is read.
void BM_SendCommandRead(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    sim::world().reset();
    auto cameraInfo = sim::CameraSpec::generic();
    cameraInfo.preloadObjects = false;
    sim::world().plug(cameraInfo);
    sim::SimObject object;
    object.data = state.range(0) == 0 ? sim::bytesData(std::vector<std::uint8_t>(kObjectSize, 7))
                                      : sim::syntheticJpeg(kObjectSize, 1);
    const auto handle = sim::world().addObject(cameraInfo.deviceId, object);
    {
        // The inner block releases the device pointer before the world is reset and COM is
        // uninitialized.
        wpd::ComPtr<IPortableDevice> device;
        CoCreateInstance(wpd::CLSID_PortableDeviceFTM, nullptr, CLSCTX_INPROC_SERVER, wpd::IID_IPortableDevice,
                         device.putVoid());
        device->Open(cameraInfo.deviceId.c_str(), nullptr);
        std::vector<std::uint8_t> out;
        // Reserved up front so that growing the vector, with its reallocations and copies, is not
        // timed.
        out.reserve(kObjectSize);
        for (auto _ : state) {
            if (!readObject(device.get(), handle, out)) state.SkipWithError("transfer failed");
            sim::world().clearTrace();
        }
        device->Close();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kObjectSize));
    sim::world().reset();
    CoUninitialize();
}
BENCHMARK(BM_SendCommandRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
