/*
 * Tests the Permissions service on SQLite and PostgreSQL through SecurityFixture's temporary
 * database. Setup adds user alice and makes her current. The fixture's helpers then write roles,
 * memberships, permission rows and restriction parameters straight into the tables before
 * Permissions is asked. Cases cover full control through a controlling role, how access-type
 * numbers become flags, where a restriction text comes from, the PermissionRestriction hook, SQL
 * metacharacters in names, and the source named by a failure.
 */
#include "SecurityFixture.h"

#include <Common.h>
#include <MetaDataRecords.h>
#include <PermissionRestriction.h>
#include <Permissions.h>

namespace kv::testing {
namespace {

class PermissionsTest : public SecurityFixture
{
protected:
    void SetUp() override
    {
        SecurityFixture::SetUp();
        // The base SetUp skips when PostgreSQL is absent, or fails fatally; returning here keeps
        // the helpers off a database that was never made.
        if (IsSkipped() || HasFatalFailure())
            return;
        user = addUser(QStringLiteral("alice"), QStringLiteral("alice-pass"));
        actAs(QStringLiteral("alice"));
    }

    // The new row's ID is read back as the highest ID, which is that row as long as IDs grow with
    // each insert.
    std::int32_t addParameter(const QString& value)
    {
        run(QStringLiteral("INSERT INTO PermissionParameter (Value) VALUES (?)"), {value});
        return scalar(QStringLiteral("SELECT max(ID) FROM PermissionParameter")).toLong();
    }
    // The parameter is a PermissionParameter ID whose text is the restriction, or null for none.
    // When enabled is false, the row is stored but disabled.
    void grant(std::int32_t role, const QString& target, int targetType, int accessType,
               Variant parameter = Variant::null(), bool enabled = true)
    {
        run(QStringLiteral("INSERT INTO Permission (Role, Enabled, TargetName, TargetType, "
                           "AccessType, Parameter) VALUES (?, ?, ?, ?, ?, ?)"),
            {role, enabled ? 1 : 0, target, targetType, accessType, parameter});
    }
    // The role never has permissions control. The two flags let a test make the role itself, or
    // only alice's link to it, disabled.
    std::int32_t memberRole(const QString& name, bool roleEnabled = true, bool linkEnabled = true)
    {
        const std::int32_t role = addRole(name, roleEnabled, false);
        addToRole(user, role, linkEnabled);
        return role;
    }
    // Target type 2 is the type the hook test below reaches as TPermissionTargetType::ClassView.
    TAccessPermissions access(const QString& target, int targetType = 2)
    {
        return permissions.GetCurrentUserAccessPermissions(target, targetType)
            .toRecord<TAccessPermissions>();
    }
    static std::array<bool, 6> flags(const TAccessPermissions& p)
    {
        // The fixed order (Edit, Delete, Add, View, type 4, type 1) lets each expectation compare
        // all six flags as one array.
        return {p.AllowEdit, p.AllowDelete,      p.AllowAdd,
                p.AllowView, p.AllowAccessType4, p.AllowAccessType1};
    }

    std::int32_t user = 0;
    // A single instance serves the whole test, and FullControlAnswerIsHeldPerUser relies on that.
    Permissions permissions;
};

TEST_P(PermissionsTest, FullControlNeedsAnEnabledControllingRole)
{
    struct Case
    {
        const char* name;
        bool roleEnabled;
        bool linkEnabled;
        bool permissionsControl;
        bool fullControl;
    };
    const Case cases[] = {
        {"enabled controlling role", true, true, true, true},
        {"disabled controlling role", false, true, true, false},
        {"disabled membership", true, false, true, false},
        {"role without control", true, true, false, false},
    };
    int row = 0;
    // Each case gets a fresh user and role, because the full-control answer is kept per user and a
    // reused login would repeat an earlier answer. The login and the role take the same row number
    // before it increments.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString login = QStringLiteral("member%1").arg(row);
        const std::int32_t member = addUser(login, QStringLiteral("pass"));
        addToRole(member,
                  addRole(QStringLiteral("role%1").arg(row++), c.roleEnabled, c.permissionsControl),
                  c.linkEnabled);
        actAs(login);
        EXPECT_EQ(permissions.IsCurrentUserHasFullControlAccess(), c.fullControl);
    }
}

TEST_P(PermissionsTest, FullControlAnswerIsHeldPerUser)
{
    addToRole(user, addRole(QStringLiteral("Admins"), true, true));
    addUser(QStringLiteral("bob"), QStringLiteral("bob-pass"));
    // Bob is added with no roles, so his own answer must come out false.
    ASSERT_TRUE(permissions.IsCurrentUserHasFullControlAccess());

    // Held for the same user, even when the roles change under it.
    run(QStringLiteral("UPDATE RoleInfo SET Enabled = 0"));
    // A new Permissions object still answers true after every role is disabled, so the held answer
    // is not tied to one object. Only the fixture's resetForTests clears it.
    EXPECT_TRUE(Permissions().IsCurrentUserHasFullControlAccess());

    actAs(QStringLiteral("bob"));
    EXPECT_FALSE(permissions.IsCurrentUserHasFullControlAccess());
}

TEST_P(PermissionsTest, AccessTypesSetTheirFlags)
{
    const std::int32_t role = memberRole(QStringLiteral("Clerks"));
    const std::int32_t disabledRole = memberRole(QStringLiteral("Old"), false);
    const std::int32_t unlinkedRole = memberRole(QStringLiteral("Gone"), true, false);
    // Together these five numbers must set Edit and View and nothing else.
    for (int accessType : {2, 6, 7, 0, -1})
        grant(role, QStringLiteral("OrderList"), 2, accessType);
    // The disabled row of type 3 must not set Add, nor the type-5 row on target type 1 anything
    // here. The row for another name must not leak, nor rows of a disabled role or link.
    grant(role, QStringLiteral("OrderList"), 2, 3, Variant::null(), false);
    grant(role, QStringLiteral("OrderList"), 1, 5);
    grant(role, QStringLiteral("Other"), 2, 1);
    grant(disabledRole, QStringLiteral("OrderList"), 2, 4);
    grant(unlinkedRole, QStringLiteral("OrderList"), 2, 1);

    EXPECT_EQ(flags(access(QStringLiteral("OrderList"))),
              (std::array<bool, 6>{true, false, false, true, false, false}));
    // Asked as target type 1, only the type-5 row counts, and it shows as Delete.
    EXPECT_EQ(flags(access(QStringLiteral("OrderList"), 1)),
              (std::array<bool, 6>{false, true, false, false, false, false}));
    EXPECT_EQ(flags(access(QStringLiteral("Nothing"))), (std::array<bool, 6>{}));

    // Types 1, 3, 4 and 5 fill the four flags the earlier grants left clear.
    for (int accessType : {1, 3, 4, 5})
        grant(role, QStringLiteral("All"), 2, accessType);
    EXPECT_EQ(flags(access(QStringLiteral("All"))),
              (std::array<bool, 6>{false, true, true, false, true, true}));
}

TEST_P(PermissionsTest, FullControlAllowsEverything)
{
    addToRole(user, addRole(QStringLiteral("Admins"), true, true));
    // Preset so the test can show that full control overwrites it with empty text.
    Variant restriction = QStringLiteral("untouched");

    EXPECT_EQ(flags(access(QStringLiteral("Anything"))),
              (std::array<bool, 6>{true, true, true, true, true, true}));
    EXPECT_TRUE(permissions.GetCurrentUserPermissionRestriction(QStringLiteral("Anything"), 3, 6,
                                                                restriction));
    EXPECT_EQ(restriction.toString(), "");
}

TEST_P(PermissionsTest, RestrictionComesFromTheGrantingRow)
{
    const std::int32_t clerks = memberRole(QStringLiteral("Clerks"));
    const std::int32_t auditors = memberRole(QStringLiteral("Auditors"));
    const QString mine = QStringLiteral("[Order].[Owner] = 'alice'");
    const QString open = QStringLiteral("[Order].[Closed] = 0");
    // Alice is in both roles, and each grants type 6 with its own text, so either text is a valid
    // answer.
    grant(clerks, QStringLiteral("OrderList"), 2, 6, addParameter(mine));
    grant(auditors, QStringLiteral("OrderList"), 2, 6, addParameter(open));
    grant(clerks, QStringLiteral("CustomerList"), 2, 6);
    grant(clerks, QStringLiteral("Anything"), 2, -1);

    Variant restriction;
    ASSERT_TRUE(permissions.GetCurrentUserPermissionRestriction(QStringLiteral("OrderList"), 2, 6,
                                                                restriction));
    // Which granting row comes first is up to the database.
    EXPECT_TRUE(restriction.toString() == mine || restriction.toString() == open)
        << restriction.toString().toStdString();

    // A granting row with no parameter still returns true, with empty text.
    ASSERT_TRUE(permissions.GetCurrentUserPermissionRestriction(QStringLiteral("CustomerList"), 2,
                                                                6, restriction));
    EXPECT_EQ(restriction.toString(), "");

    // The OrderList rows are all type 6, so asking for type 2 finds nothing.
    EXPECT_FALSE(permissions.GetCurrentUserPermissionRestriction(QStringLiteral("OrderList"), 2, 2,
                                                                 restriction));
    // The overload without an access type finds Anything, whose only row has type -1, and not
    // OrderList.
    EXPECT_FALSE(permissions.GetCurrentUserPermissionRestriction(QStringLiteral("OrderList"), 2,
                                                                 restriction));
    EXPECT_TRUE(permissions.GetCurrentUserPermissionRestriction(QStringLiteral("Anything"), 2,
                                                                restriction));
}

TEST_P(PermissionsTest, QueryBuilderHookAnswersLikeTheService)
{
    const std::int32_t clerks = memberRole(QStringLiteral("Clerks"));
    grant(clerks, QStringLiteral("OrderList"), 2, 6, addParameter(QStringLiteral("[X] = 1")));

    // The hook must already have a provider; the test registers none itself.
    ASSERT_TRUE(PermissionRestriction::hasProvider());
    EXPECT_EQ(PermissionRestriction::restriction(QStringLiteral("OrderList"),
                                                 TPermissionTargetType::ClassView, 6),
              std::optional<QString>(QStringLiteral("[X] = 1")));
    // No row has the Report type, so the hook returns nullopt and not an empty string.
    EXPECT_EQ(PermissionRestriction::restriction(QStringLiteral("OrderList"),
                                                 TPermissionTargetType::Report, 6),
              std::nullopt);
}

TEST_P(PermissionsTest, SqlMetacharactersInNamesStayData)
{
    const std::int32_t clerks = memberRole(QStringLiteral("Clerks"));
    // The name holds quotes, a statement separator and a comment marker. It must be matched as
    // plain text.
    const QString target = QStringLiteral("x' OR '1'='1; DROP TABLE Permission; --");
    grant(clerks, target, 2, 6);

    EXPECT_TRUE(access(target).AllowView);
    // A prefix of the name that would match everything if spliced into the SQL must find nothing.
    EXPECT_FALSE(access(QStringLiteral("x' OR '1'='1")).AllowView);
    // The lookup goes by this login, which matches no user, so even the exact target is denied.
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("alice' OR '1'='1"));
    EXPECT_FALSE(access(target).AllowView);
    // The Permission table still has its one row, so no part of a name ran as SQL.
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM Permission")), 1);
}

TEST_P(PermissionsTest, FailuresNameTheMember)
{
    // Without the data service the call fails. errorOf returns the thrown Error, whose source must
    // name the failing method.
    Common::setServiceReference(QStringLiteral("DataService"), nullptr);
    Common::ClearErrorCollection();
    const Error e = errorOf([this] { access(QStringLiteral("OrderList")); });
    EXPECT_EQ(e.source(), "Permissions::GetCurrentUserAccessPermissions");
}

// Each test runs once per engine; engineName gives the runs readable names.
INSTANTIATE_TEST_SUITE_P(Engines, PermissionsTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
} // namespace kv::testing
