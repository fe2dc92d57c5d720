/*
 * Builds SQL text for class views, reports and report totals from their TQuery parts, and
 * generates the filter of automatic views. For an automatic view prv_PreBuildQueryAutomatically
 * first derives SELECT, FROM and WHERE parts from the based class's attributes and writes them
 * back through MetaData; assemble then joins the parts, adds parameter conditions and any view
 * restriction from PermissionRestriction, and wraps the statement for a row reload, an extra
 * filter and a row limit. buildFilterAutomatically separately loads filter attributes and
 * conditions into the view's metadata.
 */
#include "QueryBuilder.h"

#include "CollectionW.h"
#include "Common.h"
#include "MetaData.h"
#include "MetaDataStore.h"
#include "MetaDataXml.h"
#include "PermissionRestriction.h"

#include <Error.h>
#include <ErrorTrap.h>

#include <QRegularExpression>

#include <pugixml.hpp>

#include <algorithm>
#include <optional>

namespace kv {

using X = detail::MetaDataXml;

namespace {

const QString CrLf = QStringLiteral("\r\n");
// Every generated column and condition is qualified through the alias HeadTable that the FROM part
// gives the class table.
const QString HeadTable = QStringLiteral("[HeadTable]");
const QString And = QStringLiteral(" And ");

/// The condition and parameter name under which a list reloads one of its rows.
const QString RowReloadKey = QStringLiteral("KeyConditionNameForReload");
const QString BuildQuerySource = QStringLiteral("Common::BuildQueryByClassView");
const QString PreBuildSource = QStringLiteral("Common::prv_PreBuildQueryAutomatically");
const QString BuildFilterSource = QStringLiteral("Common::BuildFilterAutomatically");

QString bracketed(const QString& name)
{
    return u'[' + name + u']';
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

/// A system-string message raised inside a trap, which records it under its source.
[[noreturn]] void fail(const char* key, const QString& suffix)
{
    // Thrown rather than raised directly, so the enclosing trap records the message under its own
    // source.
    throw Error(ErrorNumber::SystemError, X::message(key, suffix));
}

bool isAutomatic(TClassViewType type)
{
    return type == TClassViewType::FullAutomatic ||
           type == TClassViewType::AutomaticWithCustomFilter ||
           type == TClassViewType::FullAutomaticDetail;
}

QString basedClassOf(const TClassView& view)
{
    // An empty BasedClass gives an empty class name rather than the variant's text.
    return view.BasedClass.isEmpty() ? QString() : view.BasedClass.toString();
}

std::vector<TClassAttribute> attributesOf(MetaData& metaData, const QString& className)
{
    std::vector<TClassAttribute> attributes;
    const std::shared_ptr<CollectionW> collection = metaData.GetClassAttributeCollection(className);
    for (const Variant& item : *collection)
        attributes.push_back(item.toRecord<TClassAttribute>());
    return attributes;
}

// --- Automatic SELECT and FROM parts ---------------------------------------------------

struct GeneratedParts
{
    QString columns;
    QString joins;
    QString headCondition;
};

QString enumJoin(const QString& alias, const QString& enumName)
{
    // Each enumeration column gets its own join aliased by the attribute; e.g. attribute Status
    // with enumeration State gives "Left Outer Join [EnumValues] [Status] On [Status].ID =
    // [HeadTable].[Status] And [Status].[EnumName] = 'State'".
    return QStringLiteral(" ") + CrLf + QStringLiteral("Left Outer Join [EnumValues] ") + alias +
           QStringLiteral(" On ") + alias + QStringLiteral(".ID = ") + HeadTable + u'.' + alias +
           And + alias + QStringLiteral(".[EnumName] = '") + enumName + u'\'';
}

QString booleanJoin(const QString& alias)
{
    // As enumJoin with the enumeration fixed to Boolean.
    return QStringLiteral(" ") + CrLf + QStringLiteral("Left Outer Join [EnumValues] ") + alias +
           QStringLiteral(" On ") + alias + QStringLiteral(".[ID] = ") + HeadTable + u'.' + alias +
           And + alias + QStringLiteral(".[EnumName] = 'Boolean'");
}

/// The column of a reference: the master's caption column through a join, or the bare
/// foreign key when no caption column is known.
QString referenceColumn(MetaData& metaData, const TClassAttribute& attribute, QString& joins)
{
    const QString alias = bracketed(attribute.Name);
    const QString headColumn = HeadTable + u'.' + alias;
    const QString masterClass = attribute.MasterClassName;
    // Without a master class there is nothing to join, so the raw key column is listed.
    if (isBlank(masterClass))
        return headColumn;
    const TClassProperties master = metaData.GetClassProperties(masterClass);
    QString captionColumn = attribute.MasterViewAttributeName;
    // The attribute's own caption column wins; the master's form caption attribute is the
    // fallback.
    if (isBlank(captionColumn))
        captionColumn = master.FormCaptionAttributeName;
    if (isBlank(captionColumn))
        return headColumn;
    // The master table takes the attribute's name as alias, so two references to one master class
    // do not clash; e.g. Customer on table Clients with key ID gives "Left Outer Join [Clients]
    // [Customer] On [Customer].[ID] = [HeadTable].[Customer]".
    joins += QStringLiteral(" ") + CrLf + QStringLiteral("Left Outer Join ") +
             bracketed(master.TableName) + u' ' + alias + QStringLiteral(" On ") + alias + u'.' +
             bracketed(master.PrimaryKeyName) + QStringLiteral(" = ") + headColumn;
    return alias + u'.' + bracketed(captionColumn);
}

/// The column expression of a listed attribute, adding its join; nothing for the types
/// a list cannot show.
std::optional<QString> columnOf(MetaData& metaData, const TClassAttribute& attribute,
                                QString& joins)
{
    const QString alias = bracketed(attribute.Name);
    switch (attribute.Type) {
    case TAttributeDataType::String:
    case TAttributeDataType::Long:
    case TAttributeDataType::Float:
    case TAttributeDataType::Date:
    case TAttributeDataType::DateTime:
    case TAttributeDataType::Time:
        // Plain values are read straight from the head table with no join.
        return HeadTable + u'.' + alias;
    case TAttributeDataType::Enum:
        joins += enumJoin(alias, attribute.EnumName);
        return alias + QStringLiteral(".[Value]");
    case TAttributeDataType::Boolean:
        joins += booleanJoin(alias);
        return alias + QStringLiteral(".[Value]");
    case TAttributeDataType::Reference:
        return referenceColumn(metaData, attribute, joins);
    case TAttributeDataType::EnumSet:
    case TAttributeDataType::ReferenceSet:
    case TAttributeDataType::File:
        // These types have no single column to show; nullopt makes the caller skip them.
        break;
    }
    return std::nullopt;
}

void addAttributeColumns(MetaData& metaData, const TClassView& view,
                         const std::vector<TClassAttribute>& attributes, GeneratedParts& parts)
{
    for (const TClassAttribute& attribute : attributes) {
        // Only visible attributes that are not the head reference become columns.
        if (attribute.Visible && !attribute.IsHeadRef) {
            const std::optional<QString> column = columnOf(metaData, attribute, parts.joins);
            if (!column)
                continue;
            parts.columns += QStringLiteral(", ") + *column;
            // E.g. caption "Name" with column "[HeadTable].[Name]" still gets " As [Name]", since
            // the two texts differ.
            if (attribute.FieldCaption != *column)
                parts.columns += QStringLiteral(" As [") + attribute.FieldCaption + u']';
            continue;
        }
        // A detail list shows the rows of one head object, bound positionally.
        if (attribute.IsHeadRef && view.Type == TClassViewType::FullAutomaticDetail)
            parts.headCondition =
                HeadTable + u'.' + bracketed(attribute.Name) + QStringLiteral(" = ?");
    }
}

/// Adds the SELECT and FROM pieces of a time or user stamp; both settings must exist.
void addStamp(const QString& selectSetting, const QString& fromSetting, GeneratedParts& parts)
{
    const QString select = Common::SystemSetting(selectSetting).toString();
    // Blank pieces are skipped, so a stamp may add only columns or only joins.
    if (!isBlank(select))
        parts.columns += u',' + select;
    const QString from = Common::SystemSetting(fromSetting).toString();
    if (!isBlank(from))
        parts.joins += u' ' + from;
}

void prv_PreBuildQueryAutomatically(TClassView& view)
{
    // Works on a local MetaData and stores the new parts through SetClassViewQueryParts as well as
    // into view.
    trap(PreBuildSource, [&] {
        MetaData metaData;
        const QString className = basedClassOf(view);
        const TClassProperties properties = metaData.GetClassProperties(className);
        const std::vector<TClassAttribute> attributes = attributesOf(metaData, className);

        GeneratedParts parts;
        // The primary key is always the first column; every attribute column follows with a
        // leading ", ".
        parts.columns = HeadTable + u'.' + bracketed(properties.PrimaryKeyName);
        addAttributeColumns(metaData, view, attributes, parts);
        if (properties.HasTimeStamp)
            addStamp(QStringLiteral("TimeStampSELECTPart"), QStringLiteral("TimeStampFROMPart"),
                     parts);
        if (properties.HasUserStamp)
            addStamp(QStringLiteral("UserStampSELECTPart"), QStringLiteral("UserStampFROMPart"),
                     parts);

        // E.g. table Orders, key ID and one visible String attribute Name give "SELECT
        // [HeadTable].[ID], [HeadTable].[Name] As [Name]" then CRLF, and " FROM Orders HeadTable".
        view.Query.SelectPart = QStringLiteral("SELECT ") + parts.columns + CrLf;
        view.Query.FromPart = QStringLiteral(" FROM ") + properties.TableName +
                              QStringLiteral(" HeadTable") + parts.joins;
        // Stays a bare " Where " unless a detail view found its head reference;
        // prv_CollectWhereConditions treats a bare keyword as no condition.
        view.Query.WherePart = QStringLiteral(" Where ") + parts.headCondition;
        metaData.SetClassViewQueryParts(view);
    });
}

// --- WHERE part ------------------------------------------------------------------------

void appendCondition(QString& conditions, const QString& piece)
{
    // The first piece goes in bare; later ones are joined with " And ".
    conditions = conditions.isEmpty() ? piece : conditions + And + piece;
}

/// The value a named parameter carries: its attribute record's Value.
Variant parameterValue(const Variant& item)
{
    return item.toRecord<TClassAttribute>().Value;
}

void collectParameterConditions(const TQuery& query, const Variant& parameters, QString& conditions)
{
    // Non-object parameters or a query without conditions add nothing, not even the conditions
    // without an attribute.
    if (!parameters.isObject() || !query.WhereConditions)
        return;
    // Nothing counts as a collection without items.
    const auto named = parameters.toObject<CollectionW>();
    // Any other object is a type mismatch; Nothing is accepted and treated as an empty collection.
    if (!named && !parameters.isNothing())
        throw Error::typeMismatch();
    if (named && named->Count() > 0) {
        for (const Variant& item : *query.WhereConditions) {
            const TWhereCondition& condition = item.toRecord<TWhereCondition>();
            // The row-reload condition is left to rowReloadCondition; a condition whose parameter
            // is absent is skipped.
            if (condition.AttributeName.isEmpty() || condition.AttributeName == RowReloadKey ||
                !named->Exist(condition.AttributeName))
                continue;
            // A parameter present but null does not constrain; e.g. with conditions for A and B
            // where only A has a value, only A's condition text is added.
            if (!parameterValue(named->Item(condition.AttributeName)).isNull())
                appendCondition(conditions, condition.Value);
        }
    }
    // A condition without an attribute always applies.
    for (const Variant& item : *query.WhereConditions) {
        const TWhereCondition& condition = item.toRecord<TWhereCondition>();
        // These come after all parameter conditions, so they always end up last in the text.
        if (condition.AttributeName.isEmpty())
            appendCondition(conditions, condition.Value);
    }
}

/// The view-access restriction of the current user, if one applies.
std::optional<QString> restrictionFor(const QString& name, TPermissionTargetType targetType)
{
    // The system parameters are read before anybody's rights are known.
    if (name == QLatin1String("SystemParameterList"))
        return std::nullopt;
    const std::optional<QString> restriction =
        PermissionRestriction::restriction(name, targetType, PermissionRestriction::ViewAccessType);
    // Both no answer and a blank answer leave the query unrestricted.
    if (!restriction || isBlank(*restriction))
        return std::nullopt;
    return restriction;
}

/// The condition of a where part without its leading keyword, when it starts with one:
/// "where" in any case, followed by a blank, a line break, a bracket or anything else
/// that cannot continue a name.
std::optional<QString> whereCondition(const QString& wherePart)
{
    // \b keeps "whereabouts" from matching while "where(" and "where" followed by a line break do;
    // the trailing blanks are consumed so the condition starts at its first non-blank character.
    static const QRegularExpression keyword(QStringLiteral("^\\s*where\\b\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = keyword.match(wherePart);
    if (!match.hasMatch())
        return std::nullopt;
    return wherePart.mid(match.capturedEnd());
}

/// A restriction must hold for every row: an "or" in the view's own condition or in a
/// parameter condition must not let rows past it, so each side is bracketed.
QString restrictedWhere(const QString& wherePart, const QString& conditions,
                        const QString& restriction)
{
    const QString bracketedRestriction = u'(' + restriction + u')';
    QString others = conditions;
    // Empty, or just the keyword, means the view has no condition of its own.
    const QString keyword = wherePart.trimmed().toUpper();
    if (!keyword.isEmpty() && keyword != QLatin1String("WHERE")) {
        const std::optional<QString> own = whereCondition(wherePart);
        // A where part that does not start with the keyword is used as it stands.
        if (!own) {
            const QString where = isBlank(conditions) ? wherePart : wherePart + And + conditions;
            // The where part is kept verbatim, conditions and restriction appended after it.
            return where + And + bracketedRestriction;
        }
        // E.g. "Where a=1 or b=2" with conditions "c=3" and restriction "d=4" gives "Where (a=1 or
        // b=2 And c=3) And (d=4)".
        others = isBlank(conditions) ? *own : *own + And + conditions;
    }
    // With no own or parameter conditions the restriction stands alone after the keyword.
    return isBlank(others) ? QStringLiteral("Where ") + bracketedRestriction
                           : QStringLiteral("Where (") + others + u')' + And + bracketedRestriction;
}

QString prv_CollectWhereConditions(const QString& name, TPermissionTargetType targetType,
                                   const TQuery& query, const Variant& parameters)
{
    QString conditions;
    collectParameterConditions(query, parameters, conditions);
    const QString& wherePart = query.WherePart;
    if (const std::optional<QString> restriction = restrictionFor(name, targetType))
        return restrictedWhere(wherePart, conditions, *restriction);

    const QString keyword = wherePart.trimmed().toUpper();
    // E.g. a bare " Where " with conditions "x=1" gives "Where x=1", and with no conditions an
    // empty string, so no dangling keyword reaches the SQL.
    if (keyword.isEmpty() || keyword == QLatin1String("WHERE"))
        return isBlank(conditions) ? QString() : QStringLiteral("Where ") + conditions;
    // E.g. "Where a=1" with conditions "b=2" gives "Where a=1 And b=2".
    return isBlank(conditions) ? wherePart : wherePart + And + conditions;
}

// --- Statement -------------------------------------------------------------------------

/// The condition that picks one row for a row reload, when the parameters ask for one.
std::optional<QString> rowReloadCondition(const TQuery& query, const Variant& parameters)
{
    // The query must define a KeyConditionNameForReload condition and the parameters must carry a
    // non-null value of that name.
    if (!parameters.isObject() || !query.WhereConditions ||
        !query.WhereConditions->Exist(RowReloadKey))
        return std::nullopt;
    const auto named = parameters.toObject<CollectionW>();
    if (!named || !named->Exist(RowReloadKey) || parameterValue(named->Item(RowReloadKey)).isNull())
        return std::nullopt;
    // The condition text is applied over the outer alias T.
    return query.WhereConditions->Item(RowReloadKey).toRecord<TWhereCondition>().Value;
}

QString assemble(const QString& name, TPermissionTargetType targetType, TQuery& query,
                 const Variant& parameters, const Variant& filterConditions,
                 std::int32_t maxRowCount)
{
    if (isBlank(query.SelectPart) || isBlank(query.FromPart))
        fail("ErrorMessageCantFindRequiredQueryPart", name);
    const QString where = prv_CollectWhereConditions(name, targetType, query, parameters);
    // Stored on the query without ORDER BY, so it can be wrapped as a subquery below.
    query.PreparedSQL = query.SelectPart + u' ' + query.FromPart + u' ' + where + u' ' +
                        query.GroupPart + u' ' + query.HavingPart;

    // Only a Missing value means no filter; any other value, even an empty one, wraps the
    // statement.
    const bool filtered = !filterConditions.isMissing();
    // ORDER BY is dropped when filtered, because the outer query orders by Value instead.
    QString sql = query.PreparedSQL + u' ' + (filtered ? QString() : query.OrderPart);
    // One row of the list, picked from the list's own statement by its key column: the
    // statement may name its tables as it likes.
    if (const std::optional<QString> reload = rowReloadCondition(query, parameters);
        reload && !filtered)
        sql = QStringLiteral("SELECT * FROM (") + query.PreparedSQL + QStringLiteral(") T WHERE ") +
              *reload;
    // A filter takes precedence: the row-reload wrap above only happens when there is none.
    if (filtered)
        sql = QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") T WHERE ") +
              filterConditions.toString() + QStringLiteral(" ORDER BY Value");
    // E.g. 100 replaces the leading "SELECT" of "SELECT * FROM (...)" with "SELECT Top 100"; a
    // negative count or a statement not starting with SELECT leaves it unchanged, and zero gives
    // Top 0.
    if (maxRowCount >= 0 && sql.left(6).toUpper() == QLatin1String("SELECT"))
        sql = QStringLiteral("SELECT Top ") + QString::number(maxRowCount) + u' ' + sql.mid(6);
    return sql;
}

// --- Automatic filter ------------------------------------------------------------------

struct FilterCondition
{
    QString value;
    /// Enumerations and Booleans are filtered by a set of values.
    bool asSet = false;
};

/// The value of a text parameter as a LIKE pattern that finds the text itself: its
/// wildcards and brackets each in a bracket of their own.
QString literalPattern(const QString& parameter)
{
    // '[' is replaced first so the brackets added around % and _ are not escaped again; e.g.
    // "5%_a[b" becomes "5[%][_]a[[]b".
    return QStringLiteral("replace(replace(replace(") + parameter +
           QStringLiteral(", '[', '[[]'), '%', '[%]'), '_', '[_]')");
}

std::optional<FilterCondition> filterConditionOf(const TClassAttribute& attribute)
{
    const QString column = HeadTable + u'.' + bracketed(attribute.Name);
    const QString& name = attribute.Name;
    switch (attribute.Type) {
    case TAttributeDataType::String:
        // A null parameter makes the condition true, so an unset filter field lets every row
        // through.
        return FilterCondition{QStringLiteral("((") + column + QStringLiteral(" like '%' + ") +
                               literalPattern(u'@' + name) + QStringLiteral(" + '%') or (@") +
                               name + QStringLiteral(" is null))")};
    case TAttributeDataType::Long:
    case TAttributeDataType::Date:
    case TAttributeDataType::DateTime:
    case TAttributeDataType::Time:
    case TAttributeDataType::Float:
    case TAttributeDataType::Reference:
        return FilterCondition{QStringLiteral("((") + column + QStringLiteral(" = @") + name +
                               QStringLiteral(") or (@") + name + QStringLiteral(" is null))")};
    case TAttributeDataType::Enum:
    case TAttributeDataType::Boolean:
        // asSet makes addFilterFor turn the filter attribute into an EnumSet.
        return FilterCondition{QStringLiteral("((") + column + QStringLiteral(" in (@@") + name +
                                   QStringLiteral(")) or (@") + name + QStringLiteral(" is null))"),
                               true};
    case TAttributeDataType::EnumSet:
    case TAttributeDataType::ReferenceSet:
    case TAttributeDataType::File:
        break;
    }
    return std::nullopt;
}

/// One Condition element as XML text; the serialiser escapes what the value needs.
QString conditionXml(const QString& attributeName, const QString& value)
{
    // Building through pugixml lets the serialiser escape quotes, ampersands and angle brackets in
    // the condition value.
    pugi::xml_document document;
    pugi::xml_node condition = document.append_child("Condition");
    condition.append_attribute("AttributeName").set_value(X::utf8(attributeName).c_str());
    condition.append_attribute("Value").set_value(X::utf8(value).c_str());
    return QString::fromStdString(X::serialise(condition));
}

/// The filter of a generated view shows every parameter, empty unless the user sets it.
void openFilterAttribute(MetaData& metaData, const QString& viewName, const QString& name)
{
    // Runs for every attribute, whether or not its XML was loaded; Nullable True lets each filter
    // field stay empty.
    metaData.SetClassViewFilterAttributeAttrValue(viewName, name, QStringLiteral("DefaultValue"));
    metaData.SetClassViewFilterAttributeAttrValue(viewName, name, QStringLiteral("Nullable"),
                                                  QStringLiteral("True"));
    metaData.SetClassViewFilterAttributeAttrValue(viewName, name, QStringLiteral("Enabled"));
    metaData.SetClassViewFilterAttributeAttrValue(viewName, name, QStringLiteral("Visible"));
}

bool enumerationExists(const QString& enumName)
{
    // A store not yet loaded has a null enumValues and counts as having no enumerations.
    const std::shared_ptr<CollectionW>& values = detail::MetaDataStore::instance().enumValues;
    return values && values->Exist(enumName);
}

void convertToSet(MetaData& metaData, const QString& viewName, const TClassAttribute& attribute)
{
    const QString& name = attribute.Name;
    metaData.SetClassViewFilterAttributeAttrValue(viewName, name, QStringLiteral("Type"),
                                                  QStringLiteral("EnumSet"));
    if (attribute.Type == TAttributeDataType::Boolean) {
        // Booleans filter against the Boolean enumeration and keep their default height.
        metaData.SetClassViewFilterAttributeAttrValue(viewName, name, QStringLiteral("EnumName"),
                                                      QStringLiteral("Boolean"));
        return;
    }
    if (!enumerationExists(attribute.EnumName))
        fail("ErrorMessageEnumNameNotFound", attribute.EnumName);
    // At most five rows are shown; e.g. 3 values give 3, 12 values give 5.
    const auto shown = std::min<qsizetype>(metaData.GetEnumValues(attribute.EnumName).size(), 5);
    metaData.SetClassViewFilterAttributeAttrValue(viewName, name, QStringLiteral("FieldHight"),
                                                  std::int32_t(shown));
}

void addFilterFor(MetaData& metaData, const TClassView& view, const QString& className,
                  const TClassAttribute& attribute)
{
    QString attributeXml;
    QString condition;
    bool asSet = false;
    // Hidden attributes and the head reference get neither XML nor a condition.
    if (attribute.Visible && !attribute.IsHeadRef) {
        attributeXml = metaData.GetAttributeAsXML(className, attribute.Name);
        if (const std::optional<FilterCondition> filter = filterConditionOf(attribute)) {
            condition = conditionXml(attribute.Name, filter->value);
            asSet = filter->asSet;
        }
    }
    // A visible attribute of a type without a filter condition is loaded with an empty condition
    // line.
    if (!attributeXml.isEmpty())
        metaData.LoadToClassViewNodes(view.Name, attributeXml + CrLf, condition + CrLf);
    openFilterAttribute(metaData, view.Name, attribute.Name);
    if (asSet)
        convertToSet(metaData, view.Name, attribute);
}

} // namespace

QString QueryBuilder::buildQuery(TClassView& view, const Variant& parameters,
                                 const Variant& filterConditions, std::int32_t maxRowCount)
{
    return trap(BuildQuerySource, [&] {
        // Automatic views are rebuilt on every call, so their parts are always regenerated before
        // assembly.
        if (isAutomatic(view.Type))
            prv_PreBuildQueryAutomatically(view);
        // Class views are restricted under the ClassView target type; reports and totals use
        // Report.
        return assemble(view.Name, TPermissionTargetType::ClassView, view.Query, parameters,
                        filterConditions, maxRowCount);
    });
}

QString QueryBuilder::buildQuery(TReport& report, const Variant& parameters,
                                 const Variant& filterConditions, std::int32_t maxRowCount)
{
    return trap(BuildQuerySource, [&] {
        return assemble(report.Name, TPermissionTargetType::Report, report.Query, parameters,
                        filterConditions, maxRowCount);
    });
}

QString QueryBuilder::buildQuery(TReportTotal& total, const Variant& parameters,
                                 const Variant& filterConditions, std::int32_t maxRowCount)
{
    return trap(BuildQuerySource, [&] {
        return assemble(total.Name, TPermissionTargetType::Report, total.Query, parameters,
                        filterConditions, maxRowCount);
    });
}

void QueryBuilder::buildFilterAutomatically(const TClassView& view)
{
    trap(BuildFilterSource, [&] {
        MetaData metaData;
        const QString className = basedClassOf(view);
        // Attributes are handled in collection order, each loading its own filter entries.
        for (const TClassAttribute& attribute : attributesOf(metaData, className))
            addFilterFor(metaData, view, className, attribute);
    });
}

} // namespace kv
