// The per-user settings file on a full disk: the program tells the user once, keeps the
// settings saved before, and saves again once space is freed.

#include "ShellFixture.h"

#include <Common.h>
#include <SmallDisk.h>
#include <UserSettings.h>

#include <QDir>
#include <QFile>

namespace kv::testing {
namespace {

// An unreadable or missing file gives an empty array, so it compares equal to an empty file.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using SettingsOnFullDiskTest = ShellFixture;

TEST_F(SettingsOnFullDiskTest, AFailedWriteKeepsTheFileAndIsReportedOnce)
{
    KV_ON_SMALL_DISK(512);
    // The settings folder sits on the small disk, so filling that disk makes settings writes fail.
    const QString folder = SmallDisk::folder() + QStringLiteral("/settings");
    UserSettings::setFolder(folder);
    const QString app = Common::SystemValue(QStringLiteral("ApplicationTitle"));
    const QString file = UserSettings::filePath(app);
    // This save runs while space is free and gives the baseline content checked later.
    ASSERT_TRUE(UserSettings::save(app, QStringLiteral("System"), QStringLiteral("Last user login"),
                                   QStringLiteral("Administrator")));
    const QByteArray before = contentOf(file);

    SmallDisk::fill();
    // After the disk is filled, both a large multi-value save and a small single save must report
    // failure.
    EXPECT_FALSE(UserSettings::saveAll(app, QStringLiteral("SalesOrderList"),
                                       {{QStringLiteral("Name"), QString(3000, u'x')}}));
    EXPECT_FALSE(UserSettings::save(app, QStringLiteral("System"),
                                    QStringLiteral("Last user login"), QStringLiteral("clerk")));
    // The file must keep its earlier bytes, and the folder, counting hidden files, must hold only
    // that file, so no partial or temporary file is left.
    EXPECT_EQ(contentOf(file), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(file).fileName()});
    // Two failed writes produce exactly one message, ending with the file path in angle brackets.
    ASSERT_EQ(m_dialogs.messages().size(), 1);
    EXPECT_EQ(m_dialogs.messages()[0].text,
              Common::SystemString(QStringLiteral("ErrorMessageSettingsNotSaved")) +
                  QStringLiteral(" <") + file + u'>');

    // Once space is released, saving works again, the value reads back, and no further message is
    // shown.
    SmallDisk::release();
    EXPECT_TRUE(UserSettings::save(app, QStringLiteral("System"), QStringLiteral("Last user login"),
                                   QStringLiteral("clerk")));
    EXPECT_EQ(UserSettings::get(app, QStringLiteral("System"), QStringLiteral("Last user login")),
              QStringLiteral("clerk"));
    EXPECT_EQ(m_dialogs.messages().size(), 1);
}

} // namespace
} // namespace kv::testing
