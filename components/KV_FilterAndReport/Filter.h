#pragma once

#include "kv_filterandreport_export.h"

#include <IFilter.h>

#include <QObject>

namespace kv {

/// The filter dialogs of the lists and their last filters, kept per user and class view
/// (ProgID "KV_FilterAndReport.Filter").
class KV_FILTERANDREPORT_EXPORT Filter : public QObject, public IFilter
{
    Q_OBJECT

public:
    explicit Filter(QObject* parent = nullptr);
    ~Filter() override;

    /// The dialog starts from the stored filter when it still fits the class view. A
    /// filter that cannot be stored after OK is still returned; the failure is shown.
    std::shared_ptr<CollectionW> GetFilterParameters(const QString& sClassViewName,
                                                     const QString& sClassViewCaption,
                                                     QString& sFilterText,
                                                     const QString& sFormKey) override;
    std::shared_ptr<CollectionW> GetFilterLastSavedParameters(const QString& sClassViewName,
                                                              const QString& sClassViewCaption,
                                                              QString& sFilterText,
                                                              const QString& sFormKey) override;
    void DeleteFilterStoreObject(const QString& sClassViewName,
                                 const QString& sFormKey = QString()) override;
};

} // namespace kv
