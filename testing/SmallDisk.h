#pragma once

#include <QString>

namespace kv::testing {

/// A small file system for the tests of a full disk: a tmpfs of a few hundred kilobytes in
/// a private user and mount namespace ("unshare -Urm"), so that nothing is mounted where
/// other programs see it and no privilege is needed where user namespaces are allowed.
///
/// The test runs twice: the outer run starts this test program again inside the namespace
/// and only reports the inner run's outcome; the inner run does the work on folder().
/// Use KV_ON_SMALL_DISK(kib) as the first statement of the test body.
class SmallDisk
{
public:
    enum class Outcome { Passed, Failed, Unavailable };

    /// The mounted folder in the inner run; empty in the outer one.
    static QString folder();
    /// Runs the current test again on a small disk of kib kibibytes; output receives what
    /// the inner run printed, or why it could not start.
    static Outcome runCurrentTest(int kib, QString& output);

    /// Takes every free byte of the small disk with a filler file.
    static void fill();
    /// Removes the filler file.
    static void release();
};

} // namespace kv::testing

/// Runs the rest of the test body on a small disk (see SmallDisk); skips where no file
/// system can be mounted.
#define KV_ON_SMALL_DISK(kib)                                                                      \
    if (::kv::testing::SmallDisk::folder().isEmpty()) {                                            \
        QString smallDiskOutput;                                                                   \
        switch (::kv::testing::SmallDisk::runCurrentTest(kib, smallDiskOutput)) {                  \
        case ::kv::testing::SmallDisk::Outcome::Unavailable:                                       \
            GTEST_SKIP() << "no small file system: " << smallDiskOutput.toStdString();             \
        case ::kv::testing::SmallDisk::Outcome::Failed:                                            \
            FAIL() << smallDiskOutput.toStdString();                                               \
        case ::kv::testing::SmallDisk::Outcome::Passed:                                            \
            return;                                                                                \
        }                                                                                          \
    }
