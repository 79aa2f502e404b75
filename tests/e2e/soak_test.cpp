// A soak of the real binary in protocol 2: five cameras of every maker, captures into folders
// and files, triggers, tethering on and off, lists and bad lines written without waiting for
// any answer, while the world unplugs cameras and plugs them back, presses their buttons and
// fails platform calls, all at random. Afterwards the whole output is checked: every line one
// JSON object; every request ends once and nothing carries its id afterwards; every capture
// ends with its picture or its failure before its command_done; every saved picture is on
// disk, whole and as big as said, at a path of its own; nothing else is left in the folders;
// the bridge ends well soon after shutdown, and its memory did not creep.
//
//   BRINDLE_SOAK_SECONDS   how long the load runs (20 by default; CI runs that)
//   BRINDLE_SOAK_SEED      the seed of the run's choices (a fixed one by default): a run is
//                          repeated by its seed, as far as the machine's timing allows
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/world_bridge.h"
#include "support/files.h"
#include "support/jpeg_check.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Json;

struct SoakCamera {
    const char* serial;
    const char* spec;  // as the world file and the plug action take it
};

const SoakCamera kCameras[] = {
    {"CA01", R"({"maker":"canon","serial":"CA01"})"},
    {"CA02", R"({"maker":"canon","serial":"CA02","call_delay_ms":2})"},
    {"SY01", R"({"maker":"sony","serial":"SY01"})"},
    {"NK01", R"({"maker":"nikon","serial":"NK01","call_delay_ms":1})"},
    {"GN01", R"({"maker":"generic","serial":"GN01","pictures":0})"},
};

// Calls whose failure the bridge must survive, and what they fail with.
const char* const kFaultCalls[] = {"IPortableDevice::SendCommand", "IStream::Read",
                                   "IPortableDeviceProperties::GetValues", "IPortableDeviceContent::Delete",
                                   "IPortableDevice::Open"};
const char* const kFaultCodes[] = {"0x8007001F", "0x80070079", "0x80004005", "0x8007048F"};

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

long residentKiB(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class Soak {
public:
    Soak(World& world, std::uint64_t seed) : world_(world), random_(seed) {}

    // One random thing a host or the world does.
    void step() {
        const int roll = pick(100);
        const SoakCamera& camera = kCameras[pick(std::size(kCameras))];
        const std::string serial = camera.serial;
        if (roll < 25) {
            capture(serial);
        } else if (roll < 35) {
            send("trigger", serial);
        } else if (roll < 45) {
            Json fields = Json::object();
            if (pick(2) == 0) fields["auto_download"] = world_.path("tether").string();
            if (pick(3) == 0) fields["auto_delete"] = true;
            send("connect", serial, fields);
        } else if (roll < 48) {
            send("disconnect", serial);
        } else if (roll < 53) {
            const std::string rid = nextId();
            world_.bridge().send(R"({"id":)" + rid + R"(,"command":"list"})");
        } else if (roll < 58) {
            badLine(serial);
        } else if (roll < 70) {
            if (plugged_.count(serial) == 0) return;
            world_.control(R"({"press_shutter":{"serial":")" + serial + R"(","pictures":)" +
                           std::to_string(1 + pick(2)) + "}}");
        } else if (roll < 76) {
            if (plugged_.count(serial) != 0) {
                world_.control(R"({"unplug":")" + serial + R"("})");
                plugged_.erase(serial);
            } else {
                world_.control(std::string(R"({"plug":)") + camera.spec + "}");
                plugged_.insert(serial);
            }
        } else if (roll < 80) {
            world_.control(std::string(R"({"fault":{"call":")") + kFaultCalls[pick(std::size(kFaultCalls))] +
                           R"(","occurrence":)" + std::to_string(1 + pick(40)) + R"(,"hresult":")" +
                           kFaultCodes[pick(std::size(kFaultCodes))] + R"("}})");
        } else if (roll < 82) {
            world_.control(R"({"clear_faults":{}})");
        } else {
            // A pause, as hosts make.
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(30)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + pick(15)));
    }

    // Every camera back, connected, no fault left.
    void settle() {
        world_.control(R"({"clear_faults":{}})");
        for (const SoakCamera& camera : kCameras) {
            if (plugged_.insert(camera.serial).second) world_.control(std::string(R"({"plug":)") + camera.spec + "}");
        }
    }

    std::size_t commands() const { return sent_.size(); }
    const std::map<std::string, std::string>& sent() const { return sent_; }

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    // Ids are strings or numbers, as hosts write them; kept as their JSON text.
    std::string nextId() {
        const std::size_t n = ++counter_;
        std::string rid = n % 5 == 0 ? std::to_string(n) : Json("s" + std::to_string(n)).dump();
        sent_[rid] = "";
        return rid;
    }

    void send(const std::string& command, const std::string& serial, Json fields = Json::object()) {
        const std::string rid = nextId();
        sent_[rid] = command;
        fields["id"] = Json::parse(rid);
        fields["command"] = command;
        fields["camera_id"] = world_.id(serial);
        world_.bridge().send(fields.dump());
    }

    void capture(const std::string& serial) {
        Json fields = Json::object();
        if (pick(3) == 0) {
            fields["path"] = (world_.path("files") / ("shot-" + std::to_string(counter_ + 1) + ".jpg")).string();
        } else {
            fields["path"] = (world_.path("captures") / serial).string() + "/";
        }
        if (pick(4) == 0) fields["timeout_ms"] = pick(3) == 0 ? 1 : 200 + pick(3000);
        if (pick(5) == 0) fields["keep"] = "true";
        send("capture", serial, fields);
    }

    void badLine(const std::string& serial) {
        const std::string rid = nextId();
        const std::string lines[] = {
            R"({"id":)" + rid + R"(,"command":"capture","camera_id":")" + serial + R"("})",  // an id, not a camera
            R"({"id":)" + rid + R"(,"command":"format"})",
            R"({"id":)" + rid + R"(,"command":"capture","camera_id":)" + Json(world_.id(serial)).dump() + "}",
            R"({"id":)" + rid + R"(,"command":"trigger","camera_id":7})",
        };
        world_.bridge().send(lines[pick(std::size(lines))]);
        // And, now and then, a line that is no JSON at all (no id to answer with).
        if (pick(4) == 0) world_.bridge().send("{\"command\":\"trigger\"");
    }

    World& world_;
    std::mt19937_64 random_;
    std::size_t counter_ = 0;
    std::map<std::string, std::string> sent_;  // id as JSON text -> command
    std::set<std::string> plugged_{"CA01", "CA02", "SY01", "NK01", "GN01"};
};

std::string worldText() {
    std::string text = R"({"cameras":[)";
    for (const SoakCamera& camera : kCameras) text += std::string(text.back() == '[' ? "" : ",") + camera.spec;
    return text + "]}";
}

TEST(Soak, EveryRequestEndsOnceAndEverySavedPictureIsWhole) {
    const std::uint64_t seconds = envNumber("BRINDLE_SOAK_SECONDS", 20);
    const std::uint64_t seed = envNumber("BRINDLE_SOAK_SEED", 20261216);
    World world(worldText());
    Soak soak(world, seed);
    for (const SoakCamera& camera : kCameras) world.send("c-" + std::string(camera.serial), "connect", camera.serial);

    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    long earlyKiB = -1;
    while (std::chrono::steady_clock::now() < end) {
        soak.step();
        if (earlyKiB < 0 && std::chrono::steady_clock::now() - start > (end - start) / 4) {
            earlyKiB = residentKiB(world.bridge().pid());
        }
    }
    soak.settle();
    const long lateKiB = residentKiB(world.bridge().pid());

    const auto asked = std::chrono::steady_clock::now();
    world.bridge().send(R"({"id":"end","command":"shutdown"})");
    const std::optional<int> status = world.bridge().wait(60s);
    ASSERT_TRUE(status) << "the bridge did not end after shutdown";
    EXPECT_EQ(*status, 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();

    const std::vector<Line> lines = world.bridge().all();
    std::map<std::string, std::size_t> ended;  // id -> index of its end
    std::map<std::string, std::vector<std::string>> captureOutcomes;
    std::set<std::string> savedPaths;
    std::size_t pictures = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        ASSERT_TRUE(line.isObject()) << "not one JSON object: " << line.raw;
        const std::string event = line.event();
        const std::string rid = line.json.contains("id") ? line.json["id"].dump() : "";
        if (!rid.empty()) {
            EXPECT_FALSE(ended.count(rid)) << "a line after its request ended: " << line.raw;
            if (event == "command_done" || event == "command_rejected") ended[rid] = i;
            if (event == "picture_saved" || event == "capture_failed") captureOutcomes[rid].push_back(event);
        }
        // A capture whose delete failed has saved its picture all the same.
        const bool savedButNotDeleted = event == "capture_failed" && line.json.value("step", "") == "delete";
        if (event == "picture_saved" || savedButNotDeleted) {
            ++pictures;
            const std::string path = line.json.value("path", "");
            EXPECT_TRUE(savedPaths.insert(path).second) << "two pictures saved at " << path;
            std::error_code ec;
            if (!savedButNotDeleted) {
                EXPECT_EQ(fs::file_size(path, ec), line.json.value("size", 0ull)) << path;
            }
            const auto bytes = testing_support::readFile(path);
            EXPECT_TRUE(bytes && testing_support::decodeJpeg(*bytes)) << "not a whole picture: " << path;
        }
    }
    std::size_t captured = 0;
    for (const auto& [rid, command] : soak.sent()) {
        EXPECT_TRUE(ended.count(rid)) << "request " << rid << " (" << command << ") never ended";
        if (command != "capture" || !ended.count(rid) || lines[ended[rid]].event() != "command_done") continue;
        ++captured;
        const std::vector<std::string>& outcomes = captureOutcomes[rid];
        EXPECT_TRUE(outcomes.size() == 1 || (outcomes.size() == 2 && outcomes[1] == "capture_failed"))
            << "capture " << rid << " ended with " << testing::PrintToString(outcomes);
    }
    EXPECT_TRUE(ended.count(R"("end")"));

    // Nothing in the folders but the pictures said to be saved.
    for (const char* folder : {"captures", "files", "tether"}) {
        if (!fs::exists(world.path(folder))) continue;
        for (const auto& entry : fs::recursive_directory_iterator(world.path(folder))) {
            if (!entry.is_regular_file()) continue;
            EXPECT_TRUE(savedPaths.count(entry.path().string())) << "stray " << entry.path();
        }
    }
    std::printf(
        "[  SOAK    ] seed %llu, %llu s: %zu requests (%zu captures ended), %zu pictures saved, %zu lines; "
        "shutdown took %.2f s; resident %ld KiB at a quarter, %ld KiB at the end\n",
        static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seconds), soak.commands(), captured,
        pictures, lines.size(), took, earlyKiB, lateKiB);
    EXPECT_LT(took, 30.0) << "shutdown took long";
    if (!testing_support::bridgeIsWindowsBuild() && !kSanitized && earlyKiB > 0 && lateKiB > 0) {
        // The load is the same throughout: what the bridge holds should not grow with time.
        EXPECT_LT(lateKiB - earlyKiB, 32 * 1024) << "memory crept";
    }
}

}  // namespace
}  // namespace e2e
