#pragma once

#include "TFormType.h"
#include "kv_systemdata_export.h"

#include <Variant.h>

#include <QObject>
#include <QString>

namespace kv {

/// The one event source through which a window tells every other open window that
/// objects of a class changed, or that a window of a class should take the focus
/// (ProgID "KV_SystemData.FormRefresher"; the shared one is the system reference
/// "FormRefresher"). Subscribers connect directly: the events reach every one of them,
/// in connection order, before the Do... call returns.
class KV_SYSTEMDATA_EXPORT FormRefresher : public QObject
{
    Q_OBJECT

public:
    explicit FormRefresher(QObject* parent = nullptr);
    ~FormRefresher() override;

    /// Raises RefreshForm with the same arguments; a subscriber may change vID. Every
    /// error of a subscriber is ignored.
    void DoRefreshForm(const QString& sClassName, TFormType FormType, Variant& vID);
    void DoRefreshForm(const QString& sClassName, TFormType FormType);
    /// Raises SetFocus with the same arguments, ignoring every error.
    void DoSetFocus(const QString& sClassName, TFormType FormType);

Q_SIGNALS:
    void RefreshForm(const QString& sClassName, kv::TFormType FormType, kv::Variant& vID);
    void SetFocus(const QString& sClassName, kv::TFormType FormType);
};

} // namespace kv
