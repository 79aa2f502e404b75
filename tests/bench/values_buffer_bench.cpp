// Moving a large object through values sets in 256 KiB chunks, the way a PTP read-data
// loop does (a request set carrying a zero-filled buffer of the chunk size, a results set
// carrying the data, a copy out of the results appended to the caller's buffer), against a
// plain memcpy of the same bytes. The platform's share is one copy into each set and one
// copy out.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "wpd/com_ptr.h"
#include "wpd/keys.h"

namespace {

constexpr std::size_t kTotal = 60u << 20;
constexpr std::size_t kChunk = 256u << 10;

wpd::ComPtr<IPortableDeviceValues> newValues() {
    wpd::ComPtr<IPortableDeviceValues> values;
    CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER, wpd::IID_IPortableDeviceValues,
                     values.putVoid());
    return values;
}

void ThroughValues(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::vector<BYTE> object(kChunk, 0x5A);  // what the camera sends, chunk after chunk
    std::vector<std::uint8_t> received;
    received.reserve(kTotal);
    for (auto _ : state) {
        received.clear();
        for (std::size_t offset = 0; offset < kTotal; offset += kChunk) {
            auto request = newValues();
            std::vector<BYTE> zeros(kChunk);
            request->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_READ, kChunk);
            request->SetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, zeros.data(), kChunk);

            auto results = newValues();
            results->SetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, const_cast<BYTE*>(object.data()), kChunk);

            wpd::TaskMem<BYTE> data;
            DWORD size = 0;
            results->GetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, data.put(), &size);
            received.insert(received.end(), data.get(), data.get() + size);
        }
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
    CoUninitialize();
}
BENCHMARK(ThroughValues)->Unit(benchmark::kMillisecond);

void PlainMemcpy(benchmark::State& state) {
    const std::vector<BYTE> object(kChunk, 0x5A);
    std::vector<std::uint8_t> received(kTotal);
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < kTotal; offset += kChunk) {
            std::memcpy(received.data() + offset, object.data(), kChunk);
        }
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK(PlainMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
