/*
 * Reads elements of the merged metadata document into plain records (class properties, attributes,
 * details, print form references, views, reports, print forms and menu items) and into name-keyed
 * CollectionW collections of them. Attributes are read through MetaDataXml helpers, and each
 * missing attribute takes a fallback. Enumerated text is matched against fixed name tables, and
 * unknown text throws a SystemError whose message comes from a key plus the offending text. The
 * attribute and menu readers reject duplicate names regardless of case and run inside trap under a
 * fixed label. Menu items recurse into nested Item elements.
 */
#include "MetaDataReader.h"

#include "CollectionW.h"
#include "MetaDataXml.h"

#include <Clock.h>
#include <Error.h>
#include <ErrorTrap.h>
#include <OleDate.h>

#include <QLocale>
#include <QSet>

#include <array>
#include <utility>

namespace kv::detail {

namespace {

using X = MetaDataXml;

// An ordered table pairing the exact text found in the XML with the value it stands for.
template <class T> using Names = std::initializer_list<std::pair<const char*, T>>;

// Linear, case-sensitive search where the first matching name wins, so "usecache" finds nothing in
// the view type table.
template <class T> std::optional<T> lookup(Names<T> names, const QString& text)
{
    for (const auto& [name, value] : names) {
        if (text == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

// Throws a SystemError whose message is built by MetaDataXml::message from the key and the suffix,
// and never returns.
[[noreturn]] void fail(const char* key, const QString& suffix)
{
    throw Error(ErrorNumber::SystemError, X::message(key, suffix));
}

// Wraps text for error messages, so "Long" becomes " <Long> ".
QString bracketed(const QString& text)
{
    return QStringLiteral(" <") + text + QStringLiteral("> ");
}

/// The enumerated attribute's value: fallback when absent, an error for unknown text.
template <class T>
T enumValue(const pugi::xml_node& element, const char* name, T fallback, Names<T> names,
            const char* errorKey)
{
    const std::optional<QString> text = X::attribute(element, name);
    // An absent attribute gives the fallback; text that is present but matches no entry in the
    // table throws.
    if (!text)
        return fallback;
    if (const std::optional<T> value = lookup(names, *text))
        return *value;
    // Because fail is [[noreturn]], no value needs to be returned on this path.
    fail(errorKey, bracketed(*text));
}

/// A whole number rounded half to even, when text is a number that is not negative.
std::optional<std::int32_t> wholeNumber(const QString& text)
{
    // Non-numeric text such as "abc" and negative text such as "-1" both give nullopt, so each
    // caller picks its own substitute.
    const Variant number(text);
    if (!number.isNumeric() || number.toDouble() < 0.0)
        return std::nullopt;
    return number.toLong();
}

// Each of the four flags is true unless its attribute is present and is anything other than "True"
// in any case.
TAccessPermissions permissions(const pugi::xml_node& element)
{
    TAccessPermissions p;
    p.AllowEdit = MetaDataReader::booleanValue(element, "AllowEdit", true);
    p.AllowDelete = MetaDataReader::booleanValue(element, "AllowDelete", true);
    p.AllowAdd = MetaDataReader::booleanValue(element, "AllowAdd", true);
    p.AllowView = MetaDataReader::booleanValue(element, "AllowView", true);
    return p;
}

// Without FieldWight the width follows FieldLengthMax. Bad FieldWight text becomes 0, and 0
// becomes 30. Examples: max 50 and no attribute gives 50; max 0 and no attribute gives 30;
// FieldWight="-5" gives 30.
std::int32_t fieldWight(const pugi::xml_node& element, std::int32_t fieldLengthMax)
{
    std::int32_t width = fieldLengthMax;
    if (const std::optional<QString> text = X::attribute(element, "FieldWight"))
        width = wholeNumber(*text).value_or(0);
    return width == 0 ? 30 : width;
}

/// A Float default follows the user's decimal separator.
QString localDecimal(QString text)
{
    // Detects the separator by formatting 1.1 in the system locale. Under a comma locale every dot
    // becomes a comma ("3.5" becomes "3,5"); otherwise every comma becomes a dot.
    if (QLocale::system().toString(1.1).contains(u','))
        return text.replace(u'.', u',');
    return text.replace(u',', u'.');
}

// Boolean always yields a bool, false when there is no default. CURRENT_DAY for Date and
// CURRENT_TIME for Time are read from Clock when this runs. Any other default passes through
// unchanged.
Variant evaluatedDefault(const TClassAttribute& a)
{
    if (a.Type == TAttributeDataType::Boolean)
        return a.DefaultValue.isNull() ? Variant(false) : Variant(a.DefaultValue.toBool());
    if (a.DefaultValue.isNull())
        return a.DefaultValue;
    const QString text = a.DefaultValue.toString();
    if (a.Type == TAttributeDataType::Date && text == QLatin1String("CURRENT_DAY"))
        return Variant::fromDate(toOleDate(Clock::instance().now().date()));
    if (a.Type == TAttributeDataType::Time && text == QLatin1String("CURRENT_TIME")) {
        // Integer division drops the milliseconds, and the day fraction follows: 06:00:00 is 21600
        // seconds, and 21600 / 86400 = 0.25.
        const int seconds = Clock::instance().now().time().msecsSinceStartOfDay() / 1000;
        return Variant::fromDate(seconds / 86400.0);
    }
    return a.DefaultValue;
}

// Type names must match exactly, including case, or attribute() throws.
const Names<TAttributeDataType> dataTypeNames = {{"String", TAttributeDataType::String},
                                                 {"Long", TAttributeDataType::Long},
                                                 {"Float", TAttributeDataType::Float},
                                                 {"Enum", TAttributeDataType::Enum},
                                                 {"Reference", TAttributeDataType::Reference},
                                                 {"Date", TAttributeDataType::Date},
                                                 {"DateTime", TAttributeDataType::DateTime},
                                                 {"Time", TAttributeDataType::Time},
                                                 {"EnumSet", TAttributeDataType::EnumSet},
                                                 {"ReferenceSet", TAttributeDataType::ReferenceSet},
                                                 {"File", TAttributeDataType::File},
                                                 {"Boolean", TAttributeDataType::Boolean}};

// Both spellings of each cache option map to the same value.
const Names<TMasterViewType> masterViewTypeNames = {{"UseCache", TMasterViewType::UseCache},
                                                    {"UseCashe", TMasterViewType::UseCache},
                                                    {"DontUseCache", TMasterViewType::DontUseCache},
                                                    {"DontUseCashe", TMasterViewType::DontUseCache},
                                                    {"Dynamic", TMasterViewType::Dynamic},
                                                    {"WithFilter", TMasterViewType::WithFilter}};

// The XML must use these exact spellings, including "Requred".
const Names<TFilterMode> filterModeNames = {
    {"None", TFilterMode::None},
    {"Normal", TFilterMode::Normal},
    {"ShowOnStart", TFilterMode::ShowOnStart},
    {"Requred", TFilterMode::Requred},
    {"RequredAndShowOnStart", TFilterMode::RequredAndShowOnStart},
    {"ByMasterID", TFilterMode::ByMasterID}};

const Names<TClassViewType> classViewTypeNames = {
    {"Normal", TClassViewType::Normal},
    {"FullAutomatic", TClassViewType::FullAutomatic},
    {"AutomaticWithCustomFilter", TClassViewType::AutomaticWithCustomFilter},
    {"FullAutomaticDetail", TClassViewType::FullAutomaticDetail}};

// Each Condition under Conditions becomes a record keyed by its trimmed AttributeName.
std::shared_ptr<CollectionW> whereConditions(const pugi::xml_node& query)
{
    auto conditions = std::make_shared<CollectionW>();
    for (const pugi::xml_node& element : X::select(query, u"Conditions/Condition")) {
        TWhereCondition condition;
        condition.AttributeName = X::trimmedValue(element, "AttributeName");
        condition.Value = X::value(element, "Value");
        conditions->Add(Variant::fromRecord(condition), condition.AttributeName);
    }
    return conditions;
}

// Each CustomMenu becomes a record keyed by its trimmed Name; Caption is read untrimmed.
std::shared_ptr<CollectionW> customMenus(const pugi::xml_node& view)
{
    auto menus = std::make_shared<CollectionW>();
    for (const pugi::xml_node& element : X::select(view, u"CustomMenus/CustomMenu")) {
        TCustomMenu menu;
        menu.Name = X::trimmedValue(element, "Name");
        menu.Caption = X::value(element, "Caption");
        menus->Add(Variant::fromRecord(menu), menu.Name);
    }
    return menus;
}

// Caption falls back to the column Name. Width and FontSize keep the record's initial values when
// absent.
std::shared_ptr<CollectionW> reportColumns(const pugi::xml_node& report)
{
    auto columns = std::make_shared<CollectionW>();
    for (const pugi::xml_node& element : X::select(report, u"Columns/Column")) {
        TReportColumn column;
        column.Name = X::trimmedValue(element, "Name");
        column.Caption = X::value(element, "Caption", column.Name);
        column.Width = X::value(element, "Width", column.Width);
        column.DoMerge = MetaDataReader::booleanValue(element, "DoMerge", false);
        column.FontSize = X::value(element, "FontSize", column.FontSize);
        columns->Add(Variant::fromRecord(column), column.Name);
    }
    return columns;
}

// Each Total also carries its own query, read from its child element through MetaDataReader::query
// with that method's default element name.
std::shared_ptr<CollectionW> reportTotals(const pugi::xml_node& report)
{
    auto totals = std::make_shared<CollectionW>();
    for (const pugi::xml_node& element : X::select(report, u"Totals/Total")) {
        TReportTotal total;
        total.Name = X::trimmedValue(element, "Name");
        total.Caption = X::value(element, "Caption");
        total.Query = MetaDataReader::query(element);
        totals->Add(Variant::fromRecord(total), total.Name);
    }
    return totals;
}

// Name, Caption, IconName and Operation fill fields. Every other attribute is stored as text in
// Parameters, keyed by its attribute name.
TMenuItem menuItem(const pugi::xml_node& element)
{
    TMenuItem item;
    item.Parameters = std::make_shared<CollectionW>();
    for (const pugi::xml_attribute& attribute : element.attributes()) {
        const QString name = X::text(attribute.name());
        const QString value = X::text(attribute.value());
        if (name == QLatin1String("Name"))
            item.Name = value.trimmed();
        else if (name == QLatin1String("Caption"))
            item.Caption = value;
        else if (name == QLatin1String("IconName"))
            item.IconName = value;
        else if (name == QLatin1String("Operation"))
            item.Operation = value;
        else
            item.Parameters->Add(value, name);
    }
    // The check runs after all attributes are read, so an absent Name and a whitespace-only Name
    // both throw.
    if (item.Name.isEmpty())
        fail("ErrorMessageAttributeNotFound", QStringLiteral(" <Menus><Menu>... Attribute: Name"));
    // A blank Caption shows the item's Name instead.
    if (item.Caption.trimmed().isEmpty())
        item.Caption = item.Name;
    return item;
}

} // namespace

// Only "True" in any case counts as true, so "1", "yes" and " True" are all false. An absent
// attribute gives the fallback.
bool MetaDataReader::booleanValue(const pugi::xml_node& element, const char* name, bool fallback)
{
    const std::optional<QString> text = X::attribute(element, name);
    if (!text)
        return fallback;
    return text->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

// Absent, non-numeric and negative text all give the fallback. For example, MaxRowCount="-3" with
// fallback -1 gives -1.
std::int32_t MetaDataReader::nonNegativeValue(const pugi::xml_node& element, const char* name,
                                              std::int32_t fallback)
{
    const std::optional<QString> text = X::attribute(element, name);
    if (!text)
        return fallback;
    return wholeNumber(*text).value_or(fallback);
}

std::optional<TAttributeDataType> MetaDataReader::dataType(const QString& text)
{
    return lookup(dataTypeNames, text);
}

// FormCaption and TableName default to the class name. PrimaryKeyName keeps the record's initial
// value when absent.
TClassProperties MetaDataReader::classProperties(const pugi::xml_node& element, const QString& name)
{
    TClassProperties p;
    p.Name = name;
    p.FormCaption = X::value(element, "FormCaption", name);
    p.FormCaptionAttributeName = X::trimmedValue(element, "FormCaptionAttributeName");
    p.CustomIDGenerate = booleanValue(element, "CustomIDGenerate", false);
    p.BusinessObjectName = X::trimmedValue(element, "BusinessObjectName");
    p.Permissions = permissions(element);
    p.TableName = X::value(element, "TableName", name);
    p.PrimaryKeyName = X::trimmedValue(element, "PrimaryKeyName", p.PrimaryKeyName);
    p.DataSourceName = X::trimmedValue(element, "DataSourceName");
    p.HasTimeStamp = booleanValue(element, "HasTimeStamp", false);
    p.HasUserStamp = booleanValue(element, "HasUserStamp", false);
    return p;
}

TClassAttribute MetaDataReader::attribute(const pugi::xml_node& element)
{
    TClassAttribute a;
    a.Name = X::trimmedValue(element, "Name");
    const QString typeText = X::value(element, "Type");
    const std::optional<TAttributeDataType> type = dataType(typeText);
    // An unknown or missing Type throws before any other field is read.
    if (!type)
        fail("ErrorMessageDataTypeNotSupported", bracketed(typeText));
    a.Type = *type;
    a.EnumName = X::trimmedValue(element, "EnumName");
    a.MasterClassName = X::trimmedValue(element, "MasterClassName");
    a.MasterViewAttributeName = X::trimmedValue(element, "MasterViewAttributeName");
    a.MasterViewName = X::value(element, "MasterViewName");
    a.MasterViewType = enumValue(element, "MasterViewType", TMasterViewType::UseCache,
                                 masterViewTypeNames, "ErrorMessageMasterViewTypeNotSupported");
    a.FieldCaption = X::value(element, "FieldCaption", a.Name);
    a.FieldLengthMax = nonNegativeValue(element, "FieldLengthMax", 0);
    a.FieldLengthMin = nonNegativeValue(element, "FieldLengthMin", 0);
    // Must follow FieldLengthMax, which supplies the width when FieldWight is absent.
    a.FieldWight = fieldWight(element, a.FieldLengthMax);
    a.FieldHight = nonNegativeValue(element, "FieldHight", 1);
    // Set types get at least two rows. FieldHight absent gives 1, which is raised to 2; "5" stays
    // 5.
    if ((a.Type == TAttributeDataType::EnumSet || a.Type == TAttributeDataType::ReferenceSet) &&
        a.FieldHight < 2)
        a.FieldHight = 2;
    a.Visible = booleanValue(element, "Visible", true);
    a.Enabled = booleanValue(element, "Enabled", true);
    a.IsHeadRef = booleanValue(element, "IsHeadRef", false);
    // A Boolean attribute is never nullable. Short-circuiting means its Nullable attribute is not
    // even read.
    a.Nullable = a.Type != TAttributeDataType::Boolean && booleanValue(element, "Nullable", false);
    if (const std::optional<QString> text = X::attribute(element, "DefaultValue"))
        a.DefaultValue = a.Type == TAttributeDataType::Float ? localDecimal(*text) : *text;
    a.Group = X::value(element, "Group", a.Group);
    // Runs last because it depends on the final Type and DefaultValue.
    a.Value = evaluatedDefault(a);
    return a;
}

std::shared_ptr<CollectionW> MetaDataReader::attributes(const Nodes& elements)
{
    // Builds the collection inside trap under this label. The first repeated name throws and ends
    // the load.
    return trap(QStringLiteral("MetaData::prv_LoadAttributes"), [&] {
        auto collection = std::make_shared<CollectionW>();
        QSet<QString> names;
        for (const pugi::xml_node& element : elements) {
            const TClassAttribute a = attribute(element);
            // Keys of the collection compare trimmed and without case.
            const QString key = a.Name.toUpper();
            // Two attributes without a Name also collide, since both keys are empty.
            if (names.contains(key))
                fail("ErrorMessageAttributeIsDublicated",
                     QStringLiteral(" AttributeName = <") + a.Name + QStringLiteral("> "));
            names.insert(key);
            collection->Add(Variant::fromRecord(a), a.Name);
        }
        return collection;
    });
}

// Reads each Detail into a record keyed by ClassName. Visible, Enabled and
// ParticipateInGroupDeletion default to true.
std::shared_ptr<CollectionW> MetaDataReader::details(const pugi::xml_node& classElement)
{
    auto details = std::make_shared<CollectionW>();
    for (const pugi::xml_node& element : X::select(classElement, u"Details/Detail")) {
        TClassDetail detail;
        detail.ClassName = X::trimmedValue(element, "ClassName");
        detail.ClassViewName = X::trimmedValue(element, "ClassViewName");
        // A detail must name its view; the error carries the detail's ClassName.
        if (detail.ClassViewName.isEmpty())
            fail("ErrorMessageInDetailsAttributeClassViewNameNotFound", detail.ClassName);
        detail.ClassViewCaption = X::trimmedValue(element, "ClassViewCaption");
        detail.Visible = booleanValue(element, "Visible", true);
        detail.Enabled = booleanValue(element, "Enabled", true);
        detail.ParticipateInGroupDeletion =
            booleanValue(element, "ParticipateInGroupDeletion", true);
        details->Add(Variant::fromRecord(detail), detail.ClassName);
    }
    return details;
}

std::shared_ptr<CollectionW> MetaDataReader::printFormReferences(const pugi::xml_node& classElement)
{
    auto references = std::make_shared<CollectionW>();
    for (const pugi::xml_node& element :
         X::select(classElement, u"PrintFormReferences/PrintFormReference")) {
        TPrintFormReference reference;
        reference.PrintFormName = X::trimmedValue(element, "PrintFormName");
        // Unlike booleanValue, this trims the text first, so " True" counts here. When the
        // attribute is absent, Visible keeps the record's initial value.
        if (const std::optional<QString> visible = X::attribute(element, "Visible"))
            reference.Visible =
                visible->trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        // Caption falls back to PrintFormName.
        reference.Caption = X::trimmedValue(element, "Caption", reference.PrintFormName);
        references->Add(Variant::fromRecord(reference), reference.PrintFormName);
    }
    return references;
}

TQuery MetaDataReader::query(const pugi::xml_node& owner, const char* elementName)
{
    TQuery q;
    const pugi::xml_node element = owner.child(elementName);
    // Without the child element the default TQuery is returned, and its WhereConditions is not
    // created here.
    if (!element)
        return q;
    q.SelectPart = X::value(element, "SelectPart");
    q.FromPart = X::value(element, "FromPart");
    q.WherePart = X::value(element, "WherePart");
    q.GroupPart = X::value(element, "GroupPart");
    q.HavingPart = X::value(element, "HavingPart");
    q.OrderPart = X::value(element, "OrderPart");
    q.WhereConditions = whereConditions(element);
    return q;
}

// MaxRowCount is -1 when absent or invalid. FilterMode and Type throw on unknown text.
TClassView MetaDataReader::classView(const pugi::xml_node& element, const QString& name)
{
    TClassView v;
    v.Name = name;
    v.Query = query(element);
    v.FilterMode = enumValue(element, "FilterMode", TFilterMode::None, filterModeNames,
                             "ErrorMessageFilterModeNotSupported");
    v.Permissions = permissions(element);
    v.Caption = X::value(element, "Caption");
    // Also covers a Caption attribute that is present but empty.
    if (v.Caption.isEmpty())
        v.Caption = name;
    v.ParentClassViewName = X::value(element, "ParentClassViewName");
    v.DataSourceName = X::value(element, "DataSourceName");
    v.SortEnabled = booleanValue(element, "SortEnabled", true);
    v.CustomMenus = customMenus(element);
    v.HierarchyAttributeName = X::value(element, "HierarchyAttributeName");
    v.MaxRowCount = nonNegativeValue(element, "MaxRowCount", -1);
    v.AutoLoad = booleanValue(element, "AutoLoad", true);
    v.Type = enumValue(element, "Type", TClassViewType::Normal, classViewTypeNames,
                       "ErrorMessageClassViewTypeNotSupported");
    return v;
}

// Query and TitleQuery come from different child elements of the same report element.
TReport MetaDataReader::report(const pugi::xml_node& element, const QString& name)
{
    TReport r;
    r.Name = name;
    r.ReportCaption = X::value(element, "ReportCaption", name);
    r.TemplateName = X::trimmedValue(element, "TemplateName");
    r.Query = query(element);
    r.ApplicationName = X::trimmedValue(element, "ApplicationName");
    r.IsLandscape = booleanValue(element, "IsLandscape", false);
    r.Totals = reportTotals(element);
    r.Columns = reportColumns(element);
    r.TitleQuery = query(element, "TitleQuery");
    r.DataSourceName = X::value(element, "DataSourceName");
    r.ParentClassViewName = X::value(element, "ParentClassViewName");
    r.ShowParametersInResult = booleanValue(element, "ShowParametersInResult", true);
    r.DoSplitLine = booleanValue(element, "DoSplitLine", false);
    return r;
}

// Reads the same common fields as report(), without totals, columns, title query or layout flags.
TPrintForm MetaDataReader::printForm(const pugi::xml_node& element, const QString& name)
{
    TPrintForm p;
    p.Name = name;
    p.ReportCaption = X::value(element, "ReportCaption", name);
    p.TemplateName = X::trimmedValue(element, "TemplateName");
    p.Query = query(element);
    p.ApplicationName = X::trimmedValue(element, "ApplicationName");
    p.DataSourceName = X::value(element, "DataSourceName");
    p.ParentClassViewName = X::value(element, "ParentClassViewName");
    return p;
}

// Reads direct Item children only. Each level keeps its own name set, so one name may appear under
// different parents.
std::shared_ptr<CollectionW> MetaDataReader::menuItems(const pugi::xml_node& parent)
{
    return trap(QStringLiteral("MetaData::prv_LoadMenuItem"), [&] {
        auto items = std::make_shared<CollectionW>();
        QSet<QString> names;
        for (const pugi::xml_node& element : parent.children("Item")) {
            TMenuItem item = menuItem(element);
            const QString key = item.Name.toUpper();
            if (names.contains(key))
                fail("ErrorMessageMenuNameAlreadyUsed", item.Name);
            names.insert(key);
            // Nested items are read only after this item's name passes the duplicate check, and
            // they go through the same validation.
            item.Items = menuItems(element);
            items->Add(Variant::fromRecord(item), item.Name);
        }
        return items;
    });
}

} // namespace kv::detail
