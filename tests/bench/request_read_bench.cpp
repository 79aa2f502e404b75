// The cost of reading one host line into a request, in both protocols: a compact download
// line as hosts wrote them so far, the same line as json.dumps writes it (white space, \u
// escapes), and a line that is no JSON (read by the byte patterns alone).
#include <benchmark/benchmark.h>

#include <string>

#include "app/request.h"

namespace {

const std::string kCompact =
    R"({"command":"download","camera_id":"\\\\?\\usb#vid_04b0&pid_0443#nk0000000001#{6ac27878-a6fa-4155-ba85-f98f491d4f33}","item_id":"o5","path":"C:\\shots\\one.jpg"})";
const std::string kSpaced =
    R"({"id": "17", "command": "download", "camera_id": "\\\\?\\usb#vid_04b0\u0026pid_0443#nk0000000001#{6ac27878-a6fa-4155-ba85-f98f491d4f33}", "item_id": "o5", "path": "C:\\shots\\Br\u00f6tchen.jpg"})";
const std::string kNotJson = kCompact.substr(0, kCompact.size() - 1);

void Read(benchmark::State& state, const std::string& line, int protocol) {
    for (auto _ : state) benchmark::DoNotOptimize(app::readRequest(line, protocol));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

BENCHMARK_CAPTURE(Read, protocol1_compact, kCompact, 1);
BENCHMARK_CAPTURE(Read, protocol1_spaced, kSpaced, 1);
BENCHMARK_CAPTURE(Read, protocol1_not_json, kNotJson, 1);
BENCHMARK_CAPTURE(Read, protocol2_spaced, kSpaced, 2);

}  // namespace

BENCHMARK_MAIN();
