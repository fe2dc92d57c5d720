/*
 * Tests StartPath::forProgram, which picks the folder whose metadata/System.xml exists: the
 * program's own folder first, then share/kv beside its bin folder, and the program folder when
 * neither holds the file.
 */
#include <StartPath.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kv::StartPath;

namespace {

QString folderIn(const QTemporaryDir& root, const char* relative)
{
    // cleanPath normalises the joined path so it can be compared exactly with what forProgram
    // returns.
    return QDir::cleanPath(root.path() + u'/' + QLatin1String(relative));
}

bool putSystemXml(const QString& folder)
{
    QFile file(folder + QStringLiteral("/metadata/System.xml"));
    // The metadata folder is made before the file is opened; opening for writing creates an empty
    // file, and only its existence is used.
    return QDir().mkpath(folder + QStringLiteral("/metadata")) && file.open(QIODevice::WriteOnly);
}

// A build tree keeps System.xml beside the program; an installed program finds it in
// share/kv beside its bin/.
TEST(StartPathTest, PrefersTheProgramsFolderThenTheInstalledSharedFolder)
{
    const struct
    {
        const char* name;
        bool besideProgram;
        bool installed;
        const char* expected;
    } cases[] = {
        {"build tree", true, false, "bin"},
        {"installed", false, true, "share/kv"},
        {"both", true, true, "bin"},
        {"neither", false, false, "bin"},
    };
    for (const auto& c : cases) {
        // A new temporary root per case keeps files from one case out of the next.
        const QTemporaryDir root;
        ASSERT_TRUE(QDir().mkpath(folderIn(root, "bin")));
        if (c.besideProgram) {
            ASSERT_TRUE(putSystemXml(folderIn(root, "bin")));
        }
        if (c.installed) {
            ASSERT_TRUE(putSystemXml(folderIn(root, "share/kv")));
        }
        EXPECT_EQ(StartPath::forProgram(folderIn(root, "bin")), folderIn(root, c.expected))
            << c.name;
    }
}

} // namespace
