// The command reader on the simulated world: host lines in, and which operations ran, as
// the host sees them (lines) and as each camera saw them (its calls and PTP operations).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "integration/bridge_fixture.h"

namespace {

using testing_support::BridgeTest;
using testing_support::jsonEscaped;
using testing_support::utf8;
using Story = std::vector<std::string>;

// The cameras a case can use, by name.
sim::CameraSpec cameraSpec(const std::string& name) {
    // A name that is none of these three falls through to the generic spec below, so a misspelt
    // camera name in a case is not rejected but becomes the quoted_b camera.
    if (name == "canon") return sim::CameraSpec::canon();
    if (name == "sony") return sim::CameraSpec::sony();
    if (name == "nikon") return sim::CameraSpec::nikon();
    // Ids holding a double quote and a backslash.
    sim::CameraSpec spec = sim::CameraSpec::generic();
    // The two ids, cam"a\1 and cam"b\1, first differ after the quote. A reader that ended the id
    // at the quote would see usb#vid_04cb#cam for both and could not tell the cameras apart.
    spec.deviceId = name == "quoted_a" ? L"usb#vid_04cb#cam\"a\\1" : L"usb#vid_04cb#cam\"b\\1";
    spec.instanceId.clear();
    return spec;
}

// One row of the table. The name becomes part of the test's name and of a file name, so it must be
// unique and made of letters, digits and underscores, as gtest demands of parameter names.
struct CommandCase {
    const char* name;
    std::vector<std::string> cameras;    // announced, in this order
    // Names here must also stand in cameras, because their ids are looked up with at(), which
    // throws for a missing key. Opening these sessions shows up in neither lines nor stories, as
    // both records are cleared before the input runs.
    std::vector<std::string> connected;  // sessions open before the input
    // Host input; {camera} stands for that camera's id as a JSON string body, {canon_item}
    // for the handle of a picture on the Canon, {path} for a fresh file path.
    std::string input;
    std::vector<std::string> lines;        // "event camera", in order
    std::map<std::string, Story> stories;  // what each camera saw; unnamed cameras: nothing
};

// Test names show the case, not its bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

// The test body fills ids_ and path_ first and calls expand afterwards, since the ids are not
// known until the cameras are attached.
class CommandLoop : public BridgeTest, public ::testing::WithParamInterface<CommandCase> {
protected:
    // Works on its own copy of the text: camera ids first, then the path, then the picture's
    // handle. A placeholder for a camera that is not attached stays as written. The braces of the
    // JSON itself are left alone, because a pattern such as {canon} needs the name right behind
    // the brace, where a JSON object has a quote or white space.
    std::string expand(std::string text) const {
        auto replaceAll = [&](const std::string& from, const std::string& to) {
            // The search goes on behind the inserted text, so a replacement that itself held the
            // placeholder could not loop for ever. With {path} found at 50 and 30 characters put
            // in, the next search starts at 80.
            for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
        };
        // Escaping keeps the id inside its JSON string: cam"b\1 goes in as cam\"b\\1, where a bare
        // quote would end the string early.
        for (const auto& [name, id] : ids_) replaceAll("{" + name + "}", jsonEscaped(id));
        replaceAll("{path}", jsonEscaped(path_.string()));
        // The Canon's objects are asked for just when the input names one, so cases without a
        // Canon do not look up a device that was never plugged in.
        if (text.find("{canon_item}") != std::string::npos) {
            std::uint32_t picture = 0;
            for (const auto& object : sim::world().objects(cameraSpec("canon").deviceId)) {
                // There is no break, so the last matching object wins; with no match the handle
                // stays 0.
                if (object.format == 0x3801) picture = object.handle;
            }
            replaceAll("{canon_item}", std::to_string(picture));
        }
        return text;
    }

    // Keyed by the case's camera name, with the id as attach returned it. It is read both ways: by
    // name to fill in the input, and by id to name the camera of an output line.
    std::map<std::string, std::string> ids_;
    std::filesystem::path path_;
};

// The results are compared as two separate views: all output lines in one ordered list, and each
// camera's trace against its own story. How a line and a device call follow one another is
// therefore not checked.
TEST_P(CommandLoop, RunsExactlyTheOperationsTheLinesAskFor) {
    const CommandCase& c = GetParam();
    // The case name in the file name keeps cases from sharing a file when they run at the same
    // time in one temporary directory.
    path_ = std::filesystem::path(::testing::TempDir()) / (std::string("brindle_cmd_") + c.name + ".jpg");
    std::filesystem::remove(path_);
    for (const auto& name : c.cameras) ids_[name] = attach(cameraSpec(name));
    for (const auto& name : c.connected) connect(ids_.at(name));
    // Both records are cleared after the set-up and before the input. Otherwise the lines and
    // device calls of attaching and connecting would count as results of the commands.
    capture_.clear();
    sim::world().clearTrace();

    runCommands(expand(c.input));

    std::vector<std::string> lines;
    for (const auto& [event, camera] : eventsAndCameras()) {
        // A line without a camera, or with an id that belongs to none of the attached ones, keeps
        // the question mark and so shows up in the comparison instead of being dropped.
        std::string who = "?";
        for (const auto& [name, id] : ids_) {
            if (id == camera) who = name;
        }
        lines.push_back(event + " " + who);
    }
    EXPECT_EQ(lines, c.lines);
    // The loop runs over the attached cameras, not over the stories, so a camera the case gives no
    // story is checked too: its trace must be empty. This is what shows that a command meant for
    // one camera did not reach the other.
    for (const auto& name : c.cameras) {
        const auto expected = c.stories.find(name);
        EXPECT_EQ(story(cameraSpec(name).deviceId), expected == c.stories.end() ? Story{} : expected->second)
            << "camera " << name;
    }
    std::filesystem::remove(path_);
}

// Calls on the device and operation codes share one list, in the order they happened. Closing runs
// it backwards: the disconnect case expects Unadvise, 0x9115, 0x9114, Close.
const Story kCanonOpened{"Open", "0x9114", "0x9115", "Advise"};
// One trigger takes both operations, so a case with two triggers expects the pair twice in a row.
const Story kCanonTrigger{"0x9128", "0x9129"};

// Cases about choosing a camera attach two, because a lone camera takes a wrong or missing id:
// "nope" still triggers the single Canon, but with Canon and Nikon attached it reaches neither.
// One line may hold several command keys, and their order in the text does not decide: shutdown
// and disconnect beat a connect written before them, and a trigger written after a download runs
// first. Raw strings do not read escapes, so line feeds are joined on as ordinary literals.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLoop,
    ::testing::Values(CommandCase{"shutdown_with_connect_ends_the_loop",
                                  {"nikon"},
                                  {},
                                  R"({"command":"connect","command":"shutdown"})"
                                  "\n"
                                  R"({"command":"connect"})"
                                  "\n",
                                  {},
                                  {}},
                      CommandCase{"last_line_without_line_feed",
                                  {"nikon"},
                                  {},
                                  R"({"command":"connect","camera_id":"{nikon}"})",
                                  {"session_opened nikon"},
                                  {{"nikon", {"Open", "Advise"}}}},
                      CommandCase{"carriage_return_before_the_line_feed",
                                  {"canon"},
                                  {"canon"},
                                  "{\"command\":\"trigger\"}\r\n",
                                  {"message canon"},
                                  {{"canon", kCanonTrigger}}},
                      CommandCase{"one_camera_takes_a_wrong_or_missing_id",
                                  {"canon"},
                                  {"canon"},
                                  R"({"command":"trigger","camera_id":"nope"})"
                                  "\n"
                                  R"({"command":"trigger"})"
                                  "\n",
                                  {"message canon", "message canon"},
                                  {{"canon", {"0x9128", "0x9129", "0x9128", "0x9129"}}}},
                      CommandCase{"two_cameras_and_an_unknown_id_do_nothing",
                                  {"canon", "nikon"},
                                  {"canon", "nikon"},
                                  R"({"command":"trigger","camera_id":"nope"})"
                                  "\n"
                                  R"({"command":"trigger"})"
                                  "\n"
                                  R"({"command":"disconnect","camera_id":"nope"})"
                                  "\n",
                                  {},
                                  {}},
                      CommandCase{"empty_and_unknown_lines_do_nothing",
                                  {"nikon"},
                                  {"nikon"},
                                  "\n\nnot json at all\n{\"command\":\"format\"}\n{}\n",
                                  {},
                                  {}},
                      CommandCase{"connect_twice_opens_once_and_reports_twice",
                                  {"canon"},
                                  {},
                                  R"({"command":"connect","camera_id":"{canon}"})"
                                  "\n"
                                  R"({"command":"connect","camera_id":"{canon}"})"
                                  "\n",
                                  {"message canon", "message canon", "session_opened canon", "session_opened canon"},
                                  {{"canon", kCanonOpened}}},
                      CommandCase{"disconnect_without_session",
                                  {"canon"},
                                  {},
                                  R"({"command":"disconnect"})"
                                  "\n",
                                  {"session_closed canon"},
                                  {}},
                      CommandCase{"disconnect_wins_over_connect",
                                  {"canon"},
                                  {"canon"},
                                  R"({"command":"connect","camera_id":"{canon}","command":"disconnect"})"
                                  "\n",
                                  {"session_closed canon"},
                                  {{"canon", {"Unadvise", "0x9115", "0x9114", "Close"}}}},
                      CommandCase{
                          "trigger_runs_before_download",
                          {"canon"},
                          {"canon"},
                          R"({"command":"download","item_id":"{canon_item}","path":"{path}","command":"trigger"})"
                          "\n",
                          {"message canon", "download_progress canon", "download_finished canon"},
                          {{"canon", {"0x9128", "0x9129", "0x1009"}}}},
                      CommandCase{"commands_to_a_closed_session_do_nothing",
                                  {"canon"},
                                  {},
                                  R"({"command":"trigger"})"
                                  "\n"
                                  R"({"command":"describe","item_id":"o1"})"
                                  "\n"
                                  R"({"command":"download","item_id":"1","path":"{path}"})"
                                  "\n"
                                  R"({"command":"delete","item_id":"1"})"
                                  "\n",
                                  {},
                                  {}},
                      CommandCase{"sony_describe_on_canon_and_delete_on_sony_do_nothing",
                                  {"canon", "sony"},
                                  {"canon", "sony"},
                                  R"({"command":"sony_describe","camera_id":"{canon}"})"
                                  "\n"
                                  R"({"command":"delete","camera_id":"{sony}","item_id":"1"})"
                                  "\n",
                                  {},
                                  {}},
                      CommandCase{"white_space_in_a_json_line_is_read",
                                  {"canon", "nikon"},
                                  {"canon", "nikon"},
                                  R"({"command": "trigger","camera_id":"{canon}"})"
                                  "\n"
                                  R"({ "camera_id" : "{canon}", "command":"trigger" })"
                                  "\n",
                                  {"message canon", "message canon"},
                                  {{"canon", {"0x9128", "0x9129", "0x9128", "0x9129"}}}},
                      CommandCase{"space_after_the_colon_outside_json_is_not_recognised",
                                  {"canon", "nikon"},
                                  {"canon", "nikon"},
                                  R"({"command": "trigger","camera_id":"{canon}")"
                                  "\n",
                                  {},
                                  {}},
                      CommandCase{"unclosed_camera_id_is_no_id",
                                  {"canon", "nikon"},
                                  {"canon", "nikon"},
                                  R"({"command":"trigger","camera_id":"{canon})"
                                  "\n",
                                  {},
                                  {}},
                      CommandCase{"escaped_quote_and_backslash_select_their_camera",
                                  {"quoted_a", "quoted_b"},
                                  {},
                                  R"({"command":"connect","camera_id":"{quoted_b}"})"
                                  "\n",
                                  {"session_opened quoted_b"},
                                  {{"quoted_b", {"Open", "Advise"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The file a download through a command line writes holds the camera's object.
TEST_F(BridgeTest, DownloadThroughACommandWritesTheObject) {
    const sim::CameraSpec canon = sim::CameraSpec::canon();
    const std::string id = attach(canon);
    connect(id);
    // The last object the world lists, kept as a copy; back() needs the list to hold at least one.
    const sim::SimObject picture = sim::world().objects(canon.deviceId).back();
    // Stops the test here if there is no data, because its size is read through the pointer below.
    ASSERT_TRUE(picture.data);
    // The directory is removed beforehand, so the download has to create it as well as the file.
    const auto path = std::filesystem::path(::testing::TempDir()) / "brindle_cmd_download" / "x.jpg";
    std::filesystem::remove_all(path.parent_path());

    // The command names no camera, which is enough while a single one is attached.
    runCommands(R"({"command":"download","item_id":")" + std::to_string(picture.handle) + R"(","path":")" +
                jsonEscaped(path.string()) + "\"}\n");

    // An ASSERT, because file_size throws when the file does not exist.
    ASSERT_EQ(capture_.events("download_finished").size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(path), picture.data->size());
    std::filesystem::remove_all(path.parent_path());
}

}  // namespace
