/*
 * Checks that a chain of HRESULT steps runs on through success codes, S_FALSE included, and skips
 * all later steps after a failure.
 */
#include <gtest/gtest.h>

#include "wpd/status_chain.h"

namespace {

TEST(StatusChain, StopsAtFirstFailureAndKeepsIt) {
    int calls = 0;
    wpd::StatusChain chain;
    chain
        .then([&] {
            ++calls;
            return S_FALSE;
        })
        .then([&] {
            ++calls;
            return E_INVALIDARG;
        })
        .then([&] {
            ++calls;
            return S_OK;
        })
        .thenIgnore([&] { ++calls; });
    // S_FALSE lets the second step run; running the two after it would give 4.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(chain.ok());
    EXPECT_EQ(chain.status(), E_INVALIDARG);
}

TEST(StatusChain, SuccessCodesOtherThanSOkContinue) {
    wpd::StatusChain chain;
    chain.then([] { return S_FALSE; });
    EXPECT_TRUE(chain.ok());
    EXPECT_EQ(chain.status(), S_FALSE);
}

}  // namespace
