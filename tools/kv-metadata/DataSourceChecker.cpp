/*
 * Runs the metadata's classes, class views and enumerations against one live data source through a
 * DataService. The constructor creates that service, points it at the data source and registers it
 * as the "DataService" service reference; the destructor clears the registration. connect comes
 * first, and the caller stops when it returns false. Every check reports through the Report
 * callback as an error or a warning at a Located file and line. checkClass reads a table's columns
 * with a query that matches no row; checkView builds, translates and runs a view's statement and
 * compares its columns with what lists and references need; checkFilter runs it again with filter
 * values.
 */
#include "DataSourceChecker.h"

#include <CollectionW.h>
#include <Common.h>
#include <ConnectionString.h>
#include <DataService.h>
#include <Error.h>
#include <MetaData.h>
#include <MetaDataRecords.h>
#include <QueryBuilder.h>
#include <Recordset.h>
#include <SqlTranslator.h>
#include <Variant.h>

#include <utility>

namespace {

QString quoted(const QString& name)
{
    return u'\'' + name + u'\'';
}

// Column names come back in field order, so the first entry is the statement's first column, which
// checkView tests against ID.
QStringList columnNames(kv::Recordset& rows)
{
    QStringList names;
    for (int i = 0; i < rows.FieldCount(); ++i)
        names << rows.Fields(i).Name();
    return names;
}

// Only the looked-up name is trimmed, and case is ignored, so attribute 'code ' matches a column
// named CODE.
bool containsName(const QStringList& names, const QString& name)
{
    return names.contains(name.trimmed(), Qt::CaseInsensitive);
}

// Every view type other than Normal counts as automatic. Such a view takes its class from the
// caller and is always treated as listed in checkView.
bool isAutomatic(kv::TClassViewType type)
{
    return type != kv::TClassViewType::Normal;
}

/// A value of the attribute's type, so that every condition of a filter counts.
kv::Variant sampleValue(kv::TAttributeDataType type)
{
    using T = kv::TAttributeDataType;
    // Strings and files get a one-letter text, and the three date and time types get a fixed date
    // value. Every other type gets the integer 0.
    switch (type) {
    case T::String:
    case T::File:
        return kv::Variant(QStringLiteral("x"));
    case T::Date:
    case T::DateTime:
    case T::Time:
        return kv::Variant::fromDate(45000.0);
    default:
        return kv::Variant(0);
    }
}

} // namespace

DataSourceChecker::DataSourceChecker(kv::MetaData& metaData, const QString& dataSource,
                                     Report report)
    : m_metaData(metaData)
    , m_dataSource(dataSource)
    , m_report(std::move(report))
    , m_service(std::make_shared<kv::DataService>())
{
    // m_dataSource keeps the same text, and checkView later parses it again to find the SQL
    // dialect.
    m_service->setConnectionString(QString(), dataSource);
    // Building a view's statement reaches the data service through the system references.
    kv::Common::setServiceReference(QStringLiteral("DataService"), m_service);
}

DataSourceChecker::~DataSourceChecker()
{
    // Drops the registration made in the constructor, so the service reference lasts exactly as
    // long as the checker.
    kv::Common::setServiceReference(QStringLiteral("DataService"), nullptr);
}

bool DataSourceChecker::connect(const Located& where)
{
    try {
        // Any kv::Error from the test becomes one error at where, quoting the data source text and
        // the service's description.
        m_service->TestConnection();
        return true;
    } catch (const kv::Error& e) {
        m_report(where, true,
                 QStringLiteral("data source ") + quoted(m_dataSource) +
                     QStringLiteral(" cannot be reached: ") + e.description());
        return false;
    }
}

void DataSourceChecker::checkEnumerations(const std::vector<Located>& uses)
{
    QStringList names;
    try {
        // The enumeration names come from one read of all enum values, trimmed row by row. A name
        // repeats once per value row, which the containment test below does not mind.
        const std::shared_ptr<kv::Recordset> rows = m_service->LoadEnumValues();
        for (; !rows->IsEOF(); rows->MoveNext())
            names << rows->Fields(QStringLiteral("EnumName")).Value().toString().trimmed();
        rows->Close();
    } catch (const kv::Error& e) {
        // A failed read is reported once, at the first use, rather than at every use. With no
        // uses, nothing is reported.
        if (!uses.empty())
            m_report(uses.front(), true,
                     QStringLiteral("the enumeration values cannot be read: ") + e.description());
        return;
    }
    for (const Located& use : uses) {
        // Each use whose name has no row, matched without case, is an error at that use's line.
        // Two uses of one missing enumeration therefore give two errors.
        if (!containsName(names, use.name))
            m_report(use, true,
                     QStringLiteral("enumeration ") + quoted(use.name) +
                         QStringLiteral(" has no values in the data source"));
    }
}

void DataSourceChecker::checkClass(const Located& definition,
                                   const QHash<QString, long>& attributeLines)
{
    try {
        const kv::TClassProperties properties = m_metaData.GetClassProperties(definition.name);
        // Classes of another data source are not in this database.
        if (!properties.DataSourceName.isEmpty())
            return;
        // WHERE 1 = 0 matches no row, so the result carries the table's columns without returning
        // data.
        const std::shared_ptr<kv::Recordset> rows =
            m_service->ExecuteSQL(QStringLiteral("SELECT * FROM [") + properties.TableName +
                                  QStringLiteral("] WHERE 1 = 0"));
        const QStringList columns = columnNames(*rows);
        rows->Close();
        // A missing key column is reported at the class's own line, and the attribute checks still
        // run after it.
        if (!containsName(columns, properties.PrimaryKeyName))
            m_report(definition, true,
                     QStringLiteral("table ") + quoted(properties.TableName) +
                         QStringLiteral(" has no key column ") + quoted(properties.PrimaryKeyName));
        const auto attributes = m_metaData.GetClassAttributeCollection(definition.name);
        for (const kv::Variant& item : attributes->Values()) {
            const auto& attribute = item.toRecord<kv::TClassAttribute>();
            // Each attribute is reported at its own line, looked up by trimmed upper-case name. An
            // attribute absent from attributeLines falls back to the class's line.
            const Located at{
                attribute.Name, definition.file,
                attributeLines.value(attribute.Name.trimmed().toUpper(), definition.line)};
            if (!containsName(columns, attribute.Name))
                m_report(at, true,
                         QStringLiteral("table ") + quoted(properties.TableName) +
                             QStringLiteral(" has no column for attribute ") +
                             quoted(attribute.Name));
        }
    } catch (const kv::Error& e) {
        // Any kv::Error while reading the properties, the table or the attributes ends this
        // class's checks with one error at its definition.
        m_report(definition, true,
                 QStringLiteral("class ") + quoted(definition.name) +
                     QStringLiteral(": the table cannot be read: ") + e.description());
    }
}

QStringList DataSourceChecker::columnsOf(const kv::TClassView& view, const kv::Variant& parameters)
{
    const std::shared_ptr<kv::Recordset> rows =
        m_service->GetClassViewRecordset(view, parameters, 0);
    const QStringList columns = columnNames(*rows);
    rows->Close();
    return columns;
}

void DataSourceChecker::checkView(const Located& definition, const QString& className,
                                  bool masterView)
{
    try {
        // GetClassViewProperties gives a local copy, so setting BasedClass below changes only what
        // this check builds and runs.
        kv::TClassView view = m_metaData.GetClassViewProperties(definition.name);
        if (!view.DataSourceName.isEmpty())
            return;
        // An automatic view has no class of its own here. It takes the class a menu item, detail
        // or reference named; without one it gets a warning, not an error, and is not run.
        if (isAutomatic(view.Type)) {
            if (className.isEmpty()) {
                m_report(definition, false,
                         QStringLiteral("class view ") + quoted(definition.name) +
                             QStringLiteral(" is automatic but no menu item or detail names "
                                            "its class; not prepared"));
                return;
            }
            view.BasedClass = kv::Variant(className);
        }
        // Only a SELECT is limited to no rows; anything else could change data.
        kv::TClassView built = view;
        // The statement is built from built, a copy, only so its text can be inspected. view
        // itself goes on to columnsOf.
        const QString sql =
            kv::QueryBuilder::buildQuery(built, kv::Variant(), kv::Variant::missing(), 0);
        // Leading whitespace and case are ignored, so ' select ...' passes. A statement starting
        // any other way is only warned about and never run.
        if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
            m_report(definition, false,
                     QStringLiteral("class view ") + quoted(definition.name) +
                         QStringLiteral(" is not a SELECT statement; not prepared"));
            return;
        }
        // The statement is translated for the dialect parsed from the data source text, and one
        // null is bound for each positional marker. For example, a statement with two positional
        // markers runs with two nulls.
        const kv::TranslatedSql translated =
            kv::SqlTranslator::translate(sql, kv::ConnectionString::parse(m_dataSource).dialect());
        kv::VariantArray positional;
        for (const kv::SqlMarker& marker : translated.markers) {
            if (marker.kind == kv::SqlMarker::Kind::Positional)
                positional.items.push_back(kv::Variant::null());
        }
        const QStringList columns = columnsOf(view, kv::Variant(std::move(positional)));
        // A list keeps each row's key in its first column; views read by code (no menu
        // item, detail or reference names them) may have other columns.
        const bool listed = !className.isEmpty() || isAutomatic(view.Type);
        // compare is nonzero when the first column differs from ID ignoring case, so 'Id' passes
        // and 'Code' fails. With no columns, value(0) quotes an empty name.
        if (listed && (columns.isEmpty() ||
                       columns.front().compare(QLatin1String("ID"), Qt::CaseInsensitive)))
            m_report(definition, true,
                     QStringLiteral("class view ") + quoted(definition.name) +
                         QStringLiteral(": the first column must be the key, named ID (it is ") +
                         quoted(columns.value(0)) + u')');
        // This is separate from the ID rule: a view a reference chooses from also needs a column
        // named Value, in any position.
        if (masterView && !containsName(columns, QStringLiteral("Value")))
            m_report(definition, true,
                     QStringLiteral("class view ") + quoted(definition.name) +
                         QStringLiteral(" lists the values of a reference and needs a column "
                                        "named Value"));
        // The filter run happens only when the plain statement ran, because any throw above jumps
        // to the catch and skips it.
        checkFilter(definition, view);
    } catch (const kv::Error& e) {
        m_report(definition, true,
                 QStringLiteral("class view ") + quoted(definition.name) +
                     QStringLiteral(" does not prepare: ") + e.description());
    }
}

void DataSourceChecker::checkFilter(const Located& definition, const kv::TClassView& view)
{
    // A throw from this lookup is outside the try below and ends in checkView's catch. No filter,
    // or an empty one, means no second run.
    const auto filter = m_metaData.GetFilterAttributeCollection(definition.name);
    if (!filter || filter->Count() == 0)
        return;
    // Each filter attribute goes in under its own key, carrying a sample value of its type. The
    // statement is therefore run with every filter condition filled in rather than none.
    auto parameters = std::make_shared<kv::CollectionW>();
    for (const QString& key : filter->Keys()) {
        kv::TClassAttribute attribute = filter->record<kv::TClassAttribute>(key);
        attribute.Value = sampleValue(attribute.Type);
        parameters->Add(kv::Variant::fromRecord(attribute), key);
    }
    try {
        // The columns are not compared again. Only whether the statement runs with the filter
        // values matters, and a failure message names the filter.
        columnsOf(view, kv::Variant(std::static_pointer_cast<QObject>(parameters)));
    } catch (const kv::Error& e) {
        m_report(definition, true,
                 QStringLiteral("class view ") + quoted(definition.name) +
                     QStringLiteral(" does not prepare with its filter conditions: ") +
                     e.description());
    }
}
