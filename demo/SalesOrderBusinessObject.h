#pragma once

#include "kv_demo_export.h"

#include <IBusinessObject.h>

#include <QObject>

namespace kv::demo {

/// The behaviour of the demo's orders (ProgID "Demo.SalesOrder", named by the class's
/// BusinessObjectName): a new order is dated today, has the status "new" (1) and the
/// next free number; a closed order (status 4) opens for viewing only.
///
/// The number shown in a new order's window is a proposal: two users may see the same
/// one. The number is taken for good inside the saving transaction, where the unique
/// index IX_SalesOrder_Number makes the second of two such saves fail and start again
/// (BeforeSaveInTransaction returns true), so it takes the next number. A number the user
/// typed in place of the proposal is kept, and a duplicate of it is refused.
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
    bool BeforeSaveInTransaction(IDataObject& dataObject, IDataService& dataService,
                                 bool isNew) override;

    /// The number after the highest "З-NNNN" number in use.
    static QString NextNumber(QObject& dataService);
    static QString NextNumber(IDataService& dataService);

private:
    /// The number this object proposed last; empty when none.
    QString m_proposedNumber;
};

} // namespace kv::demo
