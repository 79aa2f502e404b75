#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "wpd/busy.h"

namespace {

wpd::PtpResult answer(std::optional<std::uint32_t> rc, HRESULT hr = S_OK) {
    wpd::PtpResult r;
    r.hr = hr;
    r.response = rc;
    return r;
}

// Each row: the camera's answers in order (the last one repeats), the maker's busy codes,
// how many times the operation is asked and the answer handed back.
struct Row {
    const char* what;
    std::vector<wpd::PtpResult> answers;
    wpd::BusyCodes busy;
    int asked;
    std::uint32_t finalCode;
};

TEST(AskWhileBusy, AsksAgainOnlyWhileTheCameraSaysBusy) {
    const std::vector<Row> rows = {
        {"OK at once", {answer(0x2001)}, {}, 1, 0x2001},
        {"busy twice, then OK", {answer(0x2019), answer(0x2019), answer(0x2001)}, {}, 3, 0x2001},
        {"a failure is not busy", {answer(0x2002)}, {}, 1, 0x2002},
        {"a failed exchange is not busy", {answer(0x2019, E_FAIL)}, {}, 1, 0x2019},
        {"no response code is not busy", {answer(std::nullopt)}, {}, 1, 0},
        {"a maker's own code counts", {answer(0xA102), answer(0x2001)}, {0xA102}, 2, 0x2001},
        {"another maker's code does not", {answer(0xA102)}, {}, 1, 0xA102},
    };
    for (const Row& row : rows) {
        int asked = 0;
        const wpd::PtpResult result = wpd::askWhileBusy(
            [&] {
                const auto& a = row.answers[std::min<std::size_t>(asked, row.answers.size() - 1)];
                ++asked;
                return a;
            },
            row.busy);
        EXPECT_EQ(asked, row.asked) << row.what;
        EXPECT_EQ(result.responseCode(), row.finalCode) << row.what;
    }
}

TEST(AskWhileBusy, GivesUpWithTheBusyAnswerOnceTheTimeIsOver) {
    int asked = 0;
    const auto began = std::chrono::steady_clock::now();
    const wpd::PtpResult result = wpd::askWhileBusy(
        [&] {
            ++asked;
            return answer(0x2019);
        },
        {}, std::chrono::milliseconds(150));
    EXPECT_EQ(result.responseCode(), 0x2019u);
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(150));
    // Pauses of 10, 20, 40, 80 ms: a handful of asks, not a busy loop (fewer on a loaded machine).
    EXPECT_GE(asked, 2);
    EXPECT_LE(asked, 8);
}

}  // namespace
