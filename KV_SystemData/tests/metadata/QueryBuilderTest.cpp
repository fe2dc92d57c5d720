/*
 * Tests how Common::BuildQueryByClassView assembles SQL from a class view, report or report total,
 * and how Common::BuildFilterAutomatically derives a view's filter, both working against the
 * fixture's metadata store. SetUp loads enumeration values into the store. The helpers build views
 * held only in memory, cut the WHERE text out of PreparedSQL, read filter attributes back from the
 * stored XML and install a permission provider that records its calls. Some tests build a filter
 * and then reload the view, because the build writes into the store and the local copy is then
 * stale. Errors are read back through the fixture's errorOf and errorSources, whose list ends with
 * the outermost function.
 */
#include "QueryBuilderFixture.h"
#include "QueryBuilderSqlCases.h"

#include <CollectionW.h>
#include <Common.h>
#include <MetaDataRecords.h>
#include <PermissionRestriction.h>

#include <QStringList>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <optional>
#include <vector>

namespace kv::testing {
namespace {

// Expected SelectPart of the automatic SalesOrderList view: enumeration columns read Value from
// their EnumValues alias, references read a column of the joined Customer row, and the text ends
// with CRLF.
const QString OrderColumns = QStringLiteral(
    "SELECT [HeadTable].[ID], [HeadTable].[Code] As [Number], [State].[Value] As [State], "
    "[Paid].[Value] As [Paid], [Customer].[Name] As [Customer], [DeliveryCity].[City] As "
    "[Delivery city], [HeadTable].[Carrier] As [Carrier], [HeadTable].[Amount] As [Amount], "
    "[HeadTable].[OrderDate] As [Order date]\r\n");
// Expected FromPart of the same view: it starts with a space, each EnumValues join is also matched
// on its EnumName, and the last join has no trailing line break.
const QString OrderFrom = QStringLiteral(
    " FROM SalesOrders HeadTable \r\n"
    "Left Outer Join [EnumValues] [State] On [State].ID = [HeadTable].[State] And "
    "[State].[EnumName] = 'OrderState' \r\n"
    "Left Outer Join [EnumValues] [Paid] On [Paid].[ID] = [HeadTable].[Paid] And "
    "[Paid].[EnumName] = 'Boolean' \r\n"
    "Left Outer Join [Customer] [Customer] On [Customer].[ID] = [HeadTable].[Customer] \r\n"
    "Left Outer Join [Customer] [DeliveryCity] On [DeliveryCity].[ID] = "
    "[HeadTable].[DeliveryCity]");

// Turns the UTF-8 C strings of the case tables into QString, so an empty literal yields an empty
// string.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Fixture in which every test starts with OrderState values 1 to 3 and the two Boolean values
// already in the store.
class QueryBuilderTest : public QueryBuilderFixture
{
protected:
    void SetUp() override
    {
        QueryBuilderFixture::SetUp();
        // Three is only the default; EnumerationSetShowsAtMostFiveValues calls Initialize and
        // reloads with other counts.
        loadOrderStates(3);
    }

    /// OrderState with count values (IDs 1...) and the two Boolean values.
    void loadOrderStates(int count)
    {
        // Each row is enumeration name, display text and ID as a string; for count 3 this gives
        // five rows, "State 1".."State 3" followed by No=0 and Yes=1.
        QList<QList<Variant>> rows;
        for (int id = 1; id <= count; ++id)
            rows.append({QStringLiteral("OrderState"), QStringLiteral("State %1").arg(id),
                         QString::number(id)});
        rows.append({QStringLiteral("Boolean"), QStringLiteral("No"), QStringLiteral("0")});
        rows.append({QStringLiteral("Boolean"), QStringLiteral("Yes"), QStringLiteral("1")});
        loadEnums(rows);
    }

    /// A plain view held only in memory: "SELECT a" "FROM t" with conditions on A and B
    /// and one that always applies.
    static TClassView adHocView(const QString& wherePart = QString())
    {
        // Only the Query parts and Name are filled, so it is a plain view with no stored
        // counterpart; Name "AdHoc" is what the permission provider receives.
        TClassView view;
        view.Name = QStringLiteral("AdHoc");
        view.Query.SelectPart = QStringLiteral("SELECT a");
        view.Query.FromPart = QStringLiteral("FROM t");
        view.Query.WherePart = wherePart;
        view.Query.OrderPart = QStringLiteral("ORDER BY a");
        // A fresh collection for each view, so a test may reset or change it without touching
        // other views.
        view.Query.WhereConditions = std::make_shared<CollectionW>();
        // Added in this order, so collected conditions come out as a, b, c whatever order the
        // parameters use; the empty key marks "c = 1" as the condition that needs no parameter.
        const std::pair<QString, QString> conditions[] = {
            {QStringLiteral("A"), "a = @A"}, {QStringLiteral("B"), "b = @B"}, {QString(), "c = 1"}};
        for (const auto& [name, value] : conditions)
            view.Query.WhereConditions->Add(Variant::fromRecord(TWhereCondition{name, value}),
                                            name);
        return view;
    }

    /// The WHERE text PreparedSQL of an ad-hoc view carries between FROM and its end.
    static QString whereOf(const TClassView& view)
    {
        // PreparedSQL of an ad-hoc view is "SELECT a FROM t " + WHERE text + two spaces; for
        // example "SELECT a FROM t Where c = 1  " gives mid(16, 11) = "Where c = 1", and "SELECT a
        // FROM t   " gives an empty string.
        const QString prefix = QStringLiteral("SELECT a FROM t ");
        const QString suffix = QStringLiteral("  ");
        const QString& prepared = view.Query.PreparedSQL;
        // EXPECT rather than ASSERT because the helper returns a value; the message prints the
        // whole statement so a wrong shape can be seen.
        EXPECT_TRUE(prepared.startsWith(prefix) && prepared.endsWith(suffix))
            << prepared.toStdString();
        return prepared.mid(prefix.size(), prepared.size() - prefix.size() - suffix.size());
    }

    /// The filter attribute element of a view, from the store's XML.
    QString filterAttributeValue(const QString& viewName, const QString& attributeName,
                                 const char* attribute)
    {
        // Parses the store's XML for the view, walks ClassView/Filter/Attributes and returns the
        // requested attribute of the child whose Name matches; if none matches, the test fails and
        // an empty string is returned.
        pugi::xml_document document;
        const QByteArray xml = metaData->GetClassViewXML(viewName).toUtf8();
        EXPECT_TRUE(document.load_buffer(xml.constData(), std::size_t(xml.size())));
        for (const pugi::xml_node& node :
             document.child("ClassView").child("Filter").child("Attributes").children()) {
            if (text(node.attribute("Name").value()) == attributeName)
                return text(node.attribute(attribute).value());
        }
        ADD_FAILURE() << "no filter attribute " << attributeName.toStdString();
        return {};
    }

    // Arguments of one provider call, kept so tests can check how often and with what the
    // restriction was asked for.
    struct ProviderCall
    {
        QString name;
        TPermissionTargetType targetType;
        int accessType;
    };

    /// Installs a provider that answers every question with answer and records it.
    void restrictWith(std::optional<QString> answer)
    {
        // The lambda copies answer and writes into this fixture's providerCalls; std::nullopt
        // stands for no answer at all, while an empty or blank string is still an answer.
        PermissionRestriction::setProvider(
            [this, answer](const QString& name, TPermissionTargetType type, int access) {
                providerCalls.push_back({name, type, access});
                return answer;
            });
    }

    // Not cleared by restrictWith, so a test that loops must clear it itself before counting
    // calls.
    std::vector<ProviderCall> providerCalls;
};

// --- Golden statements -----------------------------------------------------------------

TEST_F(QueryBuilderTest, SqlCasesBuildTheirExpectedStatements)
{
    // Each golden case calls Initialize first, so a view rewritten by an earlier case's build
    // cannot leak into the next one.
    for (const QueryBuilderSqlCase& sqlCase : QueryBuilderSqlCases) {
        SCOPED_TRACE(sqlCase.title);
        ASSERT_NO_THROW(metaData->Initialize());
        const QString viewName = text(sqlCase.classViewName);
        const QString basedClass = text(sqlCase.basedClass);
        TClassView view = classView(viewName, basedClass);
        // BuildFilterAutomatically writes conditions into the store, so the view is read again to
        // build with them.
        if (sqlCase.buildFilter) {
            Common::BuildFilterAutomatically(view);
            view = classView(viewName, basedClass);
        }
        // A null filterConditions entry maps to Variant::missing(), which leaves the statement
        // unwrapped.
        const Variant filter =
            sqlCase.filterConditions ? Variant(text(sqlCase.filterConditions)) : Variant::missing();
        const QString sql = Common::BuildQueryByClassView(
            view, queryBuilderParameters(text(sqlCase.parameters)), filter, sqlCase.maxRowCount);
        EXPECT_EQ(sql, text(sqlCase.expectedSql));
    }
}

// An automatic view gets its SELECT, FROM and WHERE parts generated, written both into the passed
// record and into the store; with no conditions WherePart is the bare " Where " and PreparedSQL
// ends in three spaces.
TEST_F(QueryBuilderTest, FullAutomaticViewWritesItsPartsIntoRecordAndStore)
{
    TClassView view = classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    const QString sql = Common::BuildQueryByClassView(view);

    EXPECT_EQ(view.Query.SelectPart, OrderColumns);
    EXPECT_EQ(view.Query.FromPart, OrderFrom);
    EXPECT_EQ(view.Query.WherePart, QStringLiteral(" Where "));
    EXPECT_EQ(view.Query.PreparedSQL, OrderColumns + u' ' + OrderFrom + QStringLiteral("   "));
    // The returned statement is PreparedSQL plus the ORDER BY; PreparedSQL itself never carries
    // the order.
    EXPECT_EQ(sql, view.Query.PreparedSQL + QStringLiteral(" ORDER BY [HeadTable].[Code]"));

    const TClassView stored = metaData->GetClassViewProperties(QStringLiteral("SalesOrderList"));
    EXPECT_EQ(stored.Query.SelectPart, OrderColumns);
    EXPECT_EQ(stored.Query.FromPart, OrderFrom);
    EXPECT_EQ(stored.Query.WherePart, QStringLiteral(" Where "));
}

// Hand edits to the generated parts are discarded: the second build regenerates them and returns
// the same statement.
TEST_F(QueryBuilderTest, AutomaticPartsAreRegeneratedOnEveryCall)
{
    TClassView view = classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    const QString first = Common::BuildQueryByClassView(view);
    view.Query.SelectPart = QStringLiteral("SELECT stale");
    view.Query.FromPart.clear();
    EXPECT_EQ(Common::BuildQueryByClassView(view), first);
}

// The head reference is given as a positional VariantArray value, so WherePart binds it with "?"
// instead of a named parameter, and the SalesOrder column is left out of the SELECT list.
TEST_F(QueryBuilderTest, DetailViewBindsItsHeadReferencePositionally)
{
    TClassView view =
        classView(QStringLiteral("SalesOrderLineList"), QStringLiteral("SalesOrderLine"));
    Common::BuildQueryByClassView(view, VariantArray{{Variant(std::int32_t(7))}});
    EXPECT_EQ(view.Query.SelectPart,
              QStringLiteral("SELECT [HeadTable].[ID], [HeadTable].[Product] As [Product], "
                             "[HeadTable].[Quantity] As [Quantity]\r\n"));
    EXPECT_EQ(view.Query.WherePart, QStringLiteral(" Where [HeadTable].[SalesOrder] = ?"));
}

// For a view that is not automatic, the three parts stay exactly as loaded.
TEST_F(QueryBuilderTest, NormalViewKeepsItsOwnParts)
{
    TClassView view = classView(QStringLiteral("CustomerLookup"), QStringLiteral("Customer"));
    const TQuery before = view.Query;
    Common::BuildQueryByClassView(view);
    EXPECT_EQ(view.Query.SelectPart, before.SelectPart);
    EXPECT_EQ(view.Query.FromPart, before.FromPart);
    EXPECT_EQ(view.Query.WherePart, before.WherePart);
}

// Each case sets the four stamp settings and checks the tail they add: a non-blank SELECT setting
// adds "," plus its text before the CRLF, and each non-blank FROM setting adds a space plus its
// text, time stamp before user stamp.
TEST_F(QueryBuilderTest, StampSettingsExtendColumnsAndJoins)
{
    struct Case
    {
        const char* timeSelect;
        const char* timeFrom;
        const char* userSelect;
        const char* userFrom;
        const char* columnsTail;
        const char* joinsTail;
    };
    // First case: the whitespace-only user FROM adds nothing; third case: a SELECT setting of one
    // space adds nothing.
    const Case cases[] = {
        {"[HeadTable].[Updatetime] As [T]", "", "", "  ", ",[HeadTable].[Updatetime] As [T]", ""},
        {"", "Left Outer Join [X] On 1 = 1", "[U].[Login] As [By]", "Left Outer Join [U] On 2 = 2",
         ",[U].[Login] As [By]", " Left Outer Join [X] On 1 = 1 Left Outer Join [U] On 2 = 2"},
        {" ", "", "", "", "", ""},
    };
    const QString columns = QStringLiteral(
        "SELECT [HeadTable].[InvoiceID], [HeadTable].[Total] As [Total], [HeadTable].[Issued] As "
        "[Issued], [HeadTable].[DueTime] As [Due time], [Approved].[Value] As [Approved]");
    const QString from = QStringLiteral(
        " FROM Invoices HeadTable \r\nLeft Outer Join [EnumValues] [Approved] On "
        "[Approved].[ID] = [HeadTable].[Approved] And [Approved].[EnumName] = 'Boolean'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columnsTail);
        // The settings stay set across cases, so every case has to write all four.
        Common::setSystemSetting(QStringLiteral("TimeStampSELECTPart"), text(c.timeSelect));
        Common::setSystemSetting(QStringLiteral("TimeStampFROMPart"), text(c.timeFrom));
        Common::setSystemSetting(QStringLiteral("UserStampSELECTPart"), text(c.userSelect));
        Common::setSystemSetting(QStringLiteral("UserStampFROMPart"), text(c.userFrom));
        TClassView view = classView(QStringLiteral("InvoiceList"), QStringLiteral("Invoice"));
        Common::BuildQueryByClassView(view);
        EXPECT_EQ(view.Query.SelectPart, columns + text(c.columnsTail) + QStringLiteral("\r\n"));
        EXPECT_EQ(view.Query.FromPart, from + text(c.joinsTail));
    }
}

TEST_F(QueryBuilderTest, MissingStampSettingFailsTheStampedClass)
{
    // Renaming the setting in the system file removes UserStampFROMPart, so building the stamped
    // Invoice view must fail.
    replaceInSystemFile(QStringLiteral("<Setting Name=\"UserStampFROMPart\""),
                        QStringLiteral("<Setting Name=\"SomethingElse\""));
    TClassView view = classView(QStringLiteral("InvoiceList"), QStringLiteral("Invoice"));
    errorOf([&] { Common::BuildQueryByClassView(view); });
    const QStringList sources = errorSources();
    // At least two sources are needed: the inner prv_PreBuildQueryAutomatically and the outer
    // BuildQueryByClassView, which is listed last.
    ASSERT_GE(sources.size(), 2);
    EXPECT_TRUE(sources.contains(QStringLiteral("Common::prv_PreBuildQueryAutomatically")));
    EXPECT_EQ(sources.back(), QStringLiteral("Common::BuildQueryByClassView"));

    // A class without stamps does not need the settings.
    TClassView orders = classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    EXPECT_NO_THROW(Common::BuildQueryByClassView(orders));
}

// --- WHERE part, parameters and permissions --------------------------------------------

TEST_F(QueryBuilderTest, ParametersChooseTheConditions)
{
    // Parameter strings go through the fixture's queryBuilderParameters; "" and "#1" give no WHERE
    // at all, not even the unconditional condition, while "{}" gives only it.
    struct Case
    {
        const char* parameters;
        const char* where;
    };
    // A NULL value drops its condition ("A=NULL;B=2" keeps only b), and a name with no condition
    // ("Z=1") still brings in the unconditional one.
    const Case cases[] = {
        {"", ""},
        {"#1", ""},
        {"{}", "Where c = 1"},
        {"A=1", "Where a = @A And c = 1"},
        {"B=x;A=1", "Where a = @A And b = @B And c = 1"},
        {"A=NULL;B=2", "Where b = @B And c = 1"},
        {"Z=1", "Where c = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        TClassView view = adHocView();
        Common::BuildQueryByClassView(view, queryBuilderParameters(text(c.parameters)));
        EXPECT_EQ(whereOf(view), text(c.where));
    }
}

// Variant::nothing() counts as an empty parameter set, so only "c = 1" is collected; a QObject is
// not an accepted parameter container and gives TypeMismatch.
TEST_F(QueryBuilderTest, NothingAsParametersKeepsOnlyUnconditionalConditions)
{
    TClassView view = adHocView();
    Common::BuildQueryByClassView(view, Variant::nothing());
    EXPECT_EQ(whereOf(view), QStringLiteral("Where c = 1"));
    EXPECT_EQ(errorOf([&] {
                  Common::BuildQueryByClassView(
                      view, Variant(std::shared_ptr<QObject>(std::make_shared<QObject>())));
              }).number(),
              ErrorNumber::TypeMismatch);
}

// With no condition collection, even a matching parameter contributes nothing, and the empty
// WherePart leaves no Where either.
TEST_F(QueryBuilderTest, ViewWithoutQueryConditionsCollectsNone)
{
    TClassView view = adHocView();
    view.Query.WhereConditions.reset();
    Common::BuildQueryByClassView(view, queryBuilderParameters(QStringLiteral("A=1")));
    EXPECT_EQ(whereOf(view), QString());
}

// The keyword is matched in any case and rewritten as "Where"; a WherePart that is only the
// keyword with nothing collected disappears, and collected conditions follow existing text joined
// by " And ".
TEST_F(QueryBuilderTest, WherePartJoinsTheCollectedConditions)
{
    struct Case
    {
        const char* wherePart;
        const char* parameters;
        const char* where;
    };
    const Case cases[] = {
        {"", "", ""},
        {" Where ", "", ""},
        {" where ", "A=1", "Where a = @A And c = 1"},
        {"Where d = 4", "", "Where d = 4"},
        {"Where d = 4", "A=1", "Where d = 4 And a = @A And c = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wherePart);
        TClassView view = adHocView(text(c.wherePart));
        Common::BuildQueryByClassView(view, queryBuilderParameters(text(c.parameters)));
        EXPECT_EQ(whereOf(view), text(c.where));
    }
}

// The provider is asked once per build with the view name, TPermissionTargetType::ClassView and
// access type 6; a missing, empty or blank answer leaves the WHERE text as collected.
TEST_F(QueryBuilderTest, ViewPermissionRestrictionIsAddedLast)
{
    struct Case
    {
        std::optional<QString> answer;
        const char* wherePart;
        const char* where;
    };
    // A non-blank restriction puts all other conditions in parentheses and adds " And
    // (restriction)", so an "or" inside either part stays grouped, as the last case shows.
    const Case cases[] = {
        {std::nullopt, "", "Where a = @A And c = 1"},
        {QString(), "", "Where a = @A And c = 1"},
        {QStringLiteral("  "), "", "Where a = @A And c = 1"},
        {QStringLiteral("t.r = 9"), "", "Where (a = @A And c = 1) And (t.r = 9)"},
        {QStringLiteral("t.r = 9"), "Where d = 4",
         "Where (d = 4 And a = @A And c = 1) And (t.r = 9)"},
        // An "or" on either side must not let rows past the restriction.
        {QStringLiteral("t.r = 9 or t.r = 8"), " where d = 4 or d = 5",
         "Where (d = 4 or d = 5 And a = @A And c = 1) And (t.r = 9 or t.r = 8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or(QStringLiteral("<no right>")).toStdString());
        providerCalls.clear();
        restrictWith(c.answer);
        TClassView view = adHocView(text(c.wherePart));
        Common::BuildQueryByClassView(view, queryBuilderParameters(QStringLiteral("A=1")));
        EXPECT_EQ(whereOf(view), text(c.where));
        ASSERT_EQ(providerCalls.size(), 1u);
        EXPECT_EQ(providerCalls[0].name, QStringLiteral("AdHoc"));
        EXPECT_EQ(providerCalls[0].targetType, TPermissionTargetType::ClassView);
        EXPECT_EQ(providerCalls[0].accessType, 6);
    }
}

// Every spelling of the keyword still gives one leading "Where" before the parenthesised
// conditions; text that only begins with the letters of the keyword is kept verbatim and gets the
// restriction appended without parentheses.
TEST_F(QueryBuilderTest, RestrictionGivesOneWhereForEveryShapeOfWherePart)
{
    struct Case
    {
        const char* wherePart;
        const char* parameters;
        const char* where;
    };
    // For example "WHERE(d = 4)" with A=1: the keyword is dropped, "(d = 4)" is joined to "a = @A
    // And c = 1", wrapped and followed by " And (t.r = 9)".
    const Case cases[] = {
        {"WHERE(d = 4)", "", "Where ((d = 4)) And (t.r = 9)"},
        {"WHERE(d = 4)", "A=1", "Where ((d = 4) And a = @A And c = 1) And (t.r = 9)"},
        {"WHERE d = 4", "", "Where (d = 4) And (t.r = 9)"},
        {"\r\n  wHeRe\r\n\td = 4", "", "Where (d = 4) And (t.r = 9)"},
        {"where\t(d = 4)", "A=1", "Where ((d = 4) And a = @A And c = 1) And (t.r = 9)"},
        {" WHERE ", "", "Where (t.r = 9)"},
        // Not the keyword: a name that merely starts with it.
        {"whereabouts = 1", "", "whereabouts = 1 And (t.r = 9)"},
        {"whereabouts = 1", "A=1", "whereabouts = 1 And a = @A And c = 1 And (t.r = 9)"},
    };
    // Installed once for all cases, so providerCalls grows but is not checked here.
    restrictWith(QStringLiteral("t.r = 9"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wherePart);
        TClassView view = adHocView(text(c.wherePart));
        Common::BuildQueryByClassView(view, queryBuilderParameters(text(c.parameters)));
        EXPECT_EQ(whereOf(view), text(c.where));
    }
}

// Each reload reads the view the previous build wrote back, so the order must survive that round
// trip.
TEST_F(QueryBuilderTest, AutomaticViewKeepsItsOrderOnEveryLoad)
{
    // Each load reads the view afresh from the store, which the first build rewrote.
    for (int load = 1; load <= 3; ++load) {
        SCOPED_TRACE(load);
        TClassView view = classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
        EXPECT_TRUE(Common::BuildQueryByClassView(view).endsWith(
            QStringLiteral("   ORDER BY [HeadTable].[Code]")));
    }
}

// No provider is installed in this test, so no restriction is added and the empty WherePart yields
// no Where.
TEST_F(QueryBuilderTest, WithoutProviderNothingIsRestricted)
{
    TClassView view = adHocView();
    Common::BuildQueryByClassView(view);
    EXPECT_EQ(whereOf(view), QString());
}

// SystemParameterList skips the provider entirely, even with an answer of "1 = 0", so the provider
// is not called at all.
TEST_F(QueryBuilderTest, SystemParameterListIsNeverRestricted)
{
    restrictWith(QStringLiteral("1 = 0"));
    TClassView view = adHocView();
    view.Name = QStringLiteral("SystemParameterList");
    Common::BuildQueryByClassView(view);
    EXPECT_EQ(whereOf(view), QString());
    EXPECT_TRUE(providerCalls.empty());
}

// Reports and their totals are built with target type Report and access type 6; the report is
// asked for first, then the total, each under its own name.
TEST_F(QueryBuilderTest, ReportsAndTotalsAreRestrictedAsReports)
{
    restrictWith(QStringLiteral("r = 1"));
    TReport report = metaData->GetReportProperties(QStringLiteral("OrderReport"));
    EXPECT_EQ(
        Common::BuildQueryByClassView(report),
        QStringLiteral("SELECT [SalesOrders].[Code] As [Value] FROM [SalesOrders] Where (r = 1)"
                       "   ORDER BY [SalesOrders].[Code]"));
    TReportTotal total = report.Totals->record<TReportTotal>(QStringLiteral("AmountTotal"));
    // The returned statement of the total ends with three spaces and its PreparedSQL with two,
    // because the returned text adds one separator for the empty order part.
    EXPECT_EQ(Common::BuildQueryByClassView(total),
              QStringLiteral("SELECT sum([SalesOrders].[Amount]) As [Value] FROM [SalesOrders] "
                             "Where (r = 1)   "));
    EXPECT_EQ(total.Query.PreparedSQL,
              QStringLiteral("SELECT sum([SalesOrders].[Amount]) As [Value] FROM [SalesOrders] "
                             "Where (r = 1)  "));
    ASSERT_EQ(providerCalls.size(), 2u);
    for (const ProviderCall& call : providerCalls) {
        EXPECT_EQ(call.targetType, TPermissionTargetType::Report);
        EXPECT_EQ(call.accessType, 6);
    }
    EXPECT_EQ(providerCalls[0].name, QStringLiteral("OrderReport"));
    EXPECT_EQ(providerCalls[1].name, QStringLiteral("AmountTotal"));
}

// The provider's own conversion of a null Variant fails with InvalidUseOfNull; the build lets that
// error through and lists itself as the last source.
TEST_F(QueryBuilderTest, FailingProviderFailsTheBuild)
{
    PermissionRestriction::setProvider([](const QString&, TPermissionTargetType, int) {
        return std::optional<QString>(Variant::null().toString());
    });
    TClassView view = adHocView();
    const Error error = errorOf([&] { Common::BuildQueryByClassView(view); });
    EXPECT_EQ(error.number(), ErrorNumber::InvalidUseOfNull);
    EXPECT_EQ(errorSources().back(), QStringLiteral("Common::BuildQueryByClassView"));
}

// --- Statement shape -------------------------------------------------------------------

TEST_F(QueryBuilderTest, RowLimitAppliesToStatementsStartingWithSelect)
{
    // Only a statement whose first keyword is SELECT, in any case, gets "SELECT Top n  ", with the
    // keyword rewritten in upper case; -1 means no limit, 0 still gives Top 0, and a statement
    // starting with WITH is left as it is.
    struct Case
    {
        const char* selectPart;
        int maxRowCount;
        const char* sql;
    };
    const Case cases[] = {
        {"SELECT a", -1, "SELECT a FROM t    ORDER BY a"},
        {"SELECT a", 0, "SELECT Top 0  a FROM t    ORDER BY a"},
        {"select a", 25, "SELECT Top 25  a FROM t    ORDER BY a"},
        {"SeLeCt a", 1, "SELECT Top 1  a FROM t    ORDER BY a"},
        {"WITH x As (SELECT 1) SELECT a", 5, "WITH x As (SELECT 1) SELECT a FROM t    ORDER BY a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TClassView view = adHocView();
        view.Query.SelectPart = text(c.selectPart);
        EXPECT_EQ(Common::BuildQueryByClassView(view, Variant(), Variant::missing(), c.maxRowCount),
                  text(c.sql));
    }
}

// Filter conditions wrap PreparedSQL, which has no ORDER BY, as a derived table T, then add the
// conditions and ORDER BY Value; the view's own "ORDER BY a" is dropped and PreparedSQL keeps the
// unwrapped text.
TEST_F(QueryBuilderTest, FilterConditionsWrapTheStatementWithoutItsOrder)
{
    TClassView view = adHocView();
    view.Query.GroupPart = QStringLiteral("GROUP BY a");
    EXPECT_EQ(Common::BuildQueryByClassView(view, Variant(), QStringLiteral("Value > 1")),
              QStringLiteral("SELECT * FROM (SELECT a FROM t  GROUP BY a  ) T WHERE Value > 1 "
                             "ORDER BY Value"));
    EXPECT_EQ(view.Query.PreparedSQL, QStringLiteral("SELECT a FROM t  GROUP BY a "));
    // With a row limit, Top goes on the outer SELECT, not on the wrapped statement.
    EXPECT_EQ(Common::BuildQueryByClassView(view, Variant(), QStringLiteral("Value > 1"), 3),
              QStringLiteral("SELECT Top 3  * FROM (SELECT a FROM t  GROUP BY a  ) T WHERE "
                             "Value > 1 ORDER BY Value"));
}

// An empty or blank SELECT or FROM part fails with the view's name in the description and only
// BuildQueryByClassView as source; the error collection is cleared per case so errorSources shows
// just that case.
TEST_F(QueryBuilderTest, MissingSelectOrFromPartFails)
{
    struct Case
    {
        const char* selectPart;
        const char* fromPart;
    };
    const Case cases[] = {{"", "FROM t"}, {"SELECT a", ""}, {"  ", "FROM t"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selectPart);
        Common::ClearErrorCollection();
        TClassView view = adHocView();
        view.Query.SelectPart = text(c.selectPart);
        view.Query.FromPart = text(c.fromPart);
        const Error error = errorOf([&] { Common::BuildQueryByClassView(view); });
        EXPECT_EQ(error.description(), QStringLiteral("Query part missing: AdHoc"));
        EXPECT_EQ(errorSources(), QStringList{QStringLiteral("Common::BuildQueryByClassView")});
    }
    TClassView stored = classView(QStringLiteral("NoSelectView"), QStringLiteral("Customer"));
    EXPECT_EQ(errorOf([&] { Common::BuildQueryByClassView(stored); }).description(),
              QStringLiteral("Query part missing: NoSelectView"));
}

// Passed inside a Variant, the record is updated in place, so the caller reads the generated parts
// back from the same Variant; this holds for a report as well.
TEST_F(QueryBuilderTest, VariantHoldingARecordGetsTheUpdatedRecordBack)
{
    Variant holder = Variant::fromRecord(
        classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder")));
    const QString sql = Common::BuildQueryByClassView(holder);
    const TClassView& view = holder.toRecord<TClassView>();
    EXPECT_EQ(view.Query.SelectPart, OrderColumns);
    EXPECT_EQ(sql, view.Query.PreparedSQL + QStringLiteral(" ORDER BY [HeadTable].[Code]"));

    Variant report =
        Variant::fromRecord(metaData->GetReportProperties(QStringLiteral("OrderReport")));
    Common::BuildQueryByClassView(report);
    EXPECT_FALSE(report.toRecord<TReport>().Query.PreparedSQL.isEmpty());
}

TEST_F(QueryBuilderTest, VariantHoldingAnotherValueIsATypeMismatch)
{
    // A record of another type, a string and an empty Variant are all rejected by both functions
    // with TypeMismatch.
    const Variant others[] = {Variant::fromRecord(TClassAttribute{}), Variant(QStringLiteral("x")),
                              Variant()};
    for (const Variant& other : others) {
        SCOPED_TRACE(other.typeName().toStdString());
        Common::ClearErrorCollection();
        // A copy is used because BuildQueryByClassView may write back into its Variant, while
        // BuildFilterAutomatically gets the original.
        Variant holder = other;
        EXPECT_EQ(errorOf([&] { Common::BuildQueryByClassView(holder); }).number(),
                  ErrorNumber::TypeMismatch);
        EXPECT_EQ(errorSources().back(), QStringLiteral("Common::BuildQueryByClassView"));
        EXPECT_EQ(errorOf([&] { Common::BuildFilterAutomatically(other); }).number(),
                  ErrorNumber::TypeMismatch);
    }
}

// --- Automatic filter ------------------------------------------------------------------

TEST_F(QueryBuilderTest, FilterGetsOneParameterPerShownAttribute)
{
    // The filter lists ten attributes, but only eight get a query condition: Scan and Tags are in
    // the filter without one.
    Common::BuildFilterAutomatically(
        classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder")));
    const TClassView view = metaData->GetClassViewProperties(QStringLiteral("SalesOrderList"));
    EXPECT_EQ(metaData->GetFilterAttributeCollection(view.Name)->Keys(),
              QStringList({"Code", "State", "Paid", "Customer", "DeliveryCity", "Carrier", "Amount",
                           "OrderDate", "Scan", "Tags"}));
    EXPECT_EQ(view.Query.WhereConditions->Keys(),
              QStringList({"Code", "State", "Paid", "Customer", "DeliveryCity", "Carrier", "Amount",
                           "OrderDate"}));
    EXPECT_EQ(view.Query.OrderPart, QStringLiteral("ORDER BY [HeadTable].[Code]"));
}

// Conditions depend on the attribute type: text uses LIKE with '[', '%' and '_' escaped and the
// value placed between wildcards, enumerations use "in (@@Name)", all others compare for equality,
// and each adds "or (@Name is null)" so a null parameter disables it.
TEST_F(QueryBuilderTest, FilterConditionsFollowTheAttributeType)
{
    struct Case
    {
        const char* view;
        const char* basedClass;
        const char* attribute;
        const char* condition;
    };
    const Case cases[] = {
        {"SalesOrderList", "SalesOrder", "Code",
         "(([HeadTable].[Code] like '%' + replace(replace(replace(@Code, '[', '[[]'), '%', "
         "'[%]'), '_', '[_]') + '%') or (@Code is null))"},
        {"SalesOrderList", "SalesOrder", "State",
         "(([HeadTable].[State] in (@@State)) or (@State is null))"},
        {"SalesOrderList", "SalesOrder", "Paid",
         "(([HeadTable].[Paid] in (@@Paid)) or (@Paid is null))"},
        {"SalesOrderList", "SalesOrder", "Customer",
         "(([HeadTable].[Customer] = @Customer) or (@Customer is null))"},
        {"SalesOrderList", "SalesOrder", "Amount",
         "(([HeadTable].[Amount] = @Amount) or (@Amount is null))"},
        {"SalesOrderList", "SalesOrder", "OrderDate",
         "(([HeadTable].[OrderDate] = @OrderDate) or (@OrderDate is null))"},
        {"SalesOrderLineList", "SalesOrderLine", "Quantity",
         "(([HeadTable].[Quantity] = @Quantity) or (@Quantity is null))"},
        {"InvoiceList", "Invoice", "Issued",
         "(([HeadTable].[Issued] = @Issued) or (@Issued is null))"},
        {"InvoiceList", "Invoice", "DueTime",
         "(([HeadTable].[DueTime] = @DueTime) or (@DueTime is null))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        // Initialize per case, so each filter is built from the view as first loaded rather than
        // one rewritten by an earlier case.
        ASSERT_NO_THROW(metaData->Initialize());
        Common::BuildFilterAutomatically(classView(text(c.view), text(c.basedClass)));
        const TClassView view = metaData->GetClassViewProperties(text(c.view));
        EXPECT_EQ(view.Query.WhereConditions->record<TWhereCondition>(text(c.attribute)).Value,
                  text(c.condition));
    }
}

// The line list's filter lacks its SalesOrder head reference, and the order list's filter lacks
// Note.
TEST_F(QueryBuilderTest, FilterSkipsHiddenAttributesAndHeadReferences)
{
    Common::BuildFilterAutomatically(
        classView(QStringLiteral("SalesOrderLineList"), QStringLiteral("SalesOrderLine")));
    EXPECT_EQ(metaData->GetFilterAttributeCollection(QStringLiteral("SalesOrderLineList"))->Keys(),
              QStringList({"Product", "Quantity"}));
    const TClassView orders =
        classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    Common::BuildFilterAutomatically(orders);
    EXPECT_FALSE(
        metaData->GetFilterAttributeCollection(orders.Name)->Exist(QStringLiteral("Note")));
}

// Generated filter attributes are nullable and start with no value; enumeration attributes become
// EnumSet with the enumeration's name, and Customer stays a Reference.
TEST_F(QueryBuilderTest, FilterParametersAreOptionalAndShown)
{
    Common::BuildFilterAutomatically(
        classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder")));
    const std::shared_ptr<CollectionW> filter =
        metaData->GetFilterAttributeCollection(QStringLiteral("SalesOrderList"));
    const TClassAttribute code = filter->record<TClassAttribute>(QStringLiteral("Code"));
    EXPECT_TRUE(code.Nullable);
    EXPECT_TRUE(code.Value.isNull()) << "the class's default must not preset the filter";
    const TClassAttribute state = filter->record<TClassAttribute>(QStringLiteral("State"));
    EXPECT_TRUE(state.Enabled);
    EXPECT_TRUE(state.Visible);
    EXPECT_EQ(state.Type, TAttributeDataType::EnumSet);
    EXPECT_EQ(state.EnumName, QStringLiteral("OrderState"));
    const TClassAttribute paid = filter->record<TClassAttribute>(QStringLiteral("Paid"));
    EXPECT_EQ(paid.Type, TAttributeDataType::EnumSet);
    EXPECT_EQ(paid.EnumName, QStringLiteral("Boolean"));
    EXPECT_TRUE(paid.Nullable);
    EXPECT_EQ(filter->record<TClassAttribute>(QStringLiteral("Customer")).Type,
              TAttributeDataType::Reference);
}

// FieldHight follows the number of enumeration values up to five: 1, 3 and 5 give the same count,
// 7 gives 5; the XML attribute name is read as spelled.
TEST_F(QueryBuilderTest, EnumerationSetShowsAtMostFiveValues)
{
    const std::pair<int, const char*> cases[] = {{1, "1"}, {3, "3"}, {5, "5"}, {7, "5"}};
    for (const auto& [count, height] : cases) {
        SCOPED_TRACE(count);
        ASSERT_NO_THROW(metaData->Initialize());
        loadOrderStates(count);
        Common::BuildFilterAutomatically(
            classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder")));
        EXPECT_EQ(filterAttributeValue(QStringLiteral("SalesOrderList"), QStringLiteral("State"),
                                       "FieldHight"),
                  text(height));
    }
}

TEST_F(QueryBuilderTest, FilterOfAnUnknownEnumerationFails)
{
    // Only Boolean is loaded here, so building the SalesOrder filter, which needs OrderState, must
    // fail with just BuildFilterAutomatically as source.
    loadEnums({{QStringLiteral("Boolean"), QStringLiteral("No"), QStringLiteral("0")}});
    const Error error = errorOf([&] {
        Common::BuildFilterAutomatically(
            classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder")));
    });
    EXPECT_EQ(error.description(), QStringLiteral("Enumeration not found: OrderState"));
    EXPECT_EQ(errorSources(), QStringList{QStringLiteral("Common::BuildFilterAutomatically")});
}

// With the generated filter, Paid=1 brings in only the Paid condition, and Code=NULL, like every
// attribute without a parameter, contributes nothing.
TEST_F(QueryBuilderTest, GeneratedFilterFeedsTheQuery)
{
    TClassView view = classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    Common::BuildFilterAutomatically(view);
    view = classView(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    Common::BuildQueryByClassView(view, queryBuilderParameters(QStringLiteral("Paid=1;Code=NULL")));
    EXPECT_EQ(view.Query.PreparedSQL,
              OrderColumns + u' ' + OrderFrom +
                  QStringLiteral(" Where (([HeadTable].[Paid] in (@@Paid)) or (@Paid is null))  "));
    // The conditions survive the parts written back into the store.
    EXPECT_EQ(metaData->GetClassViewProperties(view.Name).Query.WhereConditions->Count(), 8);
}

} // namespace
} // namespace kv::testing
