#pragma once

#include <Error.h>

#include <gtest/gtest.h>

#include <functional>

namespace kv::testing {

/// The kv::Error that call raises; a call that raises none is a test failure (and gives
/// an error numbered 0).
inline Error errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error was raised";
    return Error(0, QString());
}

} // namespace kv::testing
