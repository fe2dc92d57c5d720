/*
 * Runs a GoogleTest case on a tiny tmpfs. runCurrentTest starts this program again under "unshare
 * -Urm" with a shell that mounts the tmpfs, prints a mark and runs only the current test. The
 * inner run finds the mount point in the environment through folder(). The outer run judges the
 * outcome only from what was printed and the exit status. fill and release are meant for the inner
 * run, to make the disk full and free again.
 */
#include "SmallDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kv::testing {

namespace {

const char* const FolderVariable = "KV_SMALL_DISK";
const QByteArray MountedMark = "kv-small-disk-mounted";

QString fillerPath()
{
    return QDir(SmallDisk::folder()).filePath(QStringLiteral("filler"));
}

QString currentTestName()
{
    // current_test_info is null outside a running test, so these helpers must be called from a
    // test body.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
}

} // namespace

QString SmallDisk::folder()
{
    return qEnvironmentVariable(FolderVariable);
}

SmallDisk::Outcome SmallDisk::runCurrentTest(int kib, QString& output)
{
    // The folder exists outside as an empty mount point. Only the inner namespace mounts over it,
    // and QTemporaryDir removes it afterwards.
    QTemporaryDir mountPoint;
    if (!mountPoint.isValid()) {
        output = mountPoint.errorString();
        return Outcome::Unavailable;
    }
    // The mount lives and dies with the namespace of the inner run.
    const QString script = QStringLiteral("mount -t tmpfs -o size=%1k kv-small-disk \"$1\" || "
                                          "exit 97; echo %2; shift; exec \"$@\"")
                               .arg(kib)
                               .arg(QString::fromLatin1(MountedMark));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(FolderVariable), mountPoint.path());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                   QStringLiteral("sh"), mountPoint.path(), QCoreApplication::applicationFilePath(),
                   QStringLiteral("--gtest_filter=") + currentTestName()});
    if (!process.waitForStarted()) {
        output = QStringLiteral("unshare: ") + process.errorString();
        return Outcome::Unavailable;
    }
    const bool finished = process.waitForFinished(120000);
    const QByteArray printed = process.readAll();
    output = QString::fromLocal8Bit(printed);
    // Without the mark the mount never happened, for example where user namespaces are not
    // allowed. That counts as unavailable even if the run hung.
    if (!printed.contains(MountedMark))
        return Outcome::Unavailable;
    // The inner run has 120 seconds.
    if (!finished) {
        process.kill();
        output += QStringLiteral("\n(the run on the small disk did not finish)");
        return Outcome::Failed;
    }
    // A skip inside the inner run becomes a skip outside.
    if (printed.contains("[  SKIPPED ]"))
        return Outcome::Unavailable;
    const bool passed = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                        printed.contains("[  PASSED  ] 1 test");
    return passed ? Outcome::Passed : Outcome::Failed;
}

void SmallDisk::fill()
{
    const int fd = ::open(QFile::encodeName(fillerPath()).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << "cannot create the filler file";
    const std::vector<char> block(64 * 1024, 'f');
    // Ever smaller writes take the last partial page too.
    for (std::size_t size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.data(), size) > 0) {
        }
    }
    // errno is saved because close may change it.
    const int lastError = errno;
    ::close(fd);
    // ENOSPC confirms that the disk is really full.
    EXPECT_EQ(lastError, ENOSPC);
}

void SmallDisk::release()
{
    EXPECT_TRUE(QFile::remove(fillerPath()));
}

} // namespace kv::testing
