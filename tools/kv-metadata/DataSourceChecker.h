#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kv {
class DataService;
class MetaData;
class Variant;
struct TClassView;
} // namespace kv

/// Checks metadata against a database: each class's table has its attributes' columns,
/// each class view's statement prepares there with its parameters and gives the key
/// column first, and each enumeration an attribute uses has values. Nothing is changed
/// in the database: statements run with no rows asked for, and only SELECTs run at all.
class DataSourceChecker
{
public:
    /// Where a name is defined or used in the metadata files.
    struct Located
    {
        QString name;
        QString file;
        long line = 0;
    };
    using Report = std::function<void(const Located& at, bool isError, const QString& message)>;

    DataSourceChecker(kv::MetaData& metaData, const QString& dataSource, Report report);
    ~DataSourceChecker();

    /// False (and reported at where) when the data source cannot be reached.
    bool connect(const Located& where);
    void checkEnumerations(const std::vector<Located>& uses);
    /// attributeLines: the line of each attribute by its name in upper case.
    void checkClass(const Located& definition, const QHash<QString, long>& attributeLines);
    /// className is the class the view lists (from menu items, details and references;
    /// empty for a view only code reads), masterView whether a reference chooses from it.
    void checkView(const Located& definition, const QString& className, bool masterView);

private:
    void checkFilter(const Located& definition, const kv::TClassView& view);
    QStringList columnsOf(const kv::TClassView& view, const kv::Variant& parameters);

    kv::MetaData& m_metaData;
    QString m_dataSource;
    Report m_report;
    std::shared_ptr<kv::DataService> m_service;
};
