// The camera's settings and state without maker knowledge, through the real binary (and so
// also brindle.exe under wine) on a world of every maker's camera: get_settings, set_setting,
// camera_info, list_pictures, focus, and the camera's own dial.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host_view.h"
#include "e2e/world_bridge.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Json;

const char* const kWorld = R"({"cameras":[{"maker":"canon","serial":"CA01","pictures":5},
    {"maker":"sony","serial":"SY01","pictures":5},{"maker":"nikon","serial":"NK01","pictures":5},
    {"maker":"generic","serial":"GN01","pictures":5}]})";
const char* const kSerials[] = {"CA01", "SY01", "NK01", "GN01"};
const char* const kSettingNames[] = {"iso", "aperture", "shutter_speed", "exposure_compensation", "white_balance"};

// The lines of the command's answer with this event.
std::vector<Json> linesWith(const std::vector<Line>& lines, const std::string& event) {
    std::vector<Json> found;
    for (const Line& line : lines)
        if (line.event() == event) found.push_back(line.json);
    return found;
}

bool ended(const std::vector<Line>& lines, const std::string& event) {
    return !lines.empty() && lines.back().event() == event;
}

void connect(World& world, const std::string& serial) {
    ASSERT_TRUE(findEvent(world.call("c-" + serial, "connect", serial), "session_opened")) << serial;
}

// The one settings line of get_settings.
Json settingsOf(World& world, const std::string& rid, const std::string& serial) {
    const std::vector<Line> lines = world.call(rid, "get_settings", serial);
    const std::vector<Json> found = linesWith(lines, "settings");
    EXPECT_EQ(found.size(), 1u);
    EXPECT_TRUE(ended(lines, "command_done"));
    return found.empty() ? Json::object() : found.front().value("settings", Json::object());
}

// A choice of the setting other than its value (and not auto or bulb, which a camera may
// refuse in its mode).
std::string anotherChoice(const Json& setting) {
    const std::string value = setting.value("value", "");
    for (const Json& choice : setting.value("choices", Json::array())) {
        std::string text = choice.get<std::string>();
        if (text != value && text != "auto" && text != "bulb") return text;
    }
    return "";
}

// On every maker's camera: the five settings, each a value among its choices; ISO, aperture
// and shutter speed set to another choice, told of once with setting_changed and then read
// back; a value the camera does not offer rejected.
TEST(Settings, EveryMakerReadsAndSetsItsSettings) {
    World world(kWorld);
    for (const char* serial : kSerials) {
        SCOPED_TRACE(serial);
        connect(world, serial);
        const Json before = settingsOf(world, "g1", serial);
        ASSERT_EQ(before.size(), 5u) << before.dump();
        for (const char* name : kSettingNames) {
            ASSERT_TRUE(before.contains(name)) << name;
            const Json& setting = before[name];
            const std::vector<std::string> choices = setting.value("choices", std::vector<std::string>{});
            EXPECT_NE(std::find(choices.begin(), choices.end(), setting.value("value", "")), choices.end())
                << name << ": " << setting.dump();
        }

        std::map<std::string, std::string> chosen;
        for (const char* name : {"iso", "aperture", "shutter_speed"}) {
            chosen[name] = anotherChoice(before[name]);
            ASSERT_FALSE(chosen[name].empty()) << name;
            const std::vector<Line> lines =
                world.call("s-" + std::string(name), "set_setting", serial, {{"name", name}, {"value", chosen[name]}});
            const std::vector<Json> changed = linesWith(lines, "setting_changed");
            ASSERT_EQ(changed.size(), 1u) << name;
            EXPECT_EQ(changed[0].value("name", ""), name);
            EXPECT_EQ(changed[0].value("value", ""), chosen[name]);
            EXPECT_TRUE(ended(lines, "command_done")) << name;
        }
        const Json after = settingsOf(world, "g2", serial);
        for (const auto& [name, value] : chosen) EXPECT_EQ(after[name].value("value", ""), value) << name;

        const std::vector<Line> rejected =
            world.call("bad", "set_setting", serial, {{"name", "iso"}, {"value", "123"}});
        ASSERT_EQ(rejected.size(), 1u);
        EXPECT_EQ(rejected[0].raw, rejectedLine("set_setting", "invalid_value", "bad"));
        EXPECT_EQ(settingsOf(world, "g3", serial)["iso"].value("value", ""), chosen["iso"]);
    }
    // A change the bridge made is the command's to tell: no line without an id tells of it.
    for (const Line& line : world.bridge().all()) {
        if (line.event() == "setting_changed") {
            EXPECT_TRUE(line.json.contains("id")) << line.raw;
        }
    }
}

// An older Sony body takes aperture, shutter speed, ISO and exposure compensation only a step
// at a time: each set several places away, up and down its list (its shutter speed's "up"
// runs the other way), lands on the value asked for and is told of once, with the command's
// id; white balance it still takes whole.
TEST(Settings, AnOlderSonyIsSteppedToTheValue) {
    World world(R"({"cameras":[{"maker":"sony","serial":"SY02","settings_by_step":true}]})");
    connect(world, "SY02");
    const std::pair<const char*, const char*> writes[] = {
        {"iso", "1600"},
        {"iso", "200"},
        {"aperture", "8.0"},
        {"aperture", "3.5"},
        {"shutter_speed", "1/500"},
        {"shutter_speed", "1/30"},
        {"exposure_compensation", "-1.0"},
        {"white_balance", "daylight"},
    };
    for (const auto& [name, value] : writes) {
        SCOPED_TRACE(std::string(name) + " " + value);
        const std::vector<Line> lines = world.call("s", "set_setting", "SY02", {{"name", name}, {"value", value}});
        const std::vector<Json> changed = linesWith(lines, "setting_changed");
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].value("value", ""), value);
        EXPECT_TRUE(ended(lines, "command_done"));
        EXPECT_EQ(settingsOf(world, "g", "SY02")[name].value("value", ""), value);
    }
    // A new session knows no direction: from the end of the list, a first step the wrong way
    // goes nowhere, and the other way is taken.
    ASSERT_EQ(linesWith(world.call("s", "set_setting", "SY02", {{"name", "shutter_speed"}, {"value", "30"}}),
                        "setting_changed")
                  .size(),
              1u);
    ASSERT_TRUE(findEvent(world.call("d", "disconnect", "SY02"), "command_done"));
    connect(world, "SY02");
    const std::vector<Json> changed = linesWith(
        world.call("s", "set_setting", "SY02", {{"name", "shutter_speed"}, {"value", "1/15"}}), "setting_changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].value("value", ""), "1/15");
    for (const Line& line : world.bridge().all()) {
        if (line.event() == "setting_changed") {
            EXPECT_TRUE(line.json.contains("id")) << line.raw;
        }
    }
}

// On every maker's camera: who it is, its battery and its card; the five pictures on the
// card, each one that download takes by its item_id.
TEST(Settings, EveryMakerTellsOfItselfAndItsPictures) {
    World world(kWorld);
    for (const char* serial : kSerials) {
        SCOPED_TRACE(serial);
        connect(world, serial);
        const std::vector<Line> infoLines = world.call("i", "camera_info", serial);
        const std::vector<Json> infos = linesWith(infoLines, "camera_info");
        ASSERT_EQ(infos.size(), 1u);
        const Json& info = infos[0];
        EXPECT_EQ(info.value("serial", ""), serial);
        EXPECT_FALSE(info.value("manufacturer", "").empty());
        EXPECT_FALSE(info.value("model", "").empty());
        ASSERT_TRUE(info["battery_percent"].is_number_unsigned()) << info.dump();
        EXPECT_LE(info["battery_percent"].get<unsigned>(), 100u);
        ASSERT_GE(info["storage"].size(), 1u) << info.dump();
        for (const Json& card : info["storage"]) {
            EXPECT_GT(card.value("capacity", 0ull), 0ull);
            EXPECT_LE(card.value("free", 0ull), card.value("capacity", 0ull));
        }

        const std::vector<Line> listed = world.call("l", "list_pictures", serial);
        const std::vector<Json> pictures = linesWith(listed, "picture");
        ASSERT_EQ(pictures.size(), 5u);
        EXPECT_TRUE(ended(listed, "command_done"));
        for (const Json& picture : pictures) {
            EXPECT_FALSE(picture.value("name", "").empty());
            EXPECT_GT(picture.value("size", 0ull), 0ull);
            EXPECT_EQ(picture.value("folder", "").rfind("DCIM/", 0), 0u) << picture.dump();
        }
        const fs::path file = world.path(std::string(serial) + ".jpg");
        const std::vector<Line> fetched = world.call(
            "d", "download", serial, {{"item_id", pictures[0].value("item_id", "")}, {"path", file.string()}});
        ASSERT_TRUE(findEvent(fetched, "download_finished")) << pictures[0].dump();
        EXPECT_EQ(fs::file_size(file), pictures[0].value("size", 0ull));
    }
}

// focus on the cameras that can focus alone; a camera whose autofocus finds nothing says so,
// and a capture that is to focus first then takes no picture. A generic camera has no way to
// focus alone.
TEST(Settings, FocusAndCapturesThatFocusFirst) {
    World world(kWorld);
    for (const char* serial : {"CA01", "SY01", "NK01"}) {
        SCOPED_TRACE(serial);
        connect(world, serial);
        const std::vector<Json> focused = linesWith(world.call("f", "focus", serial), "focus_done");
        ASSERT_EQ(focused.size(), 1u);
        EXPECT_TRUE(focused[0].value("in_focus", false));

        const std::vector<Line> shot =
            world.call("cap", "capture", serial, {{"path", world.path(serial).string() + "/"}, {"focus", true}});
        ASSERT_TRUE(findEvent(shot, "focus_done"));
        ASSERT_TRUE(findEvent(shot, "picture_saved")) << serial;

        world.control(R"({"settings":{"serial":")" + std::string(serial) + R"(","focus_fails":true}})");
        // The control line takes effect when the bridge reads it: focus until the camera says
        // it could not.
        bool failed = false;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (int i = 0; !failed && std::chrono::steady_clock::now() < deadline; ++i) {
            const std::vector<Json> done =
                linesWith(world.call("f" + std::to_string(i), "focus", serial), "focus_done");
            ASSERT_EQ(done.size(), 1u);
            failed = !done[0].value("in_focus", true);
            if (!failed) std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(failed);
        const std::vector<Line> missed =
            world.call("cap2", "capture", serial, {{"path", world.path(serial).string() + "/"}, {"focus", true}});
        const Line* end = findEvent(missed, "capture_failed");
        ASSERT_TRUE(end);
        EXPECT_EQ(end->json.value("step", ""), "focus");
        EXPECT_FALSE(findEvent(missed, "shutter_released")) << "no release without focus";
    }
    connect(world, "GN01");
    EXPECT_EQ(world.call("f", "focus", "GN01").back().raw, rejectedLine("focus", "not_supported", "f"));
    EXPECT_EQ(
        world.call("cap", "capture", "GN01", {{"path", world.path("GN01").string() + "/"}, {"focus", true}}).back().raw,
        rejectedLine("capture", "not_supported", "cap"));
}

// A setting turned on the camera itself is told of with setting_changed without an id, from
// the poll or event that tells of it.
TEST(Settings, TheCamerasOwnDialIsToldOf) {
    World world(kWorld);
    for (const char* serial : kSerials) connect(world, serial);
    for (const char* serial : kSerials) {
        SCOPED_TRACE(serial);
        const std::string value = anotherChoice(settingsOf(world, "g", serial)["aperture"]);
        world.control(R"({"dial":{"serial":")" + std::string(serial) + R"(","name":"aperture","value":")" + value +
                      "\"}}");
        const std::optional<Line> told = world.bridge().waitFor(
            [&](const Line& l) {
                return l.event() == "setting_changed" && l.json.value("camera_id", "") == world.id(serial);
            },
            20s);
        ASSERT_TRUE(told);
        EXPECT_EQ(told->raw, R"({"event":"setting_changed","camera_id":)" + jsonString(world.id(serial)) +
                                 R"(,"name":"aperture","value":")" + value + "\"}");
        EXPECT_EQ(settingsOf(world, "g2", serial)["aperture"].value("value", ""), value);
    }
}

}  // namespace
}  // namespace e2e
