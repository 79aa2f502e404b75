// A chain of platform calls on one status: each step runs only while the status is not
// negative, and the first failure is what stays.
#pragma once

#include <utility>

#include "wpd/platform.h"

namespace wpd {

class StatusChain {
public:
    StatusChain() = default;
    explicit StatusChain(HRESULT start) : hr_(start) {}

    // Runs step() when the chain is still good; its HRESULT becomes the status.
    template <class Step>
    StatusChain& then(Step&& step) {
        if (SUCCEEDED(hr_)) hr_ = std::forward<Step>(step)();
        return *this;
    }

    // Runs step() when the chain is still good and ignores what it returns.
    template <class Step>
    StatusChain& thenIgnore(Step&& step) {
        if (SUCCEEDED(hr_)) std::forward<Step>(step)();
        return *this;
    }

    void set(HRESULT hr) { hr_ = hr; }
    bool ok() const { return SUCCEEDED(hr_); }
    HRESULT status() const { return hr_; }

private:
    HRESULT hr_ = S_OK;
};

}  // namespace wpd
