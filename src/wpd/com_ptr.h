// Owners for what COM hands out: interface references, task-allocated memory and
// PROPVARIANTs. Each releases what it holds on every path.
#pragma once

#include <cstddef>
#include <utility>

#include "wpd/platform.h"

namespace wpd {

// One owned reference to a COM interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ~ComPtr() { reset(); }

    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    // Takes over a reference the caller already owns.
    static ComPtr adopt(T* raw) {
        ComPtr c;
        c.p_ = raw;
        return c;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Releases what is held and hands out the slot for an out-parameter.
    T** put() {
        reset();
        return &p_;
    }
    // The same slot typed for CoCreateInstance and QueryInterface.
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    void reset() {
        if (T* old = std::exchange(p_, nullptr)) old->Release();
    }
    T* detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

// A block from the COM task allocator (strings and buffers WPD returns), freed with
// CoTaskMemFree.
template <class T>
class TaskMem {
public:
    TaskMem() = default;
    ~TaskMem() { reset(); }
    TaskMem(const TaskMem&) = delete;
    TaskMem& operator=(const TaskMem&) = delete;
    TaskMem(TaskMem&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    TaskMem& operator=(TaskMem&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    T* get() const { return p_; }
    T** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (T* old = std::exchange(p_, nullptr)) CoTaskMemFree(old);
    }
    T* detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

using TaskString = TaskMem<WCHAR>;

// A PROPVARIANT that is cleared when it goes out of scope.
class PropVariant {
public:
    PropVariant() { PropVariantInit(&pv_); }
    ~PropVariant() { clear(); }
    PropVariant(const PropVariant&) = delete;
    PropVariant& operator=(const PropVariant&) = delete;

    PROPVARIANT* get() { return &pv_; }
    const PROPVARIANT* get() const { return &pv_; }
    void clear() { PropVariantClear(&pv_); }

private:
    PROPVARIANT pv_;
};

}  // namespace wpd
