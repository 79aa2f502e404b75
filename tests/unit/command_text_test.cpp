/*
 * Pins down how command lines are read as raw text rather than parsed as JSON. One group of checks
 * pulls a string field out of a line by its quoted key and undoes a small set of escapes. The
 * others look for a command's exact bytes anywhere in a line, then fix those bytes for each
 * command in the table.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/command_text.h"

namespace {

using app::Command;
using app::containsCommand;
using app::extractStringField;

TEST(ExtractStringField, CaseTable) {
    struct Case {
        std::string line;
        std::string key;
        // Expected text after unescaping. Empty stands for an absent field, a malformed one and a
        // truly empty one alike, so a caller can't tell these apart by the result.
        std::string value;
    };
    const Case cases[] = {
        {R"({"command":"trigger","camera_id":"cam-1"})", "camera_id", "cam-1"},
        {R"({"camera_id":"","command":"x"})", "camera_id", ""},
        {R"({"command":"trigger"})", "camera_id", ""},   // absent
        {R"({"camera_id": "cam-1"})", "camera_id", ""},  // space after the colon
        {R"({"camera_id" :"cam-1"})", "camera_id", ""},  // space before it
        {R"({"camera_id":"cam-1)", "camera_id", ""},     // no closing quote
        {R"({"camera_id":"ab\")", "camera_id", ""},      // the only quote is escaped
        {R"({"camera_id":"a\"b\\c"})", "camera_id", "a\"b\\c"},
        {R"({"path":"C:\\dir\/x\ny\rz\tw"})", "path", "C:\\dir/x\ny\rz\tw"},
        {R"({"x":"\b\f\u0041"})", "x", "bfu0041"},                          // no other escapes known
        {"{\"path\":\"caf\xc3\xa9.jpg\"}", "path", "caf\xc3\xa9.jpg"},      // UTF-8 untouched
        {R"({"item_id":"first","item_id":"second"})", "item_id", "first"},  // first occurrence
        {R"({"xcamera_id":"no","camera_id":"yes"})", "camera_id", "yes"},   // key is quoted
        {R"({"note":"the \"camera_id\":\"fake\" text","camera_id":"real"})", "camera_id", "real"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the printed line
    // shows which row failed.
    for (const Case& c : cases) EXPECT_EQ(extractStringField(c.line, c.key), c.value) << c.line;
}

TEST(CommandPatterns, MatchExactBytesAnywhere) {
    EXPECT_TRUE(containsCommand(R"({"camera_id":"c","command":"connect"})", Command::Connect));
    EXPECT_TRUE(containsCommand(R"(junk "command":"shutdown" junk)", Command::Shutdown));
    EXPECT_FALSE(containsCommand(R"({"command": "connect"})", Command::Connect));
    EXPECT_FALSE(containsCommand(R"({"command":"Connect"})", Command::Connect));
    // The pattern includes the quote before the name, so "disconnect" does not match although it
    // ends in "connect".
    EXPECT_FALSE(containsCommand(R"({"command":"disconnect"})", Command::Connect));
    EXPECT_FALSE(containsCommand(R"({"command":"sony_describe"})", Command::Describe));
    EXPECT_TRUE(containsCommand(R"({"command":"sony_describe"})", Command::DescribeShot));
    EXPECT_TRUE(containsCommand("{\"command\":\"trigger\"}\r", Command::Trigger));

    // Matches are not exclusive: a nested object counts too, so one line can satisfy two commands,
    // and the order in which a caller tests them matters.
    const std::string both = R"({"command":"trigger","also":{"command":"download"}})";
    EXPECT_TRUE(containsCommand(both, Command::Trigger));
    EXPECT_TRUE(containsCommand(both, Command::Download));
    EXPECT_FALSE(containsCommand(both, Command::Delete));
}

TEST(CommandPatterns, EachCommandHasItsWireName) {
    const std::pair<Command, std::string_view> table[] = {
        {Command::Shutdown, R"("command":"shutdown")"}, {Command::Disconnect, R"("command":"disconnect")"},
        {Command::Connect, R"("command":"connect")"},   {Command::Trigger, R"("command":"trigger")"},
        {Command::Describe, R"("command":"describe")"}, {Command::DescribeShot, R"("command":"sony_describe")"},
        {Command::Download, R"("command":"download")"}, {Command::Delete, R"("command":"delete")"},
    };
    // Compares whole patterns, quotes and colon included, so a space added after the colon would
    // fail here.
    for (const auto& [command, pattern] : table) EXPECT_EQ(app::commandPattern(command), pattern);
}

}  // namespace
