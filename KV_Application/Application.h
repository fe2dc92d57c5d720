#pragma once

#include <IApplication.h>

#include <QObject>

namespace kv {

/// The neutral business application (ProgID "KV_Application.Application"): the
/// interactive start runs unchanged, and outside components reach the shared services
/// through GetApplicationService.
class Application : public QObject, public IApplication
{
    Q_OBJECT

public:
    /// Gives the program object a request-pending time-out of 300000 ms.
    explicit Application(QObject* parent = nullptr);
    ~Application() override;

    /// Changes nothing; returns False.
    Variant BeforeGetRecordSet(Variant& classView, QString& sql, Variant& parameters) override;
    /// Leaves silent False.
    void BeforeRun(bool& silent) override;
    void AfterRun() override;
    void SilentRun() override;
    /// The system reference of that name; nullptr when it is not set or not a reference.
    std::shared_ptr<QObject> GetApplicationService(const QString& name) override;
};

} // namespace kv
