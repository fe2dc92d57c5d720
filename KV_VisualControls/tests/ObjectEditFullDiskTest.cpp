// A save into a database whose disk is full: the user reads what happened, the stored
// object stays as it was, the panel keeps the edits, and the save succeeds once space is
// freed.

#include "ObjectEditFixture.h"

#include <Common.h>
#include <Recordset.h>
#include <SmallDisk.h>

#include <QLineEdit>

#include <functional>

namespace kv::testing {
namespace {

const QStringList Tables = {QStringLiteral("Customer"), QStringLiteral("SalesOrder"),
                            QStringLiteral("SystemEvent")};

class ObjectEditFullDiskTest : public ObjectEditFixture
{
protected:
    QString allTables()
    {
        QString text;
        for (const QString& table : Tables)
            text += table + u'\n' + tableText(table);
        return text;
    }

    void execute(const QString& sql)
    {
        if (auto rs = m_dataService->ExecuteSQL(sql))
            rs->Close();
    }

    /// Renames customer 1 in its panel and saves with the disk full, then again after
    /// release() freed space.
    void saveOnFullDisk(const std::function<void()>& fill, const std::function<void()>& release)
    {
        const auto edit = panel(QStringLiteral("Customer"));
        edit->DoEditObject(Variant(std::int32_t(1)));
        auto* name = qobject_cast<QLineEdit*>(edit->control(QStringLiteral("Name")));
        ASSERT_NE(name, nullptr);
        // Longer than before: the row needs more room than its page has left.
        const QString renamed = QString(100, QChar(u'Я'));
        name->setText(renamed);
        ASSERT_TRUE(edit->DataIsChanged());
        fill();
        const QString before = allTables();

        QString message;
        try {
            edit->DoSaveObject();
        } catch (const Error& e) {
            message = e.description();
        }
        Common::ClearErrorCollection();
        EXPECT_TRUE(
            message.startsWith(Common::SystemString(QStringLiteral("ErrorMessageDiskFull"))))
            << message.toStdString();
        EXPECT_EQ(allTables(), before);
        EXPECT_TRUE(edit->DataIsChanged());
        EXPECT_EQ(name->text(), renamed);

        release();
        EXPECT_NO_THROW(edit->DoSaveObject());
        EXPECT_FALSE(edit->DataIsChanged());
        EXPECT_EQ(scalar(QStringLiteral("SELECT [Name] FROM [Customer] WHERE [ID] = 1")), renamed);
    }
};

TEST_F(ObjectEditFullDiskTest, SaveOnAFullFileSystemFailsWithAMessageAndWorksOnceSpaceIsFreed)
{
    KV_ON_SMALL_DISK(2048);
    const QString path = SmallDisk::folder() + QStringLiteral("/demo.sqlite");
    execute(QStringLiteral("VACUUM INTO '%1'").arg(path));
    m_dataService->setConnectionString(QString(), QStringLiteral("sqlite:") + path);
    saveOnFullDisk(
        [this] {
            // An empty log: the save must take new room on the disk.
            execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            SmallDisk::fill();
        },
        [] { SmallDisk::release(); });
}

TEST_F(ObjectEditFullDiskTest, SaveBeyondTheDatabaseSizeLimitFailsWithAMessage)
{
    saveOnFullDisk(
        [this] {
            const QString pages = scalar(QStringLiteral("PRAGMA page_count"));
            execute(QStringLiteral("PRAGMA max_page_count = ") + pages);
            // Short rows fill the customers' pages to the brim.
            QString message;
            for (int i = 0; i < 5000 && message.isEmpty(); ++i) {
                try {
                    execute(QStringLiteral("INSERT INTO [Customer] ([Name]) VALUES ('f')"));
                } catch (const Error& e) {
                    message = e.description();
                }
            }
            Common::ClearErrorCollection();
            EXPECT_TRUE(
                message.startsWith(Common::SystemString(QStringLiteral("ErrorMessageDiskFull"))))
                << message.toStdString();
        },
        [this] { execute(QStringLiteral("PRAGMA max_page_count = 1000000")); });
}

} // namespace
} // namespace kv::testing
