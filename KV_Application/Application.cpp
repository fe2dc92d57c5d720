/*
 * Registers the neutral business application with the object factory under its ProgID and
 * implements IApplication with hooks that change nothing. Building one raises the program object's
 * request-pending time-out to five minutes when a program object exists. GetApplicationService
 * hands out the shared system references by name.
 */
#include "Application.h"

#include "ProgramObject.h"

#include <Common.h>
#include <ErrorTrap.h>
#include <ObjectFactory.h>

namespace kv {

namespace {

// This is a namespace-scope object, so the ProgID is registered when the library's statics are
// initialised. Each request for the ProgID gets a new shared Application.
const ProgIdRegistration registration{QStringLiteral("KV_Application.Application"),
                                      [] { return std::make_shared<Application>(); }};

constexpr int RequestPendingTimeoutMs = 300000;

} // namespace

Application::Application(QObject* parent)
    : QObject(parent)
{
    if (ProgramObject* program = ProgramObject::instance())
        program->setOleRequestPendingTimeout(RequestPendingTimeoutMs);
}

Application::~Application() = default;

Variant Application::BeforeGetRecordSet(Variant&, QString&, Variant&)
{
    return Variant(false);
}

void Application::BeforeRun(bool&) {}

void Application::AfterRun() {}

void Application::SilentRun() {}

std::shared_ptr<QObject> Application::GetApplicationService(const QString& name)
{
    return trap(QStringLiteral("Application::IApplication_GetApplicationService"),
                [&]() -> std::shared_ptr<QObject> {
                    if (!Common::CheckSystemReference(name))
                        return nullptr;
                    return Common::SystemReference(name);
                });
}

} // namespace kv
