/*
 * Exercises MetaData's lookups of settings, strings, menus, enumerations and class views against
 * the metadata that the fixture provides. Each test checks the returned values and also the
 * description and source of the Error that each failure raises. Tests that edit a file with
 * replaceIn call Initialize again so the edit is read. MetaDataEnumTest seeds the stub data
 * service with enumeration rows before LoadEnums reads them. The class view tests change views
 * only in memory, then read them back through GetClassViewProperties and GetClassViewXML.
 */
#include "MetaDataFixture.h"
#include "StubDataService.h"

#include <CollectionW.h>
#include <Common.h>

#include <pugixml.hpp>

namespace kv::testing {
namespace {

using MetaDataSettingsTest = MetaDataFixture;

// Each row gives a setting name, a section path and an attribute, plus the expected text. The rows
// cover a name defined twice, where the first item wins, and an empty or absent Value, both of
// which read as an empty string. They also cover a padded section with a missing attribute, which
// yields an empty string rather than an error, and nested section paths.
TEST_F(MetaDataSettingsTest, GetSettingTakesTheFirstItemOfTheSection)
{
    const struct
    {
        const char* name;
        const char* section;
        const char* attribute;
        const char* expected;
    } cases[] = {
        {"Twice", "Setting", "Value", "first"},
        {"Empty", "Setting", "Value", ""},
        {"NoValue", "Setting", "Value", ""},
        {"Connection", "Setting", "Timeout", "30"},
        {"Connection", " Setting ", "Missing", ""},
        {"Archive", "CheckConnections/CheckConnection", "DataSourceName", "archive"},
        {"Extra", "Includes/Include", "Address", "Extra.xml"},
    };
    for (const auto& c : cases) {
        // The name and attribute go into the failure message because several rows share a name and
        // would otherwise be indistinguishable.
        EXPECT_EQ(metaData().GetSetting(QString::fromLatin1(c.name), QString::fromLatin1(c.section),
                                        QString::fromLatin1(c.attribute)),
                  QString::fromLatin1(c.expected))
            << c.name << " " << c.attribute;
    }
}

// With a document passed in, only that document is searched. Shared is found there, while Twice,
// which the default store defines, is absent from it and raises.
TEST_F(MetaDataSettingsTest, GetSettingReadsAnotherDocumentWhenGivenOne)
{
    pugi::xml_document other;
    ASSERT_TRUE(other.load_string("<MetaStorage><Settings><Setting Name='Shared' "
                                  "Value='elsewhere'/></Settings></MetaStorage>"));
    EXPECT_EQ(metaData().GetSetting(QStringLiteral("Shared"), QStringLiteral("Setting"),
                                    QStringLiteral("Value"), other),
              QStringLiteral("elsewhere"));
    EXPECT_THROW(metaData().GetSetting(QStringLiteral("Twice"), QStringLiteral("Setting"),
                                       QStringLiteral("Value"), other),
                 Error);
}

// A missing setting is reported with its name in angle brackets. The outer Error carries the
// qualified MetaData::GetSetting as its source, while the innermost recorded source is the bare
// GetSetting.
TEST_F(MetaDataSettingsTest, MissingSettingRaisesNotFound)
{
    // Clearing first keeps errors left by earlier calls out of what innermostSource inspects.
    Common::ClearErrorCollection();
    const Error e = errorOf([&] { metaData().GetSetting(QStringLiteral("Nope")); });
    EXPECT_EQ(e.description(), QStringLiteral("Setting not found: <Nope>"));
    EXPECT_EQ(e.source(), QStringLiteral("MetaData::GetSetting"));
    EXPECT_EQ(innermostSource(), QStringLiteral("GetSetting"));
}

// Names are returned in document order.
TEST_F(MetaDataSettingsTest, SettingsNameArray)
{
    EXPECT_EQ(metaData().GetSettingsNameArray(QStringLiteral("CheckConnections/CheckConnection")),
              (QStringList{"Main", "Archive"}));
    // With true as second argument, the absent EmptySection still yields System and Localization
    // instead of an error. Without it, the full XPath of the missing node is reported.
    EXPECT_EQ(metaData().GetSettingsNameArray(QStringLiteral("EmptySection/Item"), true),
              (QStringList{"System", "Localization"}));
    const Error e =
        errorOf([&] { metaData().GetSettingsNameArray(QStringLiteral("EmptySection/Item")); });
    EXPECT_EQ(e.description(),
              QStringLiteral("XML node not found: </MetaStorage/Settings/EmptySection/Item>"));
}

TEST_F(MetaDataSettingsTest, StringsAndTheirNotFoundText)
{
    // The localisation redefines Farewell, so its value is the one returned.
    EXPECT_EQ(metaData().GetString(QStringLiteral("Farewell")), QStringLiteral("Au revoir"));
    Common::ClearErrorCollection();
    const Error e = errorOf([&] { metaData().GetString(QStringLiteral("Nope")); });
    // The missing-string text wraps the name in angle brackets, unlike the setting text, which
    // puts the brackets after a colon.
    EXPECT_EQ(e.description(), QStringLiteral("String <Nope> not found"));
    EXPECT_EQ(innermostSource(), QStringLiteral("GetString"));
}

TEST_F(MetaDataSettingsTest, StringWithoutNameFailsWithoutRecursing)
{
    // The error text of a String without a Name is itself a string whose lookup meets the
    // same String first: that inner lookup must fail once, not again and again.
    replaceIn(applicationFile(QStringLiteral("Localization.xml")),
              QStringLiteral("<String Name=\"LocalOnly\" Value=\"local\"/>"), QString());
    // A named String goes before the nameless one, so that Before stays reachable while the
    // nameless String lies in the lookup path of any later name.
    replaceIn(applicationFile(QStringLiteral("Information.xml")),
              QStringLiteral("<String Name=\"Farewell\" Value=\"Bye\"/>"),
              QStringLiteral("<String Name=\"Farewell\" Value=\"Bye\"/><String Name=\"Before\" "
                             "Value=\"found\"/><String Value=\"anonymous\"/>"));
    // Reloads so that both file edits take effect.
    metaData().Initialize();
    const Error e = errorOf([&] { metaData().GetString(QStringLiteral("Nope")); });
    // Only a fragment is checked: the description must carry the same Name, Value: text that
    // attribute-not-found errors show in the load failure cases.
    EXPECT_TRUE(e.description().contains(QStringLiteral("Name, Value: ")))
        << e.description().toStdString();
    Common::ClearErrorCollection();
    // A String before the nameless one is found as ever.
    EXPECT_EQ(metaData().GetString(QStringLiteral("Before")), QStringLiteral("found"));
}

// The Default menu comes back as a collection of TMenuItem records keyed by name, in document
// order. Each record has its own Parameters and nested Items collections.
TEST_F(MetaDataSettingsTest, MenuItemsWithParametersAndSubItems)
{
    const auto items = metaData().GetMenuItems(QStringLiteral("Default"));
    const TMenuItem file = items->record<TMenuItem>(QStringLiteral("File"));
    EXPECT_EQ(file.Name, QStringLiteral("File"));
    EXPECT_EQ(file.Caption, QStringLiteral("File")); // a blank caption takes the name
    EXPECT_EQ(file.Parameters->Count(), 0);
    // ASSERT, because the lines below index into these two children by key.
    ASSERT_EQ(file.Items->Keys(), (QStringList{"Orders", "Customers"}));

    const TMenuItem orders = file.Items->record<TMenuItem>(QStringLiteral("Orders"));
    EXPECT_EQ(orders.Caption, QStringLiteral("Orders..."));
    EXPECT_EQ(orders.IconName, QStringLiteral("orders"));
    EXPECT_EQ(orders.Operation, QStringLiteral("OpenList"));
    // Parameters are keyed by their name, and the value is read back as a string.
    EXPECT_EQ(orders.Parameters->Keys(), (QStringList{"ClassName"}));
    EXPECT_EQ(orders.Parameters->Item(QStringLiteral("ClassName")).toString(),
              QStringLiteral("Order"));
    EXPECT_EQ(orders.Items->Count(), 0);

    const TMenuItem customers = file.Items->record<TMenuItem>(QStringLiteral("Customers"));
    // Nesting continues past the second level: Customers holds Deep.
    EXPECT_EQ(customers.Items->Keys(), (QStringList{"Deep"}));
}

// Each failing menu raises with MetaData::GetMenuItems as source. The cases are a repeated item
// name, which the message names, an item without a Name attribute, and an unknown menu, whose
// XPath selector appears in the message.
TEST_F(MetaDataSettingsTest, MenuFailures)
{
    const struct
    {
        const char* menu;
        const char* description;
    } cases[] = {
        {"Duplicated", "Menu name already used: SAME"},
        {"Unnamed", "Attribute not found. <Menus><Menu>... Attribute: Name"},
        {"Nope", "XML node not found: </MetaStorage/Menus/Menu[@Name='Nope']>"},
    };
    for (const auto& c : cases) {
        const Error e = errorOf([&] { metaData().GetMenuItems(QString::fromLatin1(c.menu)); });
        EXPECT_EQ(e.description(), QString::fromLatin1(c.description));
        EXPECT_EQ(e.source(), QStringLiteral("MetaData::GetMenuItems"));
    }
}

// Seeds the stub data service's enumeration rows after the base setup. Each row is the enumeration
// name, the value and the id.
class MetaDataEnumTest : public MetaDataFixture
{
protected:
    void SetUp() override
    {
        MetaDataFixture::SetUp();
        // The rows of one enumeration are consecutive. The empty-name row does not show up under
        // either enumeration below, and the null Colour value reads back as an empty string.
        dataService().enumRows = {
            {QStringLiteral("OrderState"), QStringLiteral("New"), 5},
            {QStringLiteral("OrderState"), QStringLiteral("Done"), 7},
            {QStringLiteral(""), QStringLiteral("dropped"), 1},
            {QStringLiteral("Colour"), QStringLiteral("Red"), QStringLiteral("R")},
            {QStringLiteral("Colour"), Variant::null(), QStringLiteral("N")},
        };
    }
};

// LoadEnums must leave the record set it got from the data service closed. Values and ids come
// back in row order, with ids as strings.
TEST_F(MetaDataEnumTest, LoadsConsecutiveGroups)
{
    metaData().LoadEnums();
    EXPECT_TRUE(dataService().lastEnums->isClosed());
    EXPECT_EQ(metaData().GetEnumValues(QStringLiteral("OrderState")), (QStringList{"New", "Done"}));
    EXPECT_EQ(metaData().GetEnumIDValues(QStringLiteral("OrderState")), (QStringList{"5", "7"}));
    EXPECT_EQ(metaData().GetEnumValues(QStringLiteral("Colour")), (QStringList{"Red", ""}));
    // A second object sees the same enumerations.
    EXPECT_EQ(MetaData().GetEnumIDValues(QStringLiteral("Colour")), (QStringList{"R", "N"}));
}

// GetEnumIDIndex gives the 1-based position of an id within OrderState and matches across integer
// widths and numeric strings. For example, 7 is in the second row, so it gives 2, and 5 is in the
// first, so it gives 1. An unknown id or a null id gives null.
TEST_F(MetaDataEnumTest, EnumIdIndex)
{
    metaData().LoadEnums();
    const struct
    {
        Variant id;
        Variant expected;
    } cases[] = {
        {Variant(std::int32_t(7)), Variant(std::int32_t(2))},
        {Variant(std::int16_t(5)), Variant(std::int32_t(1))},
        {Variant(QStringLiteral("7")), Variant(std::int32_t(2))},
        {Variant(std::int32_t(9)), Variant::null()},
        {Variant::null(), Variant::null()},
    };
    for (const auto& c : cases) {
        const Variant index = metaData().GetEnumIDIndex(QStringLiteral("OrderState"), c.id);
        // Null-ness is compared first, since toLong of a null index would say nothing about the
        // match.
        EXPECT_EQ(index.isNull(), c.expected.isNull());
        if (!c.expected.isNull()) {
            EXPECT_EQ(index.toLong(), c.expected.toLong());
        }
    }
    // A null id yields null even for an unknown enumeration, while a real id against that
    // enumeration throws.
    EXPECT_TRUE(metaData().GetEnumIDIndex(QStringLiteral("Nope"), Variant::null()).isNull());
    EXPECT_THROW(metaData().GetEnumIDIndex(QStringLiteral("Nope"), Variant(1)), Error);
}

TEST_F(MetaDataEnumTest, Failures)
{
    // Clears the collection before each call so that each step's description and innermost source
    // come from that call alone.
    const auto describe = [&](const std::function<void()>& call) {
        Common::ClearErrorCollection();
        return errorOf(call).description();
    };
    EXPECT_EQ(describe([&] { metaData().GetEnumValues(QStringLiteral("OrderState")); }),
              QStringLiteral("Enumeration not found: OrderState")); // not loaded yet
    metaData().LoadEnums();
    // A name of spaces is rejected as empty.
    EXPECT_EQ(describe([&] { metaData().GetEnumValues(QStringLiteral(" ")); }),
              QStringLiteral("Enumeration name is empty."));
    EXPECT_EQ(innermostSource(), QStringLiteral("GetEnumValues"));
    EXPECT_EQ(describe([&] { metaData().GetEnumIDValues(QStringLiteral("Nope")); }),
              QStringLiteral("Enumeration not found: Nope"));

    // The same name in two separate runs.
    dataService().enumRows.append({QStringLiteral("OrderState"), QStringLiteral("Late"), 9});
    // A second OrderState run after Colour makes the name appear in two separate runs, and
    // LoadEnums rejects it as a duplicate key.
    EXPECT_EQ(describe([&] { metaData().LoadEnums(); }),
              QStringLiteral("Item with key <OrderState> already exist."));
    // After the failed load, Colour, which the first load provided, is no longer available.
    EXPECT_THROW(metaData().GetEnumValues(QStringLiteral("Colour")), Error);

    // With the DataService reference removed, LoadEnums fails with its qualified source as the
    // innermost one.
    Common::setServiceReference(QStringLiteral("DataService"), nullptr);
    EXPECT_EQ(describe([&] { metaData().LoadEnums(); }),
              QStringLiteral("Data service is not created."));
    EXPECT_EQ(innermostSource(), QStringLiteral("MetaData::LoadEnums"));
}

// --- Class views as XML and their in-memory edits ------------------------------------------

TEST_F(MetaDataSettingsTest, ClassViewAndAttributeAsXml)
{
    // The view XML must parse, and its root must carry the ClassViewName.
    const QString view = metaData().GetClassViewXML(QStringLiteral("OrderList"));
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(view.toUtf8().constData()));
    EXPECT_STREQ(parsed.document_element().attribute("ClassViewName").value(), "OrderList");

    // Attribute XML comes back as stored, with the padded name and empty caption kept. An unknown
    // attribute of a known class gives an empty string, while an unknown class raises.
    EXPECT_EQ(metaData()
                  .GetAttributeAsXML(QStringLiteral("Rules"), QStringLiteral("Padded"))
                  .toStdString(),
              "<Attribute Name=\" Padded \" Type=\"File\" FieldCaption=\"\"/>");
    EXPECT_EQ(metaData().GetAttributeAsXML(QStringLiteral("Order"), QStringLiteral("Nope")),
              QString());
    EXPECT_EQ(errorOf([&] {
                  metaData().GetAttributeAsXML(QStringLiteral("Nope"), QStringLiteral("x"));
              }).description(),
              QStringLiteral("Class not found: <Nope>"));
    EXPECT_EQ(errorOf([&] { metaData().GetClassViewXML(QStringLiteral("Nope")); }).description(),
              QStringLiteral("Class view not found: <Nope>"));
    // Defaults has no Filter, which LoadToClassViewNodes builds in the next test.
    EXPECT_TRUE(metaData().IsFilterExist(QStringLiteral("OrderList")));
    EXPECT_FALSE(metaData().IsFilterExist(QStringLiteral("Defaults")));
}

// LoadToClassViewNodes appends an Attribute fragment to the view's Filter and a Condition fragment
// to its Query's conditions. It creates the Filter, the Query and the condition list when they are
// missing.
TEST_F(MetaDataSettingsTest, LoadToClassViewNodesBuildsWhatIsMissing)
{
    const QString attribute = QStringLiteral("<Attribute Name=\"%1\" Type=\"String\"/>\r\n");
    const QString condition =
        QStringLiteral("<Condition AttributeName=\"%1\" Value=\"%1 = @%1\"/>\r\n");
    const QString view = QStringLiteral("Defaults");
    // First call: neither Query nor Filter; then Query and Filter exist with their lists.
    for (const char* name : {"A", "B"}) {
        const QString n = QString::fromLatin1(name);
        // The first call has to build the nodes, and the second call must reuse them, keeping A
        // before B.
        metaData().LoadToClassViewNodes(view, attribute.arg(n), condition.arg(n));
    }
    const TClassView v = metaData().GetClassViewProperties(view);
    ASSERT_TRUE(v.Query.WhereConditions);
    EXPECT_EQ(v.Query.WhereConditions->Keys(), (QStringList{"A", "B"}));
    EXPECT_EQ(v.Query.WhereConditions->record<TWhereCondition>(QStringLiteral("B")).Value,
              QStringLiteral("B = @B"));
    EXPECT_EQ(metaData().GetFilterAttributeCollection(view)->Keys(), (QStringList{"A", "B"}));

    // A Query without Conditions and a Filter without Attributes get them.
    const QString noLists = QStringLiteral("NoCaption");
    // Gives NoCaption a Query that has only a select part, so it has no condition list and no
    // Filter yet.
    metaData().SetClassViewQueryParts([&] {
        TClassView record;
        record.Name = noLists;
        record.Query.SelectPart = QStringLiteral("SELECT 1");
        return record;
    }());
    // Empty fragments still create the Filter.
    metaData().LoadToClassViewNodes(noLists, QString(), QString());
    EXPECT_TRUE(metaData().IsFilterExist(noLists));
    metaData().LoadToClassViewNodes(noLists, attribute.arg(u"C"), condition.arg(u"C"));
    EXPECT_EQ(metaData().GetFilterAttributeCollection(noLists)->Keys(), (QStringList{"C"}));
    EXPECT_EQ(metaData().GetClassViewProperties(noLists).Query.WhereConditions->Keys(),
              (QStringList{"C"}));

    // A malformed Attribute fragment and an unknown view both throw.
    EXPECT_THROW(metaData().LoadToClassViewNodes(view, QStringLiteral("<Attribute"), QString()),
                 Error);
    EXPECT_THROW(metaData().LoadToClassViewNodes(QStringLiteral("Nope"), attribute, QString()),
                 Error);
}

// SetClassViewFilterAttributeAttrValue sets one XML attribute on a filter attribute of the view,
// and the record read back reflects it.
TEST_F(MetaDataSettingsTest, FilterAttributeValuesAreSetReplacedAndRemoved)
{
    const QString view = QStringLiteral("OrderList");
    const auto code = [&] {
        return metaData().GetFilterAttributeCollection(view)->record<TClassAttribute>(
            QStringLiteral("Code"));
    };
    EXPECT_FALSE(code().Visible);
    // Without a value, the flag becomes true.
    metaData().SetClassViewFilterAttributeAttrValue(view, QStringLiteral("Code"),
                                                    QStringLiteral("Visible"));
    EXPECT_TRUE(code().Visible);
    // The True and False strings switch the flag on and off.
    metaData().SetClassViewFilterAttributeAttrValue(
        view, QStringLiteral("Code"), QStringLiteral("Nullable"), QStringLiteral("True"));
    EXPECT_TRUE(code().Nullable);
    metaData().SetClassViewFilterAttributeAttrValue(
        view, QStringLiteral("Code"), QStringLiteral("Nullable"), QStringLiteral("False"));
    EXPECT_FALSE(code().Nullable);
    // Nothing happens for a filter attribute that does not exist.
    const QString before = metaData().GetClassViewXML(view);
    metaData().SetClassViewFilterAttributeAttrValue(view, QStringLiteral("Nope"),
                                                    QStringLiteral("Visible"), QStringLiteral("x"));
    EXPECT_EQ(metaData().GetClassViewXML(view), before);

    EXPECT_EQ(errorOf([&] {
                  metaData().SetClassViewFilterAttributeAttrValue(
                      QStringLiteral("Nope"), QStringLiteral("Code"), QStringLiteral("Visible"));
              }).description(),
              QStringLiteral("Class not found: <Nope>"));
    // An attribute name containing a space is rejected.
    EXPECT_THROW(metaData().SetClassViewFilterAttributeAttrValue(view, QStringLiteral("Code"),
                                                                 QStringLiteral("a b"), 1),
                 Error);
}

// Writing the query parts stores text with quotes, angle brackets and ampersands intact and turns
// a blank WherePart into an empty one. It leaves the grouping, having, ordering and condition list
// of the view as they were.
TEST_F(MetaDataSettingsTest, QueryPartsAreEscapedAndConditionsGroupingAndOrderStay)
{
    TClassView record = metaData().GetClassViewProperties(QStringLiteral("OrderList"));
    record.Query.SelectPart = QStringLiteral("SELECT \"A\" + '<&>' AS [x]");
    record.Query.FromPart = QStringLiteral(" FROM Orders HeadTable");
    record.Query.WherePart = QStringLiteral("  ");
    metaData().SetClassViewQueryParts(record);

    const TClassView stored = metaData().GetClassViewProperties(QStringLiteral("OrderList"));
    EXPECT_EQ(stored.Query.SelectPart, record.Query.SelectPart);
    EXPECT_EQ(stored.Query.FromPart, record.Query.FromPart);
    EXPECT_TRUE(stored.Query.WherePart.isEmpty());
    // Grouping and sort order are the view's own and survive the rebuild.
    EXPECT_EQ(stored.Query.GroupPart, QStringLiteral("G"));
    EXPECT_EQ(stored.Query.HavingPart, QStringLiteral("H"));
    EXPECT_EQ(stored.Query.OrderPart, QStringLiteral("ORDER BY Code"));
    EXPECT_EQ(stored.Query.WhereConditions->Keys(), (QStringList{"Code", "State"}));

    // The store stays well-formed, and the second Query is still the one that is ignored.
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(
        metaData().GetClassViewXML(QStringLiteral("OrderList")).toUtf8().constData()));
    // The view has two Query children, and only the first is rewritten, so the count stays at two
    // and the escaped text round-trips through a parse.
    EXPECT_EQ(std::distance(parsed.document_element().children("Query").begin(),
                            parsed.document_element().children("Query").end()),
              2);
    EXPECT_STREQ(parsed.document_element().child("Query").attribute("SelectPart").value(),
                 "SELECT \"A\" + '<&>' AS [x]");

    // An unknown view name raises the class-not-found text.
    record.Name = QStringLiteral("Nope");
    EXPECT_EQ(errorOf([&] { metaData().SetClassViewQueryParts(record); }).description(),
              QStringLiteral("Class not found: <Nope>"));
}

// For a view with no Query, setting the parts creates one with an empty condition list rather than
// none.
TEST_F(MetaDataSettingsTest, QueryPartsCreateTheQueryOfAViewWithoutOne)
{
    TClassView record;
    record.Name = QStringLiteral("Defaults");
    record.Query.SelectPart = QStringLiteral("SELECT 1");
    metaData().SetClassViewQueryParts(record);
    const TClassView stored = metaData().GetClassViewProperties(QStringLiteral("Defaults"));
    EXPECT_EQ(stored.Query.SelectPart, QStringLiteral("SELECT 1"));
    ASSERT_TRUE(stored.Query.WhereConditions);
    EXPECT_EQ(stored.Query.WhereConditions->Count(), 0);
}

} // namespace
} // namespace kv::testing
