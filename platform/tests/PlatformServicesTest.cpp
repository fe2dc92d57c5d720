/*
 * Tests the platform services one at a time. A message box is closed from a timer while it is
 * modal; text goes through the Cyrillic code page and back; classes are registered in and removed
 * from the object factory; per-user settings are saved, read, removed and checked for needless
 * rewrites through the file's modification time; and errors pass through nested traps while a
 * raise handler records them.
 */
#include <Dialogs.h>
#include <Error.h>
#include <ErrorTrap.h>
#include <ObjectFactory.h>
#include <UserSettings.h>
#include <Windows1251.h>

#include <TempSettings.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(DialogsTest, MessageBoxShowsItsTextAsPlainText)
{
    // A message names stored values; markup in them must show as typed.
    const QString text = QStringLiteral("Delete <img width=20000 height=20000>?");
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    // A zero-delay timer fires only once the box's modal event loop is running, so the lambda
    // finds the box as the active modal widget and closes it with No. An ASSERT here leaves only
    // the lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        shown = box->text();
        box->done(QMessageBox::No);
    });
    EXPECT_EQ(kv::Dialogs::instance().messageBox(text, QStringLiteral("Title"), kv::vbYesNo),
              kv::vbNo);
    // PlainText rather than AutoText means the markup in the text is shown as typed instead of
    // being rendered.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

TEST(Windows1251Test, CyrillicRoundTripsAndUnmappableBecomesQuestionMark)
{
    const QString text = QStringLiteral(u"Привет, Ёж! №5");
    const QByteArray bytes = kv::toWindows1251(text);
    // One byte per character, counting the ones that become '?'.
    ASSERT_EQ(bytes.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xCF);  // П
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 0xA8);  // Ё
    EXPECT_EQ(static_cast<unsigned char>(bytes[12]), 0xB9); // №
    EXPECT_EQ(kv::fromWindows1251(bytes), text);
    // The literal is split so that the hex escape ends at 88 and does not swallow the following
    // 'b'. The euro sign has a code in this page, while the CJK character has none and becomes
    // '?'.
    EXPECT_EQ(kv::toWindows1251(QStringLiteral(u"a€b漢")), QByteArray("a\x88"
                                                                      "b?"));
}

TEST(ObjectFactoryTest, CreatesRegisteredClassesWithoutRegardToCase)
{
    // The class is registered under one spelling and looked up under another, which shows that
    // lookup ignores case.
    kv::ObjectFactory::registerClass(QStringLiteral("Test.Thing"), [] {
        auto object = std::make_shared<QObject>();
        object->setObjectName(QStringLiteral("thing"));
        return object;
    });
    EXPECT_EQ(kv::ObjectFactory::create(QStringLiteral("test.THING"))->objectName(), "thing");
    // After unregistering, the same name must fail with CantCreateObject and an automation-style
    // description.
    kv::ObjectFactory::unregisterClass(QStringLiteral("Test.Thing"));
    try {
        kv::ObjectFactory::create(QStringLiteral("Test.Thing"));
        FAIL() << "an unknown ProgID must raise";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::ErrorNumber::CantCreateObject);
        EXPECT_TRUE(e.description().contains("ActiveX component can"));
    }
}

TEST(UserSettingsTest, ReadsDefaultsAndKeepsKeysWithSpecialCharacters)
{
    kv::testing::TempSettings settings;
    const QString app = QStringLiteral("Demo App");
    EXPECT_EQ(kv::UserSettings::get(app, "System", "Last user login", "none"), "none");
    kv::UserSettings::save(app, "System", "Last user login", "admin");
    // A key with percent signs, a dot, a slash and a backslash must come back as stored.
    kv::UserSettings::save(app, "System", "%%%100.a/b\\c", "scrambled");
    kv::UserSettings::save(app, "Start Form", "ListScaleWidth", "1200");
    EXPECT_EQ(kv::UserSettings::get(app, "System", "Last user login"), "admin");
    EXPECT_EQ(kv::UserSettings::get(app, "System", "%%%100.a/b\\c"), "scrambled");
    // A prefix of that key finds nothing, so the key is not split at '.' or '/'.
    EXPECT_EQ(kv::UserSettings::get(app, "System", "%%%100.a"), "");
    EXPECT_EQ(kv::UserSettings::get(app, "Start Form", "ListScaleWidth"), "1200");
    // Another application name has settings of its own.
    EXPECT_EQ(kv::UserSettings::get("Other", "System", "Last user login"), "");
    kv::UserSettings::remove(app, "System", "Last user login");
    EXPECT_EQ(kv::UserSettings::get(app, "System", "Last user login", "gone"), "gone");
}

/// Dates the file back to 2000: any later write gives it the time of now.
void dateBack(const QString& path)
{
    QFile file(path);
    // The file must be open before setFileTime can change its modification time.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                                 QFileDevice::FileModificationTime));
}

bool writtenSinceDatedBack(const QString& path)
{
    // Any write after dateBack stamps the current time, so the year no longer reads 2000.
    return QFileInfo(path).lastModified().date().year() != 2000;
}

TEST(UserSettingsTest, WritesTheFileOnlyWhenAValueChanges)
{
    kv::testing::TempSettings settings;
    const QString app = QStringLiteral("Batch");
    const QString file = kv::UserSettings::filePath(app);
    kv::UserSettings::saveAll(app, "List", {{"Name", "1200"}, {"Frozen cols", "1"}});
    dateBack(file);
    // Both calls save values equal to what is stored, so the file must keep its dated-back time.
    kv::UserSettings::saveAll(app, "List", {{"Name", "1200"}, {"Frozen cols", "1"}});
    kv::UserSettings::save(app, "List", "Name", "1200");
    EXPECT_FALSE(writtenSinceDatedBack(file));
    // An empty text is a value of its own, unlike a key never stored.
    kv::UserSettings::saveAll(app, "List", {{"Name", "1500"}, {"Note", ""}});
    EXPECT_TRUE(writtenSinceDatedBack(file));
    EXPECT_EQ(kv::UserSettings::get(app, "List", "Name"), "1500");
    EXPECT_EQ(kv::UserSettings::get(app, "List", "Frozen cols"), "1");
    EXPECT_EQ(kv::UserSettings::get(app, "List", "Note", "absent"), "");
}

TEST(ErrorTrapTest, RaisesWithTheTrappingSourceThroughTheHandler)
{
    QStringList recorded;
    // Records every raise together with the source that trapped it, which shows the order of the
    // handler calls.
    kv::setRaiseHandler([&](const kv::Error& e, const QString& source) {
        recorded << e.description() + "@" + source;
    });
    try {
        // The inner trap reports first, with its own source; the error is then raised again and
        // reaches the caller with the outer source.
        kv::trap(QStringLiteral("Outer::Run"), [] {
            kv::trap(QStringLiteral("Inner::Step"),
                     []() -> int { throw kv::Error(10, QStringLiteral("boom")); });
        });
        FAIL() << "the error must reach the caller";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.source(), "Outer::Run");
        EXPECT_EQ(e.description(), "boom");
    }
    EXPECT_EQ(recorded, QStringList({"boom@Inner::Step", "boom@Outer::Run"}));

    recorded.clear();
    // A standard exception comes out as a kv::Error whose description is its what() text.
    EXPECT_THROW(kv::trap(QStringLiteral("Std::Thing"), [] { throw std::runtime_error("std"); }),
                 kv::Error);
    EXPECT_EQ(recorded, QStringList({"std@Std::Thing"}));
    // With nothing thrown, trap passes the lambda's result through.
    EXPECT_EQ(kv::trap(QStringLiteral("Fine"), [] { return 7; }), 7);
    // The handler captures the local list by reference, so it must be removed before that list
    // goes out of scope.
    kv::setRaiseHandler({});
}

} // namespace
