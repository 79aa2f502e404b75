/*
 * Feeds short JSON texts to json::parse and checks the value that comes back, or that none does.
 * The result is an optional, so the string and object tests assert that it holds a value before
 * reading into it. The number accessors answer with an optional of their own: a number that parses
 * but does not fit the asked type gives an empty answer, not a failed parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/reader.h"

namespace {

TEST(JsonReader, DecodesEveryStringEscape) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The raw literals hand the backslashes to the parser untouched. For the pair, 0x10000 + (0x3D
    // << 10) + 0x242 is U+1F642, which takes the four bytes f0 9f 99 82.
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("Br\u00f6tchen")", "Br\xc3\xb6tchen"},
        {R"("\u0026")", "&"},
        {R"("\u5199\u771f")", "\xe5\x86\x99\xe7\x9c\x9f"},
        {R"("\ud83d\ude42")", "\xf0\x9f\x99\x82"},  // a surrogate pair is one character
        {R"("\uD83D\uDE42")", "\xf0\x9f\x99\x82"},
        {R"("\ud83d")", "\xed\xa0\xbd"},  // a lone surrogate stays visible as such
        {R"("\ud83dx")", "\xed\xa0\xbdx"},
        {R"("\ud83d\u0041")",
         "\xed\xa0\xbd"
         "A"},
        {"\"caf\xc3\xa9 \xff\"", "caf\xc3\xa9 \xff"},  // bytes from 0x80 up pass as they are
        {R"("\u0000")", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        const std::optional<json::Value> value = json::parse(c.in);
        ASSERT_TRUE(value && value->isString()) << c.in;
        EXPECT_EQ(value->text(), c.out) << c.in;
    }
}

TEST(JsonReader, ObjectsKeepMembersInOrderWithAnyWhiteSpace) {
    const auto value = json::parse(" {\"b\" : 1 ,\t\"a\":[true,false,null,{}],\r\n\"b\":\"second\"} \n");
    ASSERT_TRUE(value && value->isObject());
    // The repeated key stays a member of its own, so the count is three, not two.
    ASSERT_EQ(value->members().size(), 3u);
    EXPECT_EQ(value->members()[0].first, "b");
    EXPECT_EQ(value->members()[1].first, "a");
    EXPECT_EQ(value->find("b")->asUint64(), 1u);  // the first of two
    const json::Value* a = value->find("a");
    ASSERT_TRUE(a && a->isArray());
    ASSERT_EQ(a->items().size(), 4u);
    EXPECT_TRUE(a->items()[0].asBool());
    EXPECT_TRUE(a->items()[2].isNull());
    EXPECT_TRUE(a->items()[3].isObject());
    EXPECT_EQ(value->find("missing"), nullptr);
}

TEST(JsonReader, NumbersAreExactIntegersOrDoubles) {
    EXPECT_EQ(json::parse("4294967296")->asUint64(), 4294967296u);
    EXPECT_EQ(json::parse("18446744073709551615")->asUint64(), 18446744073709551615u);
    // One past the largest 64-bit value is still valid JSON, so the parse succeeds and only the
    // integer is missing.
    EXPECT_FALSE(json::parse("18446744073709551616")->asUint64());
    EXPECT_FALSE(json::parse("-1")->asUint64());
    EXPECT_EQ(json::parse("-1")->asInt64(), -1);
    EXPECT_FALSE(json::parse("1.5")->asUint64());
    // 1000 in value, but a number written with an exponent does not count as an integer.
    EXPECT_FALSE(json::parse("1e3")->asUint64());
    EXPECT_DOUBLE_EQ(*json::parse("1.5e2")->asDouble(), 150.0);
    EXPECT_FALSE(json::parse("\"7\"")->asUint64());
}

TEST(JsonReader, RejectsWhatIsNotJson) {
    const std::string bad[] = {
        "",
        "{",
        "{\"a\":1,}",
        "[1,]",
        "{'a':1}",
        "{\"a\" 1}",
        "{\"a\":01}",
        "{\"a\":+1}",
        "{\"a\":1.}",
        "{\"a\":.5}",
        "{\"a\":tru}",
        "{\"a\":\"x\\q\"}",
        "{\"a\":\"\\u12\"}",
        "{\"a\":\"\\u12g4\"}",
        "{\"a\":\"tab\there\"}",
        "{\"a\":\"unclosed}",
        "{\"a\":1} {\"b\":2}",
        "{\"a\":1} x",
        "// comment\n{}",
        std::string(65, '[') + std::string(65, ']'),
    };
    for (const std::string& text : bad) EXPECT_FALSE(json::parse(text)) << text;
    // 64 levels of nesting are accepted; the last text of the table has 65.
    EXPECT_TRUE(json::parse(std::string(64, '[') + std::string(64, ']')));
}

TEST(JsonReader, ErrorsSayWhereAndWhat) {
    json::ParseError error;
    EXPECT_FALSE(json::parse("{\n  \"a\": 1,\n  \"b\" 2\n}", &error));
    EXPECT_EQ(error.line, 3u);
    // Counted from 1: two spaces, the three characters of the key and one space put the 2 in
    // column 7.
    EXPECT_EQ(error.column, 7u);
    EXPECT_EQ(error.message, "expected ':' after an object key");
}

}  // namespace
