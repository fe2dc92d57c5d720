#pragma once

#include "Error.h"
#include "platform_export.h"

#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace kv {

/// How a trapped error is recorded and raised again with the trapping procedure's source.
/// The runtime core installs a handler that adds the record to the error collection; the
/// default one raises the same error with the new source.
using RaiseHandler = std::function<void(const Error& caught, const QString& source)>;

PLATFORM_EXPORT void setRaiseHandler(RaiseHandler handler);

/// Records the error through the installed handler and raises it to the caller.
[[noreturn]] PLATFORM_EXPORT void recordAndRaise(const Error& caught, const QString& source);

/// The exception in flight as a kv::Error; call only inside a catch block.
PLATFORM_EXPORT Error currentError();

/// Turns any exception into a kv::Error and passes it to recordAndRaise.
[[noreturn]] PLATFORM_EXPORT void recordAndRaiseCurrent(const QString& source);

/// Runs body; any error leaving it is recorded under source and raised again. Every
/// procedure of the system wraps its body in this:
///     return trap(u"Common::RunApplication"_s, [&] { ... });
template <class Body> decltype(auto) trap(const QString& source, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        recordAndRaiseCurrent(source);
    }
}

} // namespace kv
