#include "FormRefresher.h"

#include "Common.h"
#include "Common_p.h"

#include <ErrorTrap.h>
#include <ObjectFactory.h>

#include <utility>
#include <vector>

namespace kv {

namespace {

const ProgIdRegistration registration{QStringLiteral("KV_SystemData.FormRefresher"),
                                      [] { return std::make_shared<FormRefresher>(); }};

} // namespace

namespace {

/// One subscriber's failure with the error chain it left behind.
struct Failure
{
    Error error;
    QList<TErrorDescription> chain;
};

/// Keeps the failure in flight; the collection is left empty for the next subscriber.
Failure takeCurrentFailure()
{
    detail::ErrorCollection& errors = detail::commonState().errors;
    Failure failure{currentError(), errors.records()};
    errors.clear();
    return failure;
}

/// Shows each failure with its own chain, in the order the subscribers failed.
void showFailures(const std::vector<Failure>& failures)
{
    detail::ErrorCollection& errors = detail::commonState().errors;
    for (const Failure& failure : failures) {
        errors.clear();
        errors.takeBack(failure.chain);
        Common::ShowError(failure.error);
    }
}

} // namespace

struct FormRefresher::Private
{
    /// The failures of the event being delivered.
    std::vector<Failure> failures;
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

void FormRefresher::DoRefreshShownData(QStringList& changedCaptions)
{
    prv_Broadcast([&] { Q_EMIT RefreshShownData(changedCaptions); });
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
        d->failures.push_back(takeCurrentFailure());
    }
}

/// Raises an event to every subscriber, then shows each failure on the way. A handler
/// may raise another event; each delivery keeps its own failures.
void FormRefresher::prv_Broadcast(const std::function<void()>& emitEvent)
{
    std::vector<Failure> outer = std::exchange(d->failures, {});
    try {
        emitEvent();
    } catch (...) {
        d->failures.push_back(takeCurrentFailure());
    }
    const std::vector<Failure> failures = std::exchange(d->failures, std::move(outer));
    showFailures(failures);
}

} // namespace kv
