#pragma once

#include "kv_demo_export.h"

#include <IBusinessObject.h>

#include <QObject>

namespace kv::demo {

/// The behaviour of the demo's orders (ProgID "Demo.SalesOrder", named by the class's
/// BusinessObjectName): a new order is dated today, has the status "new" (1) and the
/// next free number; a closed order (status 4) opens for viewing only.
class KV_DEMO_EXPORT SalesOrderBusinessObject : public QObject, public IBusinessObject
{
    Q_OBJECT

public:
    explicit SalesOrderBusinessObject(QObject* parent = nullptr);
    ~SalesOrderBusinessObject() override;

    void BeforeAddObject(std::shared_ptr<QObject>& dataObject,
                         std::shared_ptr<QObject>& dataService,
                         std::shared_ptr<QObject>& reserved) override;
    void BeforeEditObject(std::shared_ptr<QObject>& dataObject,
                          std::shared_ptr<QObject>& dataService, bool& isReadOnly) override;
    void AfterFormLoad(QWidget* window) override;

    /// The number after the highest "З-NNNN" number in use.
    static QString NextNumber(QObject& dataService);
};

} // namespace kv::demo
