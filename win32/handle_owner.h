// Owner of a kernel handle (event, thread, file, ...): closes it when it goes. Null
// and INVALID_HANDLE_VALUE both mean "no handle", since the platform's functions
// answer failure with one or the other.
#pragma once

#include <windows.h>

#include <utility>

class HandleOwner {
public:
    HandleOwner() = default;
    explicit HandleOwner(HANDLE handle) : handle_(handle) {}
    ~HandleOwner() { reset(); }
    HandleOwner(HandleOwner &&other) noexcept : handle_(other.release()) {}
    HandleOwner &operator=(HandleOwner &&other) noexcept {
        reset(other.release());
        return *this;
    }
    HandleOwner(const HandleOwner &) = delete;
    HandleOwner &operator=(const HandleOwner &) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset(HANDLE handle = nullptr) {
        HANDLE old = std::exchange(handle_, handle);
        if (old && old != INVALID_HANDLE_VALUE) CloseHandle(old);
    }

private:
    HANDLE handle_ = nullptr;
};
