/*
 * Sets each test up and tears it down, and supplies the text helpers. The base fixture is set up
 * first and torn down last, so bridge_ is filled and emptied while the base is up. Reported
 * problems are reset as well, before bridge_ is filled.
 */
#include "integration/bridge_fixture.h"

#include "discovery/problem_scan.h"

namespace testing_support {

void BridgeTest::SetUp() {
    SimTest::SetUp();
    discovery::resetReportedProblems();
    bridge_.emplace();
}

void BridgeTest::TearDown() {
    bridge_.reset();
    SimTest::TearDown();
}

// A line lacking either key still gives a pair, with an empty string in that place.
std::vector<std::pair<std::string, std::string>> BridgeTest::eventsAndCameras() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& line : capture_.lines()) {
        out.emplace_back(line.value("event", ""), line.value("camera_id", ""));
    }
    return out;
}

std::string utf8(const std::wstring& text) { return sim::narrow(text); }

std::string jsonEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Wide texts hold UTF-16 units: D83D DCF7 is one pair, U+1F4F7, hence the four bytes F0 9F 93 B7.
const std::vector<HostileText>& hostileTexts() {
    static const std::vector<HostileText> texts = {
        {"quotes_and_backslashes", L"Cam \"Pro\" C:\\DCIM\\", "Cam \"Pro\" C:\\DCIM\\"},
        {"control_bytes", L"a\x01\x08\x1f\x7f\tz", "a\x01\x08\x1f\x7f\tz"},
        {"forged_line", L"x\r\n{\"event\":\"fatal\",\"message\":\"0x80004005\"}\n",
         "x\r\n{\"event\":\"fatal\",\"message\":\"0x80004005\"}\n"},
        {"non_ascii", L"Kamera \x00e9\x00df \x65e5\x672c \xD83D\xDCF7",
         "Kamera \xC3\xA9\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7"},
        {"unpaired_high_surrogate", L"x\xD800y", "x\xEF\xBF\xBDy"},
        {"unpaired_low_surrogate_at_end", L"z\xDC00", "z\xEF\xBF\xBD"},
    };
    return texts;
}

}  // namespace testing_support
