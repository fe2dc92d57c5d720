/*
 * Tests VersionControl::GetLastVersionInfo, Common::CheckVersionUpgrade and
 * VersionControl::VersionNumber against rows the tests write into the VersionControl table. SetUp
 * empties the table and registers a titled widget as MainForm, so the check's mark on the main
 * window title can be seen. Program carries its version as the dynamic properties Major, Minor and
 * Revision, and a version number is major × 1000000 + minor × 1000 + revision: 1.4.0 gives
 * 1004000.
 */
#include "SecurityFixture.h"

#include <Common.h>
#include <OleDate.h>
#include <VersionControl.h>

#include <QObject>
#include <QVariant>
#include <QWidget>

namespace kv::testing {
namespace {

/// A program object with the version members.
class Program : public QObject
{
public:
    // VersionNumber reads these properties; an object without them makes it throw.
    Program(int major, int minor, int revision)
    {
        setProperty("Major", major);
        setProperty("Minor", minor);
        setProperty("Revision", revision);
    }
};

class VersionControlTest : public SecurityFixture
{
protected:
    void SetUp() override
    {
        SecurityFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Empties the table so only the rows each test inserts are seen.
        run(QStringLiteral("DELETE FROM VersionControl"));
        mainForm.setWindowTitle(QStringLiteral("Orders - ACME"));
        // CheckVersionUpgrade changes the title of the widget registered as MainForm, which the
        // tests compare afterwards.
        Common::setSystemReference(QStringLiteral("MainForm"), &mainForm);
    }

    // Every row gets the same release date; flags are stored as 1 or 0, and definition and status
    // default to NULL.
    void addVersion(int major, int minor, int revision, bool active, bool upgradeRequired = false,
                    const Variant& definition = Variant::null(),
                    const Variant& status = Variant::null())
    {
        run(QStringLiteral("INSERT INTO VersionControl (ReleaseDate, Major, Minor, Revision, "
                           "Status, UpgradeVersionDefinition, UpgradeRequired, Active) VALUES (?, "
                           "?, ?, ?, ?, ?, ?, ?)"),
            {date(QDateTime(QDate(2026, 3, 1), QTime(12, 0))), major, minor, revision, status,
             definition, upgradeRequired ? 1 : 0, active ? 1 : 0});
    }
    TVersionInfo info(std::int32_t program)
    {
        // Converts the result into a TVersionInfo record so its fields can be compared one by one.
        return VersionControl().GetLastVersionInfo(program).toRecord<TVersionInfo>();
    }

    QWidget mainForm;
};

TEST_P(VersionControlTest, ActiveRowFillsTheRecord)
{
    addVersion(1, 3, 0, false, false, QStringLiteral("Run setup 1.3"));
    // Of the two rows only 1.5.2 is active, and it fills the version fields; the upgrade text
    // comes from the inactive 1.3.0 row.
    addVersion(1, 5, 2, true, false, Variant::null(), QStringLiteral("Release"));

    // 1004000 is program 1.4.0.
    const TVersionInfo v = info(1004000);

    EXPECT_EQ(fromOleDate(v.ReleaseDate), QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    EXPECT_EQ(v.Major, 1);
    EXPECT_EQ(v.Minor, 5);
    EXPECT_EQ(v.Revision, 2);
    EXPECT_EQ(v.number(), 1005002);
    EXPECT_EQ(v.Status, "Release");
    EXPECT_EQ(v.UpgradeVersionDefinition, "Run setup 1.3");
    EXPECT_EQ(v.UpgradeRequired, "False");
    // Status panel 3 shows the program's own 1.4, not the active 1.5.
    EXPECT_EQ(host.statusPanels.last(), (std::pair<int, QString>(3, QStringLiteral("Core: 1.4"))));
}

TEST_P(VersionControlTest, UpgradeRequiredCountsOnlyNewerVersions)
{
    addVersion(1, 4, 5, false, true);
    addVersion(1, 5, 0, true);
    addVersion(0, 0, 0, false, false, QStringLiteral("   "), QStringLiteral(""));

    // The required row 1.4.5 is newer than program 1.4.0, so an upgrade is required; for program
    // 1.4.5 it is not newer, so none is.
    EXPECT_EQ(info(1004000).UpgradeRequired, "True");
    EXPECT_EQ(info(1004005).UpgradeRequired, "False");
    // NULL status and the blank text of 0.0.0, the lowest version, both come back as empty
    // strings.
    EXPECT_EQ(info(1004000).Status, "");
    EXPECT_EQ(info(1004000).UpgradeVersionDefinition, "");
}

TEST_P(VersionControlTest, UpgradeTextComesFromTheLowestVersionWithTheHighestRevision)
{
    addVersion(2, 0, 0, false, false, QStringLiteral("from 2.0.0"));
    addVersion(1, 3, 2, false, false, QStringLiteral("from 1.3.2"));
    addVersion(1, 3, 9, false, false, QStringLiteral("from 1.3.9"));
    addVersion(1, 4, 0, false, false, QStringLiteral("from 1.4.0"));
    addVersion(1, 5, 0, true);

    // 1.3 is the lowest major.minor; of its rows 1.3.2 and 1.3.9, revision 9 is the highest, so
    // its text is used.
    EXPECT_EQ(info(1005000).UpgradeVersionDefinition, "from 1.3.9");
}

TEST_P(VersionControlTest, NoActiveRowIsAnError)
{
    addVersion(1, 4, 0, false);
    // Without an active row, GetLastVersionInfo raises an error naming itself as the source.
    const Error e = errorOf([this] { info(1004000); });
    EXPECT_EQ(e.description(), text("ErrorMessageCurrentVersionNotFound"));
    EXPECT_EQ(e.source(), "VersionControl::GetLastVersionInfo");
}

TEST_P(VersionControlTest, CheckVersionUpgrade)
{
    struct Case
    {
        const char* name;
        std::vector<std::array<int, 4>>
            rows; // major, minor, revision, flags (1 active, 2 required)
        std::array<int, 3> program;
        bool outOfDate;
        bool refused;
    };
    // A program older than the active row marks the title as out of date; it is refused only when
    // a required row is newer than the program. A required 1.4.0 equal to the program does not
    // refuse it, and 1.6.0 is newer than every row.
    const Case cases[] = {
        {"same version", {{1, 4, 0, 1}}, {1, 4, 0}, false, false},
        {"older program", {{1, 5, 0, 1}}, {1, 4, 0}, true, false},
        {"older program, upgrade required", {{1, 4, 5, 2}, {1, 5, 0, 1}}, {1, 4, 0}, true, true},
        {"upgrade required only up to this program",
         {{1, 4, 0, 2}, {1, 5, 0, 1}},
         {1, 4, 0},
         true,
         false},
        {"newer program", {{1, 4, 5, 2}, {1, 5, 0, 1}}, {1, 6, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(QStringLiteral("DELETE FROM VersionControl"));
        for (const auto& r : c.rows)
            addVersion(r[0], r[1], r[2], r[3] & 1, r[3] & 2,
                       QStringLiteral("Upgrade to %1.%2.%3").arg(r[0]).arg(r[1]).arg(r[2]));
        // Resets the title, which an earlier case may have marked.
        mainForm.setWindowTitle(QStringLiteral("Orders - ACME"));
        const Program program(c.program[0], c.program[1], c.program[2]);

        if (c.refused) {
            const Error e = errorOf([&] { Common::CheckVersionUpgrade(program); });
            // The refusal names the program's 1.4 and then the upgrade text of the required row,
            // which is the first row in each refused case.
            EXPECT_EQ(e.description(),
                      text("ErrorMessageCurrentSystemVersionIsOutOfDate") + "1.4\r\n" +
                          "Upgrade to " + QString::number(c.rows[0][0]) + '.' +
                          QString::number(c.rows[0][1]) + '.' + QString::number(c.rows[0][2]));
            EXPECT_EQ(e.source(), "Common::CheckVersionUpgrade");
        } else {
            EXPECT_NO_THROW(Common::CheckVersionUpgrade(program));
        }
        EXPECT_EQ(mainForm.windowTitle(),
                  c.outOfDate ? "Orders - ACME (out of date)" : "Orders - ACME");
    }
}

TEST_P(VersionControlTest, NoActiveVersionStopsTheCheck)
{
    const Program program(1, 4, 0);
    const Error e = errorOf([&] { Common::CheckVersionUpgrade(program); });
    EXPECT_EQ(e.description(), text("ErrorMessageCurrentVersionNotFound"));
    EXPECT_EQ(e.source(), "Common::CheckVersionUpgrade");
    // The check stops before touching the title.
    EXPECT_EQ(mainForm.windowTitle(), "Orders - ACME");
}

INSTANTIATE_TEST_SUITE_P(Engines, VersionControlTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

TEST(VersionNumberTest, ComesFromTheVersionMembers)
{
    EXPECT_EQ(VersionControl::VersionNumber(Program(1, 4, 0)), 1004000);
    EXPECT_EQ(VersionControl::VersionNumber(Program(2, 999, 999)), 2999999);
    QObject none;
    // An object without the version properties, and a major of 3000, both make VersionNumber
    // throw.
    EXPECT_THROW(VersionControl::VersionNumber(none), Error);
    EXPECT_THROW(VersionControl::VersionNumber(Program(3000, 0, 0)), Error);
}

} // namespace
} // namespace kv::testing
