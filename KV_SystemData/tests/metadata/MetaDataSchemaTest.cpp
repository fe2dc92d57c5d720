/*
 * Checks how MetaData accessors turn the fixture's application metadata into records: class
 * properties, attributes, details, print form references, class views, filter attributes, reports
 * and print forms. Each TEST_F works on its own fresh fixture copy. The tests cover explicit
 * values, the defaults used when an attribute is absent or unusable, and the key order of the
 * returned collections. A parameterised suite feeds invalid names and malformed definitions to the
 * accessors and compares three things: the raised error's description, its "MetaData::"-prefixed
 * source, and the source of the first record in the error collection.
 */
#include "MetaDataFixture.h"

#include <CollectionW.h>
#include <Common.h>
#include <OleDate.h>

#include <QLocale>

#include <functional>

namespace kv::testing {
namespace {

using MetaDataSchemaTest = MetaDataFixture;

// Looks a record of type T up by key in a CollectionW; the key is given as UTF-8 text.
template <class T> T recordAt(const std::shared_ptr<CollectionW>& collection, const char* key)
{
    return collection->record<T>(QString::fromUtf8(key));
}

TEST_F(MetaDataSchemaTest, ClassPropertiesReadEveryAttribute)
{
    // The padded name is looked up and returned trimmed, as "Order".
    const TClassProperties p = metaData().GetClassProperties(QStringLiteral(" Order "));
    EXPECT_EQ(p.Name, QStringLiteral("Order"));
    EXPECT_EQ(p.FormCaption, QStringLiteral("Order card"));
    EXPECT_EQ(p.FormCaptionAttributeName, QStringLiteral("Code"));
    EXPECT_TRUE(p.CustomIDGenerate);
    EXPECT_EQ(p.BusinessObjectName, QStringLiteral("OrderLogic"));
    EXPECT_FALSE(p.Permissions.AllowEdit);
    EXPECT_FALSE(p.Permissions.AllowDelete); // "yes" is not "True"
    EXPECT_TRUE(p.Permissions.AllowAdd);
    EXPECT_TRUE(p.Permissions.AllowView);
    EXPECT_FALSE(p.Permissions.AllowAccessType4);
    EXPECT_FALSE(p.Permissions.AllowAccessType1);
    EXPECT_EQ(p.TableName, QStringLiteral("Orders"));
    EXPECT_EQ(p.PrimaryKeyName, QStringLiteral("OrderID"));
    EXPECT_EQ(p.DataSourceName, QStringLiteral("archive"));
    EXPECT_TRUE(p.HasTimeStamp);
    EXPECT_TRUE(p.HasUserStamp);
}

TEST_F(MetaDataSchemaTest, ClassPropertiesDefaults)
{
    // Customer sets none of the optional attributes. FormCaption and TableName fall back to the
    // class name, PrimaryKeyName to "ID", the main permissions default to allowed, and both stamps
    // default to off.
    const TClassProperties p = metaData().GetClassProperties(QStringLiteral("Customer"));
    EXPECT_EQ(p.FormCaption, QStringLiteral("Customer"));
    EXPECT_EQ(p.TableName, QStringLiteral("Customer"));
    EXPECT_EQ(p.PrimaryKeyName, QStringLiteral("ID"));
    EXPECT_TRUE(p.FormCaptionAttributeName.isEmpty());
    EXPECT_FALSE(p.CustomIDGenerate);
    EXPECT_TRUE(p.Permissions.AllowEdit && p.Permissions.AllowDelete && p.Permissions.AllowAdd &&
                p.Permissions.AllowView);
    EXPECT_FALSE(p.HasTimeStamp || p.HasUserStamp);
}

TEST_F(MetaDataSchemaTest, AttributeRules)
{
    // Each attribute of class "Rules" exercises one parsing rule; the table below pairs its name
    // with the condition its record must meet.
    const auto attributes = metaData().GetClassAttributeCollection(QStringLiteral("Rules"));
    const auto a = [&](const char* name) { return recordAt<TClassAttribute>(attributes, name); };
    // Float defaults are expected as text in the system locale, so the expected strings depend on
    // whether this locale prints 1.1 with a comma.
    const bool commaLocale = QLocale::system().toString(1.1).contains(u',');
    // A fixed day converted to an OLE date; the Today attribute's value must equal it.
    const double today = toOleDate(QDate(2026, 1, 15));

    const struct
    {
        const char* name;
        std::function<bool(const TClassAttribute&)> holds;
    } rules[] = {
        {"WidthFromMax", [](const auto& x) { return x.FieldWight == 50; }},
        {"WidthDefault", [](const auto& x) { return x.FieldWight == 30; }},
        {"WidthNegative", [](const auto& x) { return x.FieldWight == 30; }},
        {"WidthText", [](const auto& x) { return x.FieldWight == 30; }},
        {"WidthHalfDown", [](const auto& x) { return x.FieldWight == 12; }},
        {"WidthHalfUp", [](const auto& x) { return x.FieldWight == 14; }},
        {"HeightNegative", [](const auto& x) { return x.FieldHight == 1; }},
        {"HeightSet", [](const auto& x) { return x.FieldHight == 2; }},
        {"HeightReferenceSet", [](const auto& x) { return x.FieldHight == 2; }},
        {"HeightTall", [](const auto& x) { return x.FieldHight == 4; }},
        {"LengthBad", [](const auto& x) { return x.FieldLengthMax == 0 && x.FieldLengthMin == 0; }},
        {"VisibleYes", [](const auto& x) { return !x.Visible && x.Enabled; }},
        {"VisibleUpper", [](const auto& x) { return x.Visible && !x.Enabled; }},
        {"BoolOne",
         [](const auto& x) {
             // A Boolean attribute whose default reads as true carries the type name "Boolean" and
             // is not nullable.
             return x.Value.toBool() && !x.Nullable && x.Value.typeName() == "Boolean";
         }},
        {"BoolText",
         [](const auto& x) { return !x.Value.toBool() && x.Value.typeName() == "Boolean"; }},
        {"BoolNone", [](const auto& x) { return !x.Value.toBool() && x.DefaultValue.isNull(); }},
        {"FloatPoint",
         [&](const auto& x) { return x.Value.toString() == (commaLocale ? "1,5" : "1.5"); }},
        {"FloatComma",
         [&](const auto& x) { return x.Value.toString() == (commaLocale ? "2,25" : "2.25"); }},
        {"Today",
         [&](const auto& x) { return x.Value.typeName() == "Date" && x.Value.toDate() == today; }},
        {"Now",
         [](const auto& x) {
             // Expects 10.0/24, ten hours as a fraction of a day, with no day part in the value.
             return x.Value.typeName() == "Date" && x.Value.toDate() == 10.0 / 24;
         }},
        // Only a Date attribute knows CURRENT_DAY.
        {"DayText", [](const auto& x) { return x.Value.toString() == "CURRENT_DAY"; }},
        {"TextDefault",
         [](const auto& x) { return x.Value.toString() == "42" && x.Value.isString(); }},
        {"Cached", [](const auto& x) { return x.MasterViewType == TMasterViewType::UseCache; }},
        {"NotCached",
         [](const auto& x) { return x.MasterViewType == TMasterViewType::DontUseCache; }},
        {"Filtered",
         [](const auto& x) {
             // A WithFilter master view type is checked together with the attribute's Group, which
             // here is "Links" instead of "Default".
             return x.MasterViewType == TMasterViewType::WithFilter && x.Group == "Links";
         }},
        {"Padded",
         [](const auto& x) {
             // Unlike WidthDefault below, this attribute's caption stays empty rather than taking
             // its name.
             return x.Name == "Padded" && x.Type == TAttributeDataType::File &&
                    x.FieldCaption.isEmpty();
         }},
        {"WidthDefault",
         [](const auto& x) {
             // A second entry for WidthDefault checks the remaining defaults of a sparse
             // attribute: the caption taken from the name, Group "Default", a null value,
             // UseCache, not a head reference and not nullable.
             return x.FieldCaption == "WidthDefault" && x.Group == "Default" && x.Value.isNull() &&
                    x.MasterViewType == TMasterViewType::UseCache && !x.IsHeadRef && !x.Nullable;
         }},
    };
    // Each failing rule is reported by its attribute name.
    for (const auto& rule : rules)
        EXPECT_TRUE(rule.holds(a(rule.name))) << rule.name;
    // The table names 26 distinct attributes (WidthDefault appears twice), so this count catches
    // any extra or dropped attribute.
    EXPECT_EQ(attributes->Keys().size(), 26);
}

TEST_F(MetaDataSchemaTest, AttributesOfAClassKeepTheirFieldsAndOrder)
{
    const auto attributes = metaData().GetClassAttributeCollection(QStringLiteral("Order"));
    // Keys come back in the order the attributes appear in the class definition.
    EXPECT_EQ(attributes->Keys(), (QStringList{"Code", "State", "Customer"}));
    const TClassAttribute code = recordAt<TClassAttribute>(attributes, "Code");
    EXPECT_EQ(code.Type, TAttributeDataType::String);
    EXPECT_EQ(code.FieldCaption, QStringLiteral("Number"));
    EXPECT_EQ(code.FieldWight, 20);
    const TClassAttribute state = recordAt<TClassAttribute>(attributes, "State");
    EXPECT_EQ(state.EnumName, QStringLiteral("OrderState"));
    EXPECT_TRUE(state.Nullable);
    const TClassAttribute customer = recordAt<TClassAttribute>(attributes, "Customer");
    EXPECT_EQ(customer.MasterClassName, QStringLiteral("Customer"));
    EXPECT_EQ(customer.MasterViewAttributeName, QStringLiteral("Name"));
    EXPECT_EQ(customer.MasterViewName, QStringLiteral("CustomerList"));
    EXPECT_EQ(customer.MasterViewType, TMasterViewType::Dynamic);
    EXPECT_TRUE(customer.IsHeadRef);
}

TEST_F(MetaDataSchemaTest, DetailsAndPrintFormReferences)
{
    const auto details = metaData().GetClassDetails(QStringLiteral("Order"));
    EXPECT_EQ(details->Keys(), (QStringList{"OrderLine", "Payment"}));
    const TClassDetail line = recordAt<TClassDetail>(details, "OrderLine");
    EXPECT_EQ(line.ClassViewName, QStringLiteral("OrderLines"));
    EXPECT_EQ(line.ClassViewCaption, QStringLiteral("Lines"));
    EXPECT_TRUE(line.Visible);
    EXPECT_FALSE(line.Enabled);
    EXPECT_TRUE(line.ParticipateInGroupDeletion);
    EXPECT_FALSE(recordAt<TClassDetail>(details, "Payment").ParticipateInGroupDeletion);
    // A class without details yields an empty collection, not a null one, so Count can be called
    // on it.
    EXPECT_EQ(metaData().GetClassDetails(QStringLiteral("Customer"))->Count(), 0);

    const auto references = metaData().GetClassPrintFormReferences(QStringLiteral("Order"));
    const TPrintFormReference invoice = recordAt<TPrintFormReference>(references, "Invoice");
    EXPECT_TRUE(invoice.Visible); // " true " is trimmed here
    EXPECT_EQ(invoice.Caption, QStringLiteral("Print invoice"));
    // Without a caption, a print form reference takes its key, "Receipt", as its caption.
    const TPrintFormReference receipt = recordAt<TPrintFormReference>(references, "Receipt");
    EXPECT_FALSE(receipt.Visible);
    EXPECT_EQ(receipt.Caption, QStringLiteral("Receipt"));
}

TEST_F(MetaDataSchemaTest, ClassViewReadsEveryField)
{
    const TClassView v = metaData().GetClassViewProperties(QStringLiteral("OrderList"));
    EXPECT_EQ(v.Name, QStringLiteral("OrderList"));
    EXPECT_EQ(v.Query.SelectPart, QStringLiteral("SELECT *")); // the first Query only
    EXPECT_EQ(v.Query.FromPart, QStringLiteral("FROM Orders"));
    EXPECT_EQ(v.Query.WherePart, QStringLiteral("WHERE 1=1"));
    EXPECT_EQ(v.Query.GroupPart, QStringLiteral("G"));
    EXPECT_EQ(v.Query.HavingPart, QStringLiteral("H"));
    EXPECT_EQ(v.Query.OrderPart, QStringLiteral("ORDER BY Code"));
    ASSERT_TRUE(v.Query.WhereConditions);
    // Where conditions keep their document order, and each value holds the condition text.
    EXPECT_EQ(v.Query.WhereConditions->Keys(), (QStringList{"Code", "State"}));
    EXPECT_EQ(recordAt<TWhereCondition>(v.Query.WhereConditions, "Code").Value,
              QStringLiteral("Code = @Code"));
    EXPECT_EQ(v.FilterMode, TFilterMode::RequredAndShowOnStart);
    EXPECT_FALSE(v.Permissions.AllowAdd);
    EXPECT_TRUE(v.Permissions.AllowEdit);
    EXPECT_EQ(v.Caption, QStringLiteral("Orders"));
    EXPECT_EQ(v.ParentClassViewName, QStringLiteral("Base"));
    EXPECT_EQ(v.DataSourceName, QStringLiteral("archive"));
    EXPECT_FALSE(v.SortEnabled);
    ASSERT_TRUE(v.CustomMenus);
    EXPECT_EQ(v.CustomMenus->Keys(), (QStringList{"Approve", "Reject"}));
    EXPECT_EQ(recordAt<TCustomMenu>(v.CustomMenus, "Approve").Caption,
              QStringLiteral("Approve order"));
    EXPECT_EQ(v.HierarchyAttributeName, QStringLiteral("Parent"));
    EXPECT_EQ(v.MaxRowCount, 100); // rounded half to even
    EXPECT_FALSE(v.AutoLoad);
    EXPECT_EQ(v.Type, TClassViewType::FullAutomaticDetail);
    EXPECT_TRUE(v.BasedClass.isEmpty());
}

TEST_F(MetaDataSchemaTest, ClassViewDefaults)
{
    // Caption falls back to the view name. MaxRowCount is -1 when the value is missing and also
    // when it is negative, as NegativeRows shows below. A view without a query has no
    // WhereConditions collection at all, yet CustomMenus is an empty collection.
    const TClassView v = metaData().GetClassViewProperties(QStringLiteral("Defaults"));
    EXPECT_EQ(v.Caption, QStringLiteral("Defaults"));
    EXPECT_EQ(v.FilterMode, TFilterMode::None);
    EXPECT_EQ(v.Type, TClassViewType::Normal);
    EXPECT_EQ(v.MaxRowCount, -1);
    EXPECT_TRUE(v.AutoLoad && v.SortEnabled);
    EXPECT_FALSE(v.Query.WhereConditions);
    EXPECT_TRUE(v.Query.SelectPart.isEmpty());
    ASSERT_TRUE(v.CustomMenus);
    EXPECT_EQ(v.CustomMenus->Count(), 0);

    const TClassView noCaption = metaData().GetClassViewProperties(QStringLiteral("NoCaption"));
    EXPECT_EQ(noCaption.Caption, QStringLiteral("NoCaption"));
    EXPECT_EQ(noCaption.MaxRowCount, -1);
    EXPECT_EQ(metaData().GetClassViewProperties(QStringLiteral("NegativeRows")).MaxRowCount, -1);
}

TEST_F(MetaDataSchemaTest, FilterAttributesFallBackToTheParentView)
{
    // ChildView has no filter of its own and gets OrderList's names through its parent view.
    // OwnFilter keeps its own filter, and Defaults yields an empty list.
    const struct
    {
        const char* view;
        QStringList names;
    } cases[] = {
        {"OrderList", {"Code", "Since"}},
        {"ChildView", {"Code", "Since"}},
        {"OwnFilter", {"Own"}},
        {"Defaults", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(metaData().GetFilterAttributeCollection(QString::fromLatin1(c.view))->Keys(),
                  c.names)
            << c.view;
    }
    // The Code record found through ChildView is not visible, so visibility is checked on the
    // record this call returns.
    EXPECT_FALSE(recordAt<TClassAttribute>(
                     metaData().GetFilterAttributeCollection(QStringLiteral("ChildView")), "Code")
                     .Visible);
}

TEST_F(MetaDataSchemaTest, ReportsAndPrintForms)
{
    const TReport r = metaData().GetReportProperties(QStringLiteral("Sales"));
    EXPECT_EQ(r.ReportCaption, QStringLiteral("Sales by month"));
    EXPECT_EQ(r.TemplateName, QStringLiteral("sales.xlt"));
    EXPECT_EQ(r.ApplicationName, QStringLiteral("Excel"));
    EXPECT_EQ(r.Query.FromPart, QStringLiteral("FROM Sales"));
    EXPECT_EQ(r.TitleQuery.SelectPart, QStringLiteral("SELECT Title"));
    EXPECT_TRUE(r.IsLandscape);
    EXPECT_EQ(r.DataSourceName, QStringLiteral("archive"));
    EXPECT_EQ(r.ParentClassViewName, QStringLiteral("OrderList"));
    EXPECT_FALSE(r.ShowParametersInResult);
    EXPECT_TRUE(r.DoSplitLine);
    EXPECT_EQ(r.Columns->Keys(), (QStringList{"Month", "Sum"}));
    const TReportColumn month = recordAt<TReportColumn>(r.Columns, "Month");
    // Column Width and FontSize stay text as written and are not converted to numbers.
    EXPECT_EQ(month.Width, QStringLiteral("10"));
    EXPECT_TRUE(month.DoMerge);
    EXPECT_EQ(month.FontSize, QStringLiteral("11"));
    const TReportColumn sum = recordAt<TReportColumn>(r.Columns, "Sum");
    // The Sum column has no caption of its own and takes its key. The Plain total below keeps an
    // empty caption.
    EXPECT_EQ(sum.Caption, QStringLiteral("Sum"));
    EXPECT_EQ(sum.Width, QStringLiteral("25"));
    EXPECT_EQ(sum.FontSize, QStringLiteral("9"));
    EXPECT_FALSE(sum.DoMerge);
    EXPECT_EQ(r.Totals->Keys(), (QStringList{"Overall", "Plain"}));
    EXPECT_EQ(recordAt<TReportTotal>(r.Totals, "Overall").Query.SelectPart,
              QStringLiteral("SELECT Sum(Sum)"));
    EXPECT_TRUE(recordAt<TReportTotal>(r.Totals, "Plain").Caption.isEmpty());
    EXPECT_EQ(metaData().GetReportAttributeCollection(QStringLiteral("Sales"))->Keys(),
              (QStringList{"Since", "Until"}));

    // A bare report takes its name as its caption, ShowParametersInResult defaults to true, and
    // its Columns and Totals are empty collections, not null ones.
    const TReport bare = metaData().GetReportProperties(QStringLiteral("Bare"));
    EXPECT_EQ(bare.ReportCaption, QStringLiteral("Bare"));
    EXPECT_TRUE(bare.ShowParametersInResult);
    EXPECT_FALSE(bare.IsLandscape || bare.DoSplitLine);
    EXPECT_EQ(bare.Columns->Count() + bare.Totals->Count(), 0);

    const TPrintForm p = metaData().GetPrintFormProperties(QStringLiteral("Invoice"));
    EXPECT_EQ(p.ReportCaption, QStringLiteral("Invoice form"));
    EXPECT_EQ(p.TemplateName, QStringLiteral("invoice.dot"));
    EXPECT_EQ(p.ApplicationName, QStringLiteral("Word"));
    EXPECT_EQ(p.Query.FromPart, QStringLiteral("FROM Invoices"));
    EXPECT_EQ(p.DataSourceName, QStringLiteral("archive"));
    EXPECT_EQ(p.ParentClassViewName, QStringLiteral("OrderList"));
    // A print form without a caption falls back to its name, like a report.
    EXPECT_EQ(metaData().GetPrintFormProperties(QStringLiteral("Receipt")).ReportCaption,
              QStringLiteral("Receipt"));
}

// One failing accessor call. name becomes the test's parameter name. description is the exact
// error text, including any trailing space. member is appended to "MetaData::" to give the raised
// error's source.
struct AccessorFailure
{
    const char* name;
    std::function<void(MetaData&)> call;
    const char* description;
    /// Source of the first record; the raised error carries "MetaData::" + member.
    const char* innerSource;
    const char* member;
};

class MetaDataAccessorFailureTest : public MetaDataFixture,
                                    public ::testing::WithParamInterface<AccessorFailure>
{};

TEST_P(MetaDataAccessorFailureTest, RaisesTheTextWithItsSource)
{
    const AccessorFailure& c = GetParam();
    // Clears earlier records so that innermostSource sees only the records this call produces.
    Common::ClearErrorCollection();
    // errorOf runs the call and hands back the Error it raises.
    const Error e = errorOf([&] { c.call(metaData()); });
    EXPECT_EQ(e.description(), QString::fromUtf8(c.description));
    EXPECT_EQ(e.source(), QStringLiteral("MetaData::") + QLatin1String(c.member));
    EXPECT_EQ(innermostSource(), QString::fromUtf8(c.innerSource));
}

// For most class and view accessors, the first record's source is the bare member name. For
// reports and print forms, and for failures found while loading attributes, it is a
// "MetaData::"-qualified name, for example prv_LoadAttributes under GetClassAttributeCollection.
// FilterOfMissingParent fails on OrphanView's parent view and names that parent, "Missing", in the
// text.
const AccessorFailure accessorFailures[] = {
    {"ClassNameBlank", [](MetaData& m) { m.GetClassProperties(QStringLiteral("  ")); },
     "Class name not passed.", "GetClassProperties", "GetClassProperties"},
    {"ClassMissing", [](MetaData& m) { m.GetClassProperties(QStringLiteral("Nope")); },
     "Class not found: <Nope>", "GetClassProperties", "GetClassProperties"},
    {"AttributesOfMissingClass",
     [](MetaData& m) { m.GetClassAttributeCollection(QStringLiteral("Nope")); },
     "Class not found: <Nope>", "GetClassAttributeCollection", "GetClassAttributeCollection"},
    {"DetailsOfMissingClass", [](MetaData& m) { m.GetClassDetails(QStringLiteral("Nope")); },
     "Class not found: <Nope>", "GetClassDetails", "GetClassDetails"},
    {"PrintFormsOfMissingClass",
     [](MetaData& m) { m.GetClassPrintFormReferences(QStringLiteral("Nope")); },
     "Class not found: <Nope>", "GetClassPrintFormReferences", "GetClassPrintFormReferences"},
    {"ViewMissing", [](MetaData& m) { m.GetClassViewProperties(QStringLiteral("Nope")); },
     "Class view not found: <Nope>", "GetClassViewProperties", "GetClassViewProperties"},
    {"FilterOfMissingView",
     [](MetaData& m) { m.GetFilterAttributeCollection(QStringLiteral("Nope")); },
     "Class view not found: <Nope>", "GetFilterAttributeCollection",
     "GetFilterAttributeCollection"},
    {"FilterOfMissingParent",
     [](MetaData& m) { m.GetFilterAttributeCollection(QStringLiteral("OrphanView")); },
     "Class view not found: <Missing>", "GetFilterAttributeCollection",
     "GetFilterAttributeCollection"},
    {"ReportBlank", [](MetaData& m) { m.GetReportProperties(QString()); }, "Report name is empty.",
     "MetaData::GetReportProperties", "GetReportProperties"},
    {"ReportMissing", [](MetaData& m) { m.GetReportProperties(QStringLiteral("Nope")); },
     "Report not found: <Nope>", "MetaData::GetReportProperties", "GetReportProperties"},
    {"ReportParametersMissing",
     [](MetaData& m) { m.GetReportAttributeCollection(QStringLiteral("Nope")); },
     "Report not found: <Nope>", "GetReportAttributeCollection", "GetReportAttributeCollection"},
    {"PrintFormBlank", [](MetaData& m) { m.GetPrintFormProperties(QStringLiteral(" ")); },
     "Report name is empty.", "MetaData::GetPrintFormProperties", "GetPrintFormProperties"},
    {"PrintFormMissing", [](MetaData& m) { m.GetPrintFormProperties(QStringLiteral("Nope")); },
     "Report not found: <Nope>", "MetaData::GetPrintFormProperties", "GetPrintFormProperties"},
    {"UnknownType", [](MetaData& m) { m.GetClassAttributeCollection(QStringLiteral("BadType")); },
     "Data type not supported: <Text> ", "MetaData::prv_LoadAttributes",
     "GetClassAttributeCollection"},
    {"MissingType", [](MetaData& m) { m.GetClassAttributeCollection(QStringLiteral("NoType")); },
     "Data type not supported: <> ", "MetaData::prv_LoadAttributes", "GetClassAttributeCollection"},
    {"UnknownMasterViewType",
     [](MetaData& m) { m.GetClassAttributeCollection(QStringLiteral("BadMasterViewType")); },
     "Master view type not supported: <Cache> ", "MetaData::prv_LoadAttributes",
     "GetClassAttributeCollection"},
    {"DuplicateAttribute",
     [](MetaData& m) { m.GetClassAttributeCollection(QStringLiteral("DuplicateAttribute")); },
     "Attribute is duplicated. AttributeName = <code> ", "MetaData::prv_LoadAttributes",
     "GetClassAttributeCollection"},
    {"BooleanDefaultNotBoolean",
     [](MetaData& m) { m.GetClassAttributeCollection(QStringLiteral("BadBooleanDefault")); },
     // A first "Type mismatch" reports the system as unavailable ahead of itself.
     "Type mismatch", "", "GetClassAttributeCollection"},
    {"DetailWithoutView", [](MetaData& m) { m.GetClassDetails(QStringLiteral("BadDetail")); },
     "Detail without class view: Line", "MetaData::GetClassDetails", "GetClassDetails"},
    {"UnknownFilterMode",
     [](MetaData& m) { m.GetClassViewProperties(QStringLiteral("BadFilterMode")); },
     "Filter mode not supported: <Always> ", "MetaData::GetClassViewProperties",
     "GetClassViewProperties"},
    {"UnknownViewType",
     [](MetaData& m) { m.GetClassViewProperties(QStringLiteral("BadViewType")); },
     "Class view type not supported: <Automatic> ", "MetaData::GetClassViewProperties",
     "GetClassViewProperties"},
    {"DuplicateCondition",
     [](MetaData& m) { m.GetClassViewProperties(QStringLiteral("DuplicateCondition")); },
     "Item with key <a> already exist.", "MetaData::GetClassViewProperties",
     "GetClassViewProperties"},
    {"DuplicateCustomMenu",
     [](MetaData& m) { m.GetClassViewProperties(QStringLiteral("DuplicateMenu")); },
     "Item with key <go> already exist.", "MetaData::GetClassViewProperties",
     "GetClassViewProperties"},
};

// The case's name field becomes the test name, so names must be unique and use only letters,
// digits and underscores, as GoogleTest requires for parameter names.
INSTANTIATE_TEST_SUITE_P(Cases, MetaDataAccessorFailureTest, ::testing::ValuesIn(accessorFailures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv::testing
