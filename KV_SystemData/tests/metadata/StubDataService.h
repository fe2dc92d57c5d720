#pragma once

#include "FakeRecordset.h"

#include <IDataService.h>

#include <QObject>

#include <memory>

namespace kv::testing {

/// A data service that answers the two reads the metadata store and the registry make:
/// the enumerations and the system parameters.
class StubDataService : public QObject, public IDataService
{
public:
    /// Rows of EnumName, Value, ID.
    QList<QList<Variant>> enumRows;
    /// Rows of ID, Name, Value.
    QList<QList<Variant>> parameterRows;
    std::shared_ptr<FakeRecordset> lastEnums;

    std::shared_ptr<Recordset> ExecuteSQL(const QString&, const Variant&, const QString&) override
    {
        return std::make_shared<FakeRecordset>(QStringList{}, QList<QList<Variant>>{});
    }
    std::shared_ptr<Recordset> LoadEnumValues(const QString&) override
    {
        lastEnums = std::make_shared<FakeRecordset>(
            QStringList{QStringLiteral("EnumName"), QStringLiteral("Value"), QStringLiteral("ID")},
            enumRows);
        return lastEnums;
    }
    std::shared_ptr<Recordset> GetMasterRecordset(const QString&, const TClassAttribute&, QObject*,
                                                  const Variant&) override
    {
        return nullptr;
    }
    std::shared_ptr<Recordset> GetClassViewRecordset(const TClassView&, const Variant&,
                                                     int) override
    {
        return std::make_shared<FakeRecordset>(
            QStringList{QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Value")},
            parameterRows);
    }
    void InitializeService() override {}
    void TestConnection(const QString&) override {}
};

} // namespace kv::testing
