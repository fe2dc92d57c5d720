#pragma once

#include <Variant.h>

#include <QString>

#include <memory>

class QObject;

namespace kv {

/// A business application plugged into the runtime core. The shell's Application class is
/// the neutral implementation; a customer's application derives from QObject and this.
class IApplication
{
public:
    virtual ~IApplication() = default;

    /// Offered to components outside the runtime core; the core never calls it.
    virtual Variant BeforeGetRecordSet(Variant& classView, QString& sql, Variant& parameters) = 0;
    /// Called once after the command line is read; setting silent selects the silent start.
    virtual void BeforeRun(bool& silent) = 0;
    /// Called at the end of every start-up that got past BeforeRun.
    virtual void AfterRun() = 0;
    /// The whole work of a silent start.
    virtual void SilentRun() = 0;
    /// Offered to components outside the runtime core; the core never calls it.
    virtual std::shared_ptr<QObject> GetApplicationService(const QString& name) = 0;
};

} // namespace kv
