#include "ErrorTrap.h"

#include <new>

namespace kv {

namespace {

RaiseHandler& raiseHandler()
{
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

void recordAndRaiseCurrent(const QString& source)
{
    try {
        throw;
    } catch (const Error& e) {
        recordAndRaise(e, source);
    } catch (const std::bad_alloc&) {
        recordAndRaise(Error(7, QStringLiteral("Out of memory")), source);
    } catch (const std::exception& e) {
        recordAndRaise(Error(ErrorNumber::SystemError, QString::fromLocal8Bit(e.what())), source);
    } catch (...) {
        recordAndRaise(Error(ErrorNumber::SystemError, QStringLiteral("Unexpected error")), source);
    }
}

} // namespace kv
