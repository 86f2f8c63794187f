// The one place where a C++ exception stops before it reaches the host or the
// platform. Every function that the host or Windows calls into (entry points,
// callbacks, the source's operations, window and dialog procedures) runs its body
// through one of these: a host built with another compiler cannot catch our
// exceptions, and none may unwind through the platform's frames (message dispatch,
// dialog loops, enumeration callbacks). The only exceptions our code meets are
// allocation failures; the body decides what state a failure leaves, and the fence
// only turns the exception into the given result.
#pragma once

#include <utility>

// Runs `body` and returns its result; when it throws, returns `onFailure` instead.
template <class Result, class Body>
Result CallFenced(Result onFailure, Body &&body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return onFailure;
    }
}

// Runs `body`; true when it finished, false when it threw.
template <class Body>
bool RunFenced(Body &&body) noexcept {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        return false;
    }
}
