// A view-access restriction joined to every shape of where part a view may carry, run on
// both engines through the data service.

#include "SecurityFixture.h"

#include <CollectionW.h>
#include <Common.h>
#include <DataService.h>
#include <MetaDataRecords.h>
#include <Recordset.h>

namespace kv::testing {
namespace {

// Alice, bob and carol (disabled) are added to a database that already holds Administrator.
// Alice's Clerks role carries a type-6 restriction on the UserView class view that drops bob, so
// bob must never appear in any result.
class RestrictedViewTest : public SecurityFixture
{
protected:
    void SetUp() override
    {
        SecurityFixture::SetUp();
        // Stops here when the base SetUp skipped or failed, so no rows are written to a missing
        // database.
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::int32_t alice = addUser(QStringLiteral("alice"), QStringLiteral("a"));
        addUser(QStringLiteral("bob"), QStringLiteral("b"));
        UserRow disabled;
        disabled.enabled = false;
        addUser(QStringLiteral("carol"), QStringLiteral("c"), disabled);
        actAs(QStringLiteral("alice"));
        const std::int32_t clerks = addRole(QStringLiteral("Clerks"), true, false);
        addToRole(alice, clerks);
        run(QStringLiteral("INSERT INTO PermissionParameter (Value) VALUES (?)"),
            {QStringLiteral("[HeadTable].[Login] <> 'bob'")});
        // The subquery binds the parameter row just inserted, taken as the highest ID.
        run(QStringLiteral("INSERT INTO Permission (Role, Enabled, TargetName, TargetType, "
                           "AccessType, Parameter) VALUES (?, 1, 'UserView', 2, 6, "
                           "(SELECT max(ID) FROM PermissionParameter))"),
            {clerks});
    }

    /// The users the restricted view lists, sorted.
    QStringList logins(const QString& wherePart, bool withCondition)
    {
        // The view is built in code, so each case changes only the where part. The optional extra
        // condition requires a positive ID and must leave the result unchanged.
        TClassView view;
        view.Name = QStringLiteral("UserView");
        view.Query.SelectPart = QStringLiteral("SELECT [HeadTable].[Login]");
        view.Query.FromPart = QStringLiteral("FROM [UserInfo] HeadTable");
        view.Query.WherePart = wherePart;
        view.Query.OrderPart = QStringLiteral("ORDER BY [HeadTable].[Login]");
        view.Query.WhereConditions = std::make_shared<CollectionW>();
        if (withCondition)
            view.Query.WhereConditions->Add(
                Variant::fromRecord(TWhereCondition{QString(), "[HeadTable].[ID] > 0"}), QString());
        view.BasedClass = QStringLiteral("UserInfo");
        const auto noParameters = std::make_shared<CollectionW>();
        // The view runs through the data service with an empty parameter collection, so the
        // service has to join the restriction to whatever where part it gets.
        const std::shared_ptr<Recordset> rs = dataService->GetClassViewRecordset(
            view, Variant(std::shared_ptr<QObject>(noParameters)), -1);
        QStringList result;
        for (; !rs->IsEOF(); rs->MoveNext())
            result.append(rs->Fields(0).Value().toString());
        rs->Close();
        return result;
    }
};

// Each where part, with and without the extra condition, must give the same sorted logins. The
// enabled filter leaves Administrator and alice. A filter admitting both states, a bare WHERE or
// nothing adds carol, and bob never shows.
TEST_P(RestrictedViewTest, EveryShapeOfWherePartRunsWithTheRestriction)
{
    const QStringList enabled{QStringLiteral("Administrator"), QStringLiteral("alice")};
    const QStringList all{QStringLiteral("Administrator"), QStringLiteral("alice"),
                          QStringLiteral("carol")};
    struct Case
    {
        const char* wherePart;
        const QStringList& expected;
    };
    const Case cases[] = {
        {"WHERE([HeadTable].[Enabled] = 1)", enabled},
        {"WHERE [HeadTable].[Enabled] = 1", enabled},
        {"\r\n where\r\n\t[HeadTable].[Enabled] = 1", enabled},
        {"Where ([HeadTable].[Enabled] = 1 or [HeadTable].[Enabled] = 0)", all},
        // An "or" of the view's own must not open the restriction.
        {"where [HeadTable].[Enabled] = 1 or [HeadTable].[Enabled] = 0", all},
        {" Where ", all},
        {"WHERE", all},
        {"", all},
    };
    for (const Case& c : cases) {
        for (const bool withCondition : {false, true}) {
            SCOPED_TRACE(std::string(c.wherePart) + (withCondition ? " + condition" : ""));
            // Catching Error lets one bad shape report its message and LastSQL and the loop go on.
            // The error collection is cleared so the error does not carry into the next case.
            try {
                EXPECT_EQ(logins(QString::fromUtf8(c.wherePart), withCondition), c.expected);
            } catch (const Error& e) {
                ADD_FAILURE() << e.what() << "\n"
                              << Common::SystemValue(QStringLiteral("LastSQL")).toStdString();
                Common::ClearErrorCollection();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RestrictedViewTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
} // namespace kv::testing
