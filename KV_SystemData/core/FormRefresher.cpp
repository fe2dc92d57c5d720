#include "FormRefresher.h"

#include "Common.h"

#include <ObjectFactory.h>

namespace kv {

namespace {

const ProgIdRegistration registration{QStringLiteral("KV_SystemData.FormRefresher"),
                                      [] { return std::make_shared<FormRefresher>(); }};

} // namespace

FormRefresher::FormRefresher(QObject* parent)
    : QObject(parent)
{}

FormRefresher::~FormRefresher() = default;

void FormRefresher::DoRefreshForm(const QString& sClassName, TFormType FormType, Variant& vID)
{
    try {
        Q_EMIT RefreshForm(sClassName, FormType, vID);
    } catch (...) {
        Common::ClearErrorCollection();
    }
}

void FormRefresher::DoRefreshForm(const QString& sClassName, TFormType FormType)
{
    Variant missing = Variant::missing();
    DoRefreshForm(sClassName, FormType, missing);
}

void FormRefresher::DoSetFocus(const QString& sClassName, TFormType FormType)
{
    try {
        Q_EMIT SetFocus(sClassName, FormType);
    } catch (...) {
        Common::ClearErrorCollection();
    }
}

} // namespace kv
