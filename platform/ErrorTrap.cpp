/*
 * Turns any exception in flight into a kv::Error that is recorded under a new source and thrown
 * again. trap() catches, currentError() converts, and recordAndRaise() first passes the error to
 * the process-wide handler and then throws a copy that carries the new source.
 */
#include "ErrorTrap.h"

#include <new>

namespace kv {

namespace {

RaiseHandler& raiseHandler()
{
    // The handler starts empty, and it is built on first use, so it exists before any installer
    // calls setRaiseHandler.
    static RaiseHandler handler;
    return handler;
}

} // namespace

void setRaiseHandler(RaiseHandler handler)
{
    raiseHandler() = std::move(handler);
}

void recordAndRaise(const Error& caught, const QString& source)
{
    if (const RaiseHandler& handler = raiseHandler())
        handler(caught, source);
    // A handler that returns, or none at all, still must not let the error vanish.
    throw Error(caught.number(), caught.description(), source, caught.significance(),
                caught.isDBConnectionError());
}

Error currentError()
{
    try {
        // Rethrows the active exception so the catch clauses below can sort it; with no exception
        // active, the language calls std::terminate.
        throw;
    } catch (const Error& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return Error(7, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        // Other standard exceptions keep their what() text as the description.
        return Error(ErrorNumber::SystemError, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return Error(ErrorNumber::SystemError, QStringLiteral("Unexpected error"));
    }
}

void recordAndRaiseCurrent(const QString& source)
{
    recordAndRaise(currentError(), source);
}

} // namespace kv
