/*
 * Tests the neutral Application, the program object and the modMain helpers. Each ApplicationTest
 * resets Common's shared state before and after it runs, so service references, system values and
 * the error count do not carry over from one test to the next. The Application hooks are checked
 * to change nothing, and creating the Application through ObjectFactory is checked to set the
 * program's request timeout. ProgramObject is checked for its path, name and version properties
 * and for spotting an earlier copy. modMain is checked for joining the command line and for
 * finding visible windows.
 */
#include "Application.h"
#include "ProgramObject.h"
#include "modMain.h"

#include <Common.h>
#include <KvVersion.h>
#include <MetaData.h>
#include <ObjectFactory.h>
#include <ScriptedDialogs.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace kv {
namespace {

class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override { Common::resetForTests(); }
    void TearDown() override { Common::resetForTests(); }

    // Counts visible top-level windows, so a hook that shows or hides a window changes the result.
    static int visibleWindows()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return int(std::count_if(windows.begin(), windows.end(),
                                 [](const QWidget* window) { return window->isVisible(); }));
    }
};

TEST_F(ApplicationTest, TheHooksLeaveTheStartAsItIs)
{
    Application application;
    bool silent = false;
    // BeforeRun takes silent by reference; it must stay false, so a normal start stays visible.
    application.BeforeRun(silent);
    EXPECT_FALSE(silent);

    Variant view(QStringLiteral("OrderList"));
    QString sql = QStringLiteral("SELECT 1");
    Variant parameters(7);
    // The hook returns false and must leave all three in/out arguments as they were passed.
    const Variant result = application.BeforeGetRecordSet(view, sql, parameters);
    EXPECT_FALSE(result.toBool());
    EXPECT_EQ(view.toString(), QStringLiteral("OrderList"));
    EXPECT_EQ(sql, QStringLiteral("SELECT 1"));
    EXPECT_EQ(parameters.toLong(), 7);

    // The two hooks without arguments leave every trace a hook could leave untouched.
    testing::ScriptedDialogs dialogs;
    // A known user value, so a hook that touched the session state would show up as a change.
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("anna"));
    const int visibleBefore = visibleWindows();
    application.AfterRun();
    application.SilentRun();
    EXPECT_TRUE(dialogs.windows().isEmpty());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(Common::ErrorCount(), 0);
    EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUser")), "anna");
    EXPECT_EQ(visibleWindows(), visibleBefore);
    EXPECT_FALSE(Common::IsForceShoutdownNeed());
}

TEST_F(ApplicationTest, GetApplicationServiceAnswersSetReferencesAndNothingElse)
{
    const auto metaData = std::make_shared<MetaData>();
    Common::setServiceReference(QStringLiteral("MetaData"), metaData);
    Application application;
    const struct
    {
        const char* name;
        QObject* expected;
    } cases[] = {
        {"MetaData", metaData.get()},
        {" MetaData ", metaData.get()},
        {"Security", nullptr},
        {"NoSuchService", nullptr},
        {"", nullptr},
    };
    // Names are trimmed, so " MetaData " finds the same reference; "Security", an unknown name and
    // the empty name give null without adding to the error count.
    for (const auto& c : cases) {
        EXPECT_EQ(application.GetApplicationService(QString::fromUtf8(c.name)).get(), c.expected)
            << c.name;
    }
    EXPECT_EQ(Common::ErrorCount(), 0);
}

TEST_F(ApplicationTest, CreationSetsTheRequestTimeoutOfTheProgram)
{
    QTemporaryDir dir;
    ProgramObject program(dir.filePath(QStringLiteral("KVTimeoutProgram")));
    // This precondition matters: had the program already held 300000, the check after creation
    // could not show that creating the Application set it.
    ASSERT_NE(program.OleRequestPendingTimeout(), 300000);

    const std::shared_ptr<QObject> created =
        ObjectFactory::create(QStringLiteral("KV_Application.Application"));

    EXPECT_NE(dynamic_cast<IApplication*>(created.get()), nullptr);
    EXPECT_EQ(program.OleRequestPendingTimeout(), 300000);
}

TEST(ProgramObjectTest, DescribesTheProgramFileAndItsVersion)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KVDescribed.bin"));
    ProgramObject program(file);

    EXPECT_EQ(program.Path(), QFileInfo(file).absolutePath());
    // "KVDescribed.bin" gives "KVDescribed": the name without its folder and extension, which is
    // also the default title.
    EXPECT_EQ(program.EXEName(), QStringLiteral("KVDescribed"));
    EXPECT_EQ(program.Title(), QStringLiteral("KVDescribed"));
    EXPECT_EQ(program.property("Major").toInt(), KV_VERSION_MAJOR);
    EXPECT_EQ(program.property("Minor").toInt(), KV_VERSION_MINOR);
    EXPECT_EQ(program.property("Revision").toInt(), KV_VERSION_PATCH);
    EXPECT_EQ(program.property("Path").toString(), program.Path());
    EXPECT_EQ(program.property("EXEName").toString(), program.EXEName());
    // Constructing a ProgramObject makes it the one that instance() returns.
    EXPECT_EQ(ProgramObject::instance(), &program);
}

TEST(ProgramObjectTest, ASecondCopyOfTheSameProgramSeesTheFirst)
{
    QTemporaryDir dir;
    // The process id keeps copies of this test running at the same time from seeing each other.
    const QString name = QStringLiteral("KVInstance%1").arg(QCoreApplication::applicationPid());
    auto first = std::make_unique<ProgramObject>(dir.filePath(name));
    EXPECT_FALSE(first->PrevInstance());
    {
        // Another folder with the same name still counts as an earlier copy, so matching goes by
        // name and not by path.
        ProgramObject second(dir.filePath(QStringLiteral("elsewhere/") + name));
        EXPECT_TRUE(second.PrevInstance());
        EXPECT_TRUE(second.property("PrevInstance").toBool());
        // A name that only starts with the first one's name is not a match.
        ProgramObject other(dir.filePath(name + QStringLiteral("Other")));
        EXPECT_FALSE(other.PrevInstance());
    }
    // Once the first copy is destroyed, a new one with its name no longer sees an earlier copy.
    first.reset();
    ProgramObject again(dir.filePath(name));
    EXPECT_FALSE(again.PrevInstance());
}

TEST(modMainTest, TheCommandLineIsTheArgumentsAfterTheProgramName)
{
    const struct
    {
        QStringList arguments;
        const char* commandLine;
    } cases[] = {
        {{"KV_Application"}, ""},
        {{"KV_Application", "-Embedding"}, "-Embedding"},
        {{"KV_Application", "ApplicationPath=/opt/app$RegisterName=Demo"},
         "ApplicationPath=/opt/app$RegisterName=Demo"},
        {{"KV_Application", "ApplicationPath=/opt/my", "app$Default"},
         "ApplicationPath=/opt/my app$Default"},
    };
    // Arguments are joined by single blanks with no quoting, so "/opt/my" and "app$Default" become
    // "/opt/my app$Default".
    for (const auto& c : cases)
        EXPECT_EQ(modMain::CommandLine(c.arguments), QString::fromUtf8(c.commandLine));
}

TEST(modMainTest, ASilentStartLeavesNoWindowToWaitFor)
{
    // Windows left visible by earlier tests are hidden first; otherwise the first check could not
    // be false.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    EXPECT_FALSE(modMain::HasVisibleWindow());

    QWidget window;
    window.show();
    EXPECT_TRUE(modMain::HasVisibleWindow());
    window.hide();
    EXPECT_FALSE(modMain::HasVisibleWindow());
}

} // namespace
} // namespace kv
