#include "FormRefresher.h"

#include "Common.h"

#include <ErrorTrap.h>
#include <ObjectFactory.h>

#include <optional>
#include <utility>

namespace kv {

namespace {

const ProgIdRegistration registration{QStringLiteral("KV_SystemData.FormRefresher"),
                                      [] { return std::make_shared<FormRefresher>(); }};

} // namespace

struct FormRefresher::Private
{
    /// The first failure of the event being delivered.
    std::optional<Error> failure;
};

FormRefresher::FormRefresher(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{}

FormRefresher::~FormRefresher() = default;

void FormRefresher::DoRefreshForm(const QString& sClassName, TFormType FormType, Variant& vID)
{
    prv_Broadcast([&] { Q_EMIT RefreshForm(sClassName, FormType, vID); });
}

void FormRefresher::DoRefreshForm(const QString& sClassName, TFormType FormType)
{
    Variant missing = Variant::missing();
    DoRefreshForm(sClassName, FormType, missing);
}

void FormRefresher::DoSetFocus(const QString& sClassName, TFormType FormType)
{
    prv_Broadcast([&] { Q_EMIT SetFocus(sClassName, FormType); });
}

QMetaObject::Connection FormRefresher::onRefreshForm(QObject* context, RefreshHandler handler)
{
    return connect(this, &FormRefresher::RefreshForm, context,
                   [this, handler = std::move(handler)](const QString& sClassName,
                                                        TFormType FormType, Variant& vID) {
                       prv_Deliver([&] { handler(sClassName, FormType, vID); });
                   });
}

QMetaObject::Connection FormRefresher::onSetFocus(QObject* context, FocusHandler handler)
{
    return connect(
        this, &FormRefresher::SetFocus, context,
        [this, handler = std::move(handler)](const QString& sClassName, TFormType FormType) {
            prv_Deliver([&] { handler(sClassName, FormType); });
        });
}

/// Runs one subscriber; its failure is kept for the end of the delivery.
void FormRefresher::prv_Deliver(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        if (!d->failure)
            d->failure = currentError();
    }
}

/// Raises an event to every subscriber, then shows what failed on the way. A handler may
/// raise another event; each delivery keeps its own failure.
void FormRefresher::prv_Broadcast(const std::function<void()>& emitEvent)
{
    std::optional<Error> outer = std::exchange(d->failure, std::nullopt);
    try {
        emitEvent();
    } catch (...) {
        if (!d->failure)
            d->failure = currentError();
    }
    std::optional<Error> failure = std::exchange(d->failure, std::move(outer));
    if (failure)
        Common::ShowError(*failure);
}

} // namespace kv
