#pragma once

#include "TFormType.h"
#include "kv_systemdata_export.h"

#include <Variant.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kv {

/// The one event source through which a window tells every other open window that
/// objects of a class changed, or that a window of a class should take the focus
/// (ProgID "KV_SystemData.FormRefresher"; the shared one is the system reference
/// "FormRefresher"). The events reach every subscriber, in subscription order, before
/// the Do... call returns.
///
/// Subscribe through onRefreshForm and onSetFocus: a handler that fails there does not
/// keep the event from the handlers after it; once every handler had the event, each
/// failure is shown (and logged) in turn with its own error chain. A slot connected to the signals
/// directly that throws stops the delivery at itself (its error is shown all the same).
class KV_SYSTEMDATA_EXPORT FormRefresher : public QObject
{
    Q_OBJECT

public:
    using RefreshHandler = std::function<void(const QString&, TFormType, Variant&)>;
    using FocusHandler = std::function<void(const QString&, TFormType)>;

    explicit FormRefresher(QObject* parent = nullptr);
    ~FormRefresher() override;

    /// Raises RefreshForm with the same arguments; a subscriber may change vID.
    void DoRefreshForm(const QString& sClassName, TFormType FormType, Variant& vID);
    void DoRefreshForm(const QString& sClassName, TFormType FormType);
    /// Raises SetFocus with the same arguments.
    void DoSetFocus(const QString& sClassName, TFormType FormType);
    /// Raises RefreshShownData: the database changed in ways nobody can name, and every
    /// window reads what it shows again, keeping the user's place. A window whose data
    /// changed adds its caption to changedCaptions.
    void DoRefreshShownData(QStringList& changedCaptions);

    /// Subscribes handler to RefreshForm for as long as context lives.
    QMetaObject::Connection onRefreshForm(QObject* context, RefreshHandler handler);
    /// Subscribes handler to SetFocus for as long as context lives.
    QMetaObject::Connection onSetFocus(QObject* context, FocusHandler handler);

Q_SIGNALS:
    void RefreshForm(const QString& sClassName, kv::TFormType FormType, kv::Variant& vID);
    void SetFocus(const QString& sClassName, kv::TFormType FormType);
    void RefreshShownData(QStringList& changedCaptions);

private:
    void prv_Deliver(const std::function<void()>& handler);
    void prv_Broadcast(const std::function<void()>& emitEvent);

    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
