/*
 * Tests how CommandLine::parse turns a '$'-separated string into a CollectionW of name and value
 * pairs, how isEmbedding recognizes the component start switch, and how
 * Common::prv_CheckCommandLine fills system values from the parsed arguments, falling back to the
 * program's Path and EXEName.
 */
#include "CoreFixture.h"

#include <CollectionW.h>
#include <CommandLine.h>

#include <QObject>

using kv::CollectionW;
using kv::CommandLine;
using kv::Common;

namespace {

// Flattens a parsed collection into "name|value" strings in key order, so a whole parse result
// compares with one list.
QStringList pairsOf(const CollectionW& arguments)
{
    QStringList pairs;
    for (const QString& key : arguments.Keys())
        pairs.append(key + QLatin1Char('|') + arguments.Item(key).toString());
    return pairs;
}

TEST(CommandLineTest, SplitsArgumentsAtDollarAndTheirNamesAtTheFirstEquals)
{
    // Empty segments are skipped, a segment without '=' is stored under Default, and the name ends
    // at the first '='; the expected pairs show equals signs right after it dropped, while later
    // ones and spaces stay in the value.
    const struct
    {
        const char* text;
        QStringList pairs;
    } cases[] = {
        {"", {}},
        {"$$", {}},
        {"a=1", {"a|1"}},
        {"ApplicationPath=/srv/app$RegisterName=Shop$bare",
         {"ApplicationPath|/srv/app", "RegisterName|Shop", "Default|bare"}},
        {"$$a=1$$b=2$", {"a|1", "b|2"}},
        {"a=b=c", {"a|b=c"}},
        {"a==b", {"a|b"}},
        {"a=b==c", {"a|b==c"}},
        {"a=", {"a|"}},
        {"Filter=x = 1", {"Filter|x = 1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pairsOf(*CommandLine::parse(QLatin1String(c.text))), c.pairs) << c.text;
}

TEST(CommandLineTest, ARepeatedNameInAnyCaseIsTheDuplicateKeyError)
{
    // Names compare without case, so a and A collide, and two bare segments both land under
    // Default.
    for (const char* text : {"a=1$A=2", "RegisterName=x$registername=y", "one$two"}) {
        try {
            CommandLine::parse(QLatin1String(text));
            ADD_FAILURE() << text;
        } catch (const kv::Error& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("already exist"))) << text;
        }
    }
}

TEST(CommandLineTest, OnlyTheEmbeddingSwitchIsTheComponentStart)
{
    const struct
    {
        const char* text;
        bool embedding;
    } cases[] = {{"-Embedding", true},
                 {"  -Embedding\t", true},
                 {"-embedding", false},
                 {"-Embedding$a=1", false},
                 {"", false}};
    // Only the exact, case-sensitive switch standing alone counts; surrounding whitespace is
    // allowed.
    for (const auto& c : cases)
        EXPECT_EQ(CommandLine::isEmbedding(QLatin1String(c.text)), c.embedding) << c.text;
}

class CheckCommandLineTest : public kv::testing::CoreFixture
{};

TEST_F(CheckCommandLineTest, PathsAndNameComeFromTheArgumentsOrTheProgram)
{
    QObject program;
    program.setProperty("Path", QStringLiteral("/opt/kv"));
    program.setProperty("EXEName", QStringLiteral("KV_Application"));
    const struct
    {
        const char* line;
        const char* applicationPath;
        const char* startPath;
        const char* registerName;
    } cases[] = {
        {"", "/opt/kv", "/opt/kv", "KV_Application"},
        {"ApplicationPath=/srv/shop$RegisterName=Shop$bare", "/srv/shop", "/opt/kv", "Shop"},
        {"ApplicationPath=  $StartPath= $RegisterName=\t", "/opt/kv", " ", "KV_Application"},
        {"startpath=/srv/start", "/opt/kv", "/srv/start", "KV_Application"},
    };
    // Whitespace-only ApplicationPath and RegisterName fall back to the program's values while a
    // single-space StartPath is kept, names match without case, and the title is expected to equal
    // RegisterName in every case.
    for (const auto& c : cases) {
        Common::setSystemReference(QStringLiteral("CommandLineArguments"),
                                   CommandLine::parse(QLatin1String(c.line)));
        Common::prv_CheckCommandLine(program);
        EXPECT_EQ(Common::SystemValue(QStringLiteral("ApplicationPath")), c.applicationPath)
            << c.line;
        EXPECT_EQ(Common::SystemValue(QStringLiteral("StartPath")), c.startPath) << c.line;
        EXPECT_EQ(Common::SystemValue(QStringLiteral("RegisterName")), c.registerName) << c.line;
        EXPECT_EQ(Common::SystemValue(QStringLiteral("ApplicationTitle")), c.registerName)
            << c.line;
    }
}

TEST_F(CheckCommandLineTest, TheBusinessApplicationMustImplementTheContract)
{
    // A plain QObject lacks the business application contract, so TypeMismatch is raised and the
    // reference stays null.
    const kv::Error e =
        errorOf([] { Common::setBusinessApplication(std::make_shared<QObject>()); });
    EXPECT_EQ(e.number(), kv::ErrorNumber::TypeMismatch);
    EXPECT_EQ(Common::BusinessApplication(), nullptr);
}

} // namespace
