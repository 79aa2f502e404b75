#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/request.h"

namespace {

using namespace std::string_literals;
using app::Command;
using app::readRequest;
using Reason = events::lines::RejectReason;

constexpr Command kProtocol1Commands[] = {Command::Shutdown, Command::Disconnect,   Command::Connect,  Command::Trigger,
                                          Command::Describe, Command::DescribeShot, Command::Download, Command::Delete};

std::vector<Command> commandsOf(const app::Request& request) {
    std::vector<Command> out;
    for (Command c : kProtocol1Commands)
        if (request.commands.has(c)) out.push_back(c);
    return out;
}

// What the bridge read before lines were read as JSON: patterns and fields by key.
struct Reading {
    std::vector<Command> commands;
    std::string cameraId, itemId, path;
    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* os) {
    *os << r.commands.size() << " commands, camera_id [" << r.cameraId << "] item_id [" << r.itemId << "] path ["
        << r.path << "]";
}

Reading patternReading(const std::string& line) {
    Reading r;
    for (Command c : kProtocol1Commands)
        if (app::containsCommand(line, c)) r.commands.push_back(c);
    r.cameraId = app::extractStringField(line, "camera_id");
    r.itemId = app::extractStringField(line, "item_id");
    r.path = app::extractStringField(line, "path");
    return r;
}

Reading protocol1Reading(const std::string& line) {
    const app::Request request = readRequest(line, 1);
    return {commandsOf(request), request.cameraId.value_or("<none>"), request.itemId, request.path};
}

// Every line the patterns understood reads the same, JSON or not, as long as its values
// hold no \u, \b or \f escape (those the patterns never decoded).
TEST(Protocol1Request, LinesThePatternsUnderstoodReadAsBefore) {
    const std::string lines[] = {
        R"({"command":"connect","camera_id":"cam-1"})",
        R"({"camera_id":"cam-1","command":"trigger"})",
        R"({"command":"download","camera_id":"c","item_id":"0x1a","path":"C:\\shots\\a \"b\".jpg"})",
        "{\"command\":\"trigger\"}\r",
        R"({"command":"connect","command":"shutdown"})",
        R"({"command":"connect","camera_id":"c","command":"disconnect"})",
        R"({"command":"download","item_id":"1","command":"trigger"})",
        R"({"command":"trigger","also":{"command":"download","path":"nested"}})",
        R"({"command":"trigger","list":[{"camera_id":"in an array"}],"camera_id":"later"})",
        R"({"item_id":"first","item_id":"second","command":"delete"})",
        R"({"camera_id":5,"camera_id":"the string one","command":"trigger"})",
        R"({"note":"the \"camera_id\":\"fake\" text","camera_id":"real","command":"trigger"})",
        // A key that ends in an escaped quote before the name: the patterns see a member.
        R"({"x\"command":"trigger","y\"camera_id":"odd"})",
        // A compact member and a spaced one of the same name: the compact one counts.
        R"({"command":"trigger","command": "delete","camera_id": "spaced","camera_id":"compact"})",
        // A member whose name is escaped comes before the compact one.
        R"({"camera\u005fid":"escaped name","camera_id":"plain","command":"trigger"})",
        R"({"command":"trigger","path":"tab\tnl\nslash\/"})",
        "{\"command\":\"trigger\",\"camera_id\":\"caf\xc3\xa9\"}",
        // Not one JSON object: read by the patterns alone.
        R"({"command":"trigger","camera_id":"cam-1)",
        R"({"command":"trigger"}{"command":"delete"})",
        "{\"command\":\"connect\",\"camera_id\":\"a\0b\"}"s,
        "\xff{\"command\":\"connect\",\"camera_id\":\"x\"}",
        "{\"command\":\"connect\",\"camera_id\":\"\xed\xa0\x80\"}",  // UTF-8 of a surrogate: not UTF-8
        "not json at all",
        "",
    };
    for (const std::string& line : lines) EXPECT_EQ(protocol1Reading(line), patternReading(line)) << line;
}

TEST(Protocol1Request, JsonObjectsReadWithAnyWhiteSpaceOrderAndEscape) {
    struct Case {
        std::string line;
        Reading expected;
    };
    const Case cases[] = {
        {R"({"command": "connect", "camera_id": "cam-1"})", {{Command::Connect}, "cam-1", "", ""}},
        {" { \"camera_id\" :\t\"c\" ,\r\n \"command\" : \"shutdown\" } ", {{Command::Shutdown}, "c", "", ""}},
        {R"({"command": "download", "item_id": "o5", "path": "Br\u00f6tchen.jpg"})",
         {{Command::Download}, "", "o5", "Br\xc3\xb6tchen.jpg"}},
        // Escapes also in a compact line: the patterns find the member, JSON decodes it.
        {R"({"command":"download","path":"Br\u00f6tchen\/\b\f\ud83d\ude00.jpg"})",
         {{Command::Download}, "", "", "Br\xc3\xb6tchen/\b\f\xf0\x9f\x98\x80.jpg"}},
        // .NET writes & as \u0026, and every camera id holds one.
        {R"({"command":"trigger","camera_id":"usb#vid_04b0\u0026pid_0442"})",
         {{Command::Trigger}, "usb#vid_04b0&pid_0442", "", ""}},
        {R"({"command": "trigger", "meta": {"command": "delete"}})", {{Command::Trigger, Command::Delete}, "", "", ""}},
        {R"({"command": "disconnect", "x": ["a", {"command": "connect"}]})",
         {{Command::Disconnect, Command::Connect}, "", "", ""}},
        {R"({"command": "\u0074rigger"})", {{Command::Trigger}, "", "", ""}},
        {R"({"command": 5, "camera_id": null})", {{}, "", "", ""}},
        {R"({"command": "list"})", {{}, "", "", ""}},  // protocol 2's
        // A lone surrogate names nothing: U+FFFD in ids; a path keeps bytes that are no UTF-8.
        {R"({"command":"download","camera_id":"a\ud800","item_id":"\udc00x","path":"p\ud800.jpg"})",
         {{Command::Download}, "a\xef\xbf\xbd", "\xef\xbf\xbdx", "p\xed\xa0\x80.jpg"}},
    };
    for (const Case& c : cases) EXPECT_EQ(protocol1Reading(c.line), c.expected) << c.line;
}

TEST(Protocol2Request, OneCommandOfTheObjectsOwnMembers) {
    const app::Request r = readRequest(
        R"({"id": "r\u0031", "command": "download", "camera_id": "c\u0026d", "item_id": "o5", "path": "Br\u00f6tchen.jpg", "x": {"command": "shutdown"}})",
        2);
    EXPECT_FALSE(r.rejected);
    EXPECT_EQ(r.command, Command::Download);
    EXPECT_EQ(r.commandText, "download");
    EXPECT_EQ(r.id, R"("r1")") << "as JSON text, to be echoed";
    EXPECT_EQ(r.cameraId, "c&d");
    EXPECT_EQ(r.itemId, "o5");
    EXPECT_EQ(r.path, "Br\xc3\xb6tchen.jpg");

    const app::Request list = readRequest(R"({"command":"list"})", 2);
    EXPECT_EQ(list.command, Command::List);
    EXPECT_FALSE(list.id);
    EXPECT_FALSE(list.cameraId);

    EXPECT_TRUE(readRequest("", 2).blank);
    EXPECT_TRUE(readRequest(" \r", 2).blank);
    EXPECT_FALSE(readRequest(" \r", 2).rejected);
}

TEST(Protocol2Request, LinesItCannotServeAsReadAreRejected) {
    struct Case {
        std::string line;
        Reason reason;
        std::string commandText;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"not json", Reason::NotJson, "", std::nullopt},
        {R"({"command":"trigger")", Reason::NotJson, "", std::nullopt},
        {R"({"command":"trigger"} {"command":"trigger"})", Reason::NotJson, "", std::nullopt},
        {R"(["command","trigger"])", Reason::NotJson, "", std::nullopt},
        {"{\"command\":\"trigger\",\"camera_id\":\"\xff\"}", Reason::NotJson, "", std::nullopt},
        {R"({"id":null,"command":"trigger"})", Reason::InvalidMember, "trigger", std::nullopt},
        {R"({"id":["a"],"command":"trigger","path":1})", Reason::InvalidMember, "trigger", std::nullopt},
        {R"({"id":"a","command":["trigger"]})", Reason::InvalidMember, "", R"("a")"},
        {R"({"id":7,"command":"trigger","camera_id":null})", Reason::InvalidMember, "trigger", "7"},
        {R"({"id":"a","command":"download","camera_id":"c","path":1})", Reason::InvalidMember, "download", R"("a")"},
        {R"({"id":-2.5e3,"command":"format","item_id":false})", Reason::InvalidMember, "format", "-2.5e3"},
        {R"({"id":"a"})", Reason::UnknownCommand, "", R"("a")"},
        {R"({"id":"a","command":"format"})", Reason::UnknownCommand, "format", R"("a")"},
        {R"({"id":"a","command":"Trigger"})", Reason::UnknownCommand, "Trigger", R"("a")"},
        {R"({"id":"a","command":"trigger","camera_id":"c1","camera_id":"c2"})", Reason::AmbiguousCamera, "trigger",
         R"("a")"},
    };
    for (const Case& c : cases) {
        const app::Request r = readRequest(c.line, 2);
        EXPECT_EQ(r.rejected, c.reason) << c.line;
        EXPECT_EQ(r.commandText, c.commandText) << c.line;
        EXPECT_EQ(r.id, c.id) << c.line;
    }
    // A number is an id as good as a string.
    const app::Request numbered = readRequest(R"({"id":7,"command":"list"})", 2);
    EXPECT_FALSE(numbered.rejected);
    EXPECT_EQ(numbered.id, "7");
    // The same camera named twice is no ambiguity.
    EXPECT_FALSE(readRequest(R"({"command":"trigger","camera_id":"c","camera_id":"c"})", 2).rejected);
}

}  // namespace

namespace {

// The edges of what protocol 2 takes: characters outside the BMP at the ends of their range,
// in ids and paths; a lone surrogate in an id; capture's timeout from 1 ms to an hour.
TEST(Protocol2Request, EdgesOfIdsPathsAndTimeouts) {
    struct Case {
        std::string line;
        std::optional<Reason> rejected;
        std::optional<std::string> id;  // as JSON text
        std::string path;
        std::optional<std::uint64_t> timeoutMs;
    };
    const std::string capture = R"("command":"capture","camera_id":"c")";
    const Case cases[] = {
        {R"({"id":"\ud800\udc00","command":"list","path":"\ud800\udc00.jpg"})",
         {},
         "\"\xf0\x90\x80\x80\"",
         "\xf0\x90\x80\x80.jpg",
         {}},
        {R"({"id":"\ud83c\udfff","command":"list","path":"\ud83c\udfff"})",
         {},
         "\"\xf0\x9f\x8f\xbf\"",
         "\xf0\x9f\x8f\xbf",
         {}},
        {R"({"id":"\udbff\udfff","command":"list","path":"x\udbff\udfff"})",
         {},
         "\"\xf4\x8f\xbf\xbf\"",
         "x\xf4\x8f\xbf\xbf",
         {}},
        {R"({"id":"r\ud800","command":"list"})", {}, "\"r\xef\xbf\xbd\"", "", {}},
        {"{" + capture + R"(,"timeout_ms":1})", {}, {}, "", 1},
        {"{" + capture + R"(,"timeout_ms":3600000})", {}, {}, "", 3600000},
        {"{" + capture + R"(,"timeout_ms":"1"})", {}, {}, "", 1},
        {"{" + capture + R"(,"timeout_ms":"3600000"})", {}, {}, "", 3600000},
        {"{" + capture + R"(,"timeout_ms":0})", Reason::InvalidMember, {}, "", {}},
        {"{" + capture + R"(,"timeout_ms":3600001})", Reason::InvalidMember, {}, "", {}},
        {"{" + capture + R"(,"timeout_ms":1.5})", Reason::InvalidMember, {}, "", {}},
        {"{" + capture + R"(,"timeout_ms":"3600001"})", Reason::InvalidMember, {}, "", {}},
        {"{" + capture + R"(,"timeout_ms":"0"})", Reason::InvalidMember, {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const app::Request r = readRequest(c.line, 2);
        EXPECT_EQ(r.rejected, c.rejected);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.path, c.path);
        if (!c.rejected) {
            EXPECT_EQ(r.timeoutMs, c.timeoutMs);
        }
    }
}

}  // namespace

namespace {

// set_setting names one of the five settings and gives a value as a string; any command may
// carry them, but they must be strings; capture's focus is a flag.
TEST(Protocol2Request, SettingsMembers) {
    const app::Request set = readRequest(R"({"command":"set_setting","camera_id":"c","name":"iso","value":"800"})", 2);
    EXPECT_FALSE(set.rejected);
    EXPECT_EQ(set.command, Command::SetSetting);
    EXPECT_EQ(set.settingName, settings::Name::Iso);
    EXPECT_EQ(set.settingValue, "800");

    struct Case {
        std::string line;
        std::optional<Reason> rejected;
    };
    const Case cases[] = {
        {R"({"command":"set_setting","camera_id":"c","name":"white_balance","value":""})", {}},
        {R"({"command":"set_setting","camera_id":"c","name":"ISO","value":"800"})", Reason::InvalidMember},
        {R"({"command":"set_setting","camera_id":"c","name":"focus_mode","value":"af-s"})", Reason::InvalidMember},
        {R"({"command":"set_setting","camera_id":"c","value":"800"})", Reason::InvalidMember},
        {R"({"command":"set_setting","camera_id":"c","name":"iso"})", Reason::InvalidMember},
        {R"({"command":"set_setting","camera_id":"c","name":"iso","value":800})", Reason::InvalidMember},
        // The name is checked once the command and the camera are known.
        {R"({"command":"set_settings","camera_id":"c","name":"nope","value":"1"})", Reason::UnknownCommand},
        {R"({"command":"set_setting","camera_id":"a","camera_id":"b","name":"nope"})", Reason::AmbiguousCamera},
        {R"({"command":"set_setting","name":"iso","value":"800"})", {}},  // missing_camera comes later
        {R"({"command":"get_settings","camera_id":"c","name":5})", Reason::InvalidMember},
        {R"({"command":"capture","camera_id":"c","path":"p","focus":true})", {}},
        {R"({"command":"capture","camera_id":"c","path":"p","focus":"yes"})", Reason::InvalidMember},
    };
    for (const Case& c : cases) EXPECT_EQ(readRequest(c.line, 2).rejected, c.rejected) << c.line;
    EXPECT_TRUE(readRequest(R"({"command":"capture","camera_id":"c","path":"p","focus":"true"})", 2).focus);

    // Protocol 1 knows none of them.
    EXPECT_TRUE(readRequest(R"({"command":"get_settings","camera_id":"c"})", 1).commands.empty());
}

}  // namespace
