#pragma once

#include <Error.h>
#include <MetaDataRecords.h>
#include <Variant.h>

#include <QString>

#include <memory>

class QObject;

namespace kv {

class Recordset;

/// The data service, ProgID "KV_DataService.DataService": all database access of the
/// system. Any failure raises a kv::Error; a lost or refused connection is flagged as a
/// connection error.
class IDataService
{
public:
    virtual ~IDataService() = default;

    /// Runs one statement. parameters: a VariantArray bound in order to the "?" markers,
    /// or missing. dataSourceName "" is the default data source.
    virtual std::shared_ptr<Recordset> ExecuteSQL(const QString& sql,
                                                  const Variant& parameters = Variant::missing(),
                                                  const QString& dataSourceName = QString()) = 0;
    /// Every row of EnumValues with fields EnumName, Value, ID; rows of one EnumName
    /// consecutive.
    virtual std::shared_ptr<Recordset>
    LoadEnumValues(const QString& dataSourceName = QString()) = 0;
    /// Fields ID and Value: the choices of a Reference or ReferenceSet attribute.
    /// filterValue: missing or -1 for none, else a text the Value must contain.
    virtual std::shared_ptr<Recordset> GetMasterRecordset(const QString& className,
                                                          const TClassAttribute& attribute,
                                                          QObject* dataObject,
                                                          const Variant& filterValue) = 0;
    /// The rows of a class view (BasedClass set). parameters: a CollectionW object of
    /// named parameters or a VariantArray of positional values. maxRowCount -1 reads all
    /// rows, 0 the structure only. Sets the system value "LastSQL".
    virtual std::shared_ptr<Recordset> GetClassViewRecordset(const TClassView& classView,
                                                             const Variant& parameters,
                                                             int maxRowCount) = 0;
    /// Runs a trusted script of several statements (an application's own set-up) in one
    /// transaction: when a statement fails, nothing of the script is kept. Never give it
    /// text from outside the application.
    virtual void ExecuteScript(const QString& script, const QString& dataSourceName = QString())
    {
        Q_UNUSED(script);
        Q_UNUSED(dataSourceName);
        throw Error(ErrorNumber::SystemError,
                    QStringLiteral("This data service does not run scripts."));
    }
    /// Called once right after creation.
    virtual void InitializeService() = 0;
    /// Returns only if the data source can be reached.
    virtual void TestConnection(const QString& dataSourceName = QString()) = 0;
};

} // namespace kv
