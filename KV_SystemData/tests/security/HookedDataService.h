/*
 * Wraps a real data service behind the IDataService interface so a test can step in around each
 * SQL statement. ExecuteSQL runs the before hook, then the real statement, then the after hook.
 * The other four methods either forward their arguments unchanged or, for InitializeService, do
 * nothing. A test builds the wrapper over the fixture's service, sets its hooks and installs it
 * with Common::setServiceReference.
 */
#pragma once

#include <DataService.h>
#include <IDataService.h>
#include <Recordset.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace kv::testing {

/// Passes everything to a real data service and lets a test act just before or just
/// after a statement runs, as another client or a slow network would.
class HookedDataService : public QObject, public IDataService
{
public:
    using Hook = std::function<void(const QString& sql)>;

    explicit HookedDataService(std::shared_ptr<DataService> real)
        : m_real(std::move(real))
    {}

    // An empty function means no hook. Both hooks receive only the SQL text, not its parameters or
    // the data source name.
    Hook before;
    Hook after;

    std::shared_ptr<Recordset> ExecuteSQL(const QString& sql, const Variant& parameters,
                                          const QString& dataSourceName) override
    {
        // The before hook runs ahead of the real statement, so rows it changes are what that
        // statement then sees.
        if (before)
            before(sql);
        // If the real statement throws, the after hook is skipped and the exception passes to the
        // caller.
        std::shared_ptr<Recordset> result = m_real->ExecuteSQL(sql, parameters, dataSourceName);
        if (after)
            after(sql);
        return result;
    }
    std::shared_ptr<Recordset> LoadEnumValues(const QString& dataSourceName) override
    {
        return m_real->LoadEnumValues(dataSourceName);
    }
    std::shared_ptr<Recordset> GetMasterRecordset(const QString& className,
                                                  const TClassAttribute& attribute,
                                                  QObject* dataObject,
                                                  const Variant& filterValue) override
    {
        return m_real->GetMasterRecordset(className, attribute, dataObject, filterValue);
    }
    std::shared_ptr<Recordset> GetClassViewRecordset(const TClassView& classView,
                                                     const Variant& parameters,
                                                     int maxRowCount) override
    {
        return m_real->GetClassViewRecordset(classView, parameters, maxRowCount);
    }
    // The method is empty, so installing the wrapper never initializes the real service a second
    // time.
    void InitializeService() override {}
    void TestConnection(const QString& dataSourceName) override
    {
        m_real->TestConnection(dataSourceName);
    }

private:
    // Ownership is shared, so the wrapper and the test both keep the same real service alive.
    std::shared_ptr<DataService> m_real;
};

} // namespace kv::testing
