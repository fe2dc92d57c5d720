/*
 * Tests DataObject on both database engines through the fixture. They cover new objects and their
 * evaluated defaults, save as insert then update with load reading back, saves through a class's
 * own named connection, and failed saves that leave nothing behind. They also cover custom
 * identifiers, detail rows, a refused head delete, parameter objects, the mandatory-field check,
 * groups and business objects created by name. The helpers newObject, loaded and save wrap
 * Initialize, then setID plus Load, then Save, so each test reads as a sequence of value puts
 * checked through scalar and rowCount. A last, unparameterised test calls DataObject::ConvertValue
 * on a table of cases and needs no database.
 */
#include "DataObjectFixture.h"

#include <CollectionW.h>
#include <Common.h>
#include <DataObject.h>
#include <ErrorOf.h>
#include <IBusinessObject.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <Recordset.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace kv::testing {

namespace {

// Today as an OLE date, the form toDate() returns, so date defaults that evaluate to the current
// day compare with it exactly.
double today()
{
    return toOleDate(QDate::currentDate());
}

/// A business object that only counts its creation.
class CountingBusinessObject : public QObject, public IBusinessObject
{
public:
    // Counts constructions over the whole process, so BusinessObjectIsCreatedByItsName compares
    // the count before and after rather than expecting an absolute number.
    static inline int created = 0;
    CountingBusinessObject() { ++created; }
    // The hooks do nothing; the tests only look at whether the object was built.
    void BeforeAddObject(std::shared_ptr<QObject>&, std::shared_ptr<QObject>&,
                         std::shared_ptr<QObject>&) override
    {}
    void BeforeEditObject(std::shared_ptr<QObject>&, std::shared_ptr<QObject>&, bool&) override {}
    void AfterFormLoad(QWidget*) override {}
};

} // namespace

class DataObjectTest : public DataObjectFixture
{
protected:
    // The source given to Initialize picks which definition supplies the attributes and defaults:
    // the stored class, a view filter or report parameters.
    std::shared_ptr<DataObject> newObject(const QString& className, int source = ClassSource)
    {
        auto object = std::make_shared<DataObject>();
        object->Initialize(source, className);
        return object;
    }

    // A fresh object of the class with the identifier set before Load; a missing row surfaces as
    // an Error, as LoadOfMissingRowIsClearError checks.
    std::shared_ptr<DataObject> loaded(const QString& className, const Variant& id)
    {
        auto object = newObject(className);
        object->setID(id);
        std::int32_t mode = 1;
        object->Load(mode);
        return object;
    }

    static void save(DataObject& object)
    {
        std::int32_t mode = 1;
        object.Save(mode);
    }
};

TEST_P(DataObjectTest, NewObjectStartsWithEvaluatedDefaults)
{
    const auto item = newObject(QStringLiteral("Item"));
    EXPECT_TRUE(item->ID().isNull());
    EXPECT_FALSE(item->IsParameterObject());
    EXPECT_EQ(item->Value(QStringLiteral("Kind")).typeName(), QStringLiteral("Long"));
    EXPECT_EQ(item->Value(QStringLiteral("Kind")).toLong(), 2);
    EXPECT_TRUE(item->Value(QStringLiteral("Flag")).toBool());
    EXPECT_DOUBLE_EQ(item->Value(QStringLiteral("Made")).toDate(), today());
    EXPECT_TRUE(item->Value(QStringLiteral("Qty")).isNull());
    EXPECT_EQ(item->AttributeCount(), 9);
    // AttributeProperties takes a Variant index; index 2 naming Qty pins the attribute order
    // coming from the metadata.
    EXPECT_EQ(item->AttributeProperties(Variant(std::int32_t(2))).Name, QStringLiteral("Qty"));
    EXPECT_EQ(item->GetCaptionAttributeValue(), QStringLiteral("Medium"));

    // Refused values leave the old ones.
    item->setValue(QStringLiteral("Kind"), Variant(QStringLiteral("many")));
    // 'many' does not convert to Long, so setValue refuses it and Kind keeps 2 instead of turning
    // null.
    EXPECT_EQ(item->Value(QStringLiteral("Kind")).toLong(), 2);
    item->setValue(QStringLiteral("Name"), Variant(QStringLiteral("short")));
    // 61 characters exceed Name's maximum length, so this put is refused and 'short' stays.
    item->setValue(QStringLiteral("Name"), Variant(QString(61, u'x')));
    EXPECT_EQ(item->Value(QStringLiteral("Name")).toString(), QStringLiteral("short"));
}

TEST_P(DataObjectTest, SaveInsertsThenUpdatesAndLoadReadsBack)
{
    // The name mixes quotes, a semicolon, a bracketed table name, a comment marker, Cyrillic,
    // guillemets and LIKE wildcards; reading it back unchanged with one row in the table checks
    // that none of it is taken as SQL.
    const QString name = QStringLiteral("O'Brien; DROP TABLE [TestItem]; -- «Ёлка» %_");
    const auto item = newObject(QStringLiteral("Item"));
    item->setValue(QStringLiteral("Name"), Variant(name));
    // Qty receives the string '12' and reads back as the number 12, converted when put.
    item->setValue(QStringLiteral("Qty"), Variant(QStringLiteral("12")));
    item->setValue(QStringLiteral("Price"), Variant(2.5));
    item->setValue(QStringLiteral("Stamp"), Variant::fromDate(45000.75));
    // Reads back as '3,1': the spaces around elements are dropped and the order is kept.
    item->setValue(QStringLiteral("Tags"), Variant(QStringLiteral(" 3, 1")));
    item->setValue(QStringLiteral("Flag"), Variant(false));
    save(*item);

    const Variant id = item->ID();
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(rowCount(QStringLiteral("TestItem")), 1);
    // Save also stamps columns that are not attributes: Updatetime is filled and User is 1 for the
    // fixture's session.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT [Updatetime] FROM [TestItem]")).isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT [User] FROM [TestItem]")).toLong(), 1);

    const auto copy = loaded(QStringLiteral("Item"), id);
    EXPECT_EQ(copy->Value(QStringLiteral("Name")).toString(), name);
    EXPECT_EQ(copy->Value(QStringLiteral("Qty")).toLong(), 12);
    EXPECT_DOUBLE_EQ(copy->Value(QStringLiteral("Price")).toDouble(), 2.5);
    EXPECT_NEAR(copy->Value(QStringLiteral("Stamp")).toDate(), 45000.75, 1e-6);
    // Made was never put, so the stored default comes back as today.
    EXPECT_DOUBLE_EQ(copy->Value(QStringLiteral("Made")).toDate(), today());
    EXPECT_EQ(copy->Value(QStringLiteral("Tags")).toString(), QStringLiteral("3,1"));
    // Load turns the stored Flag back into a Boolean Variant on both engines.
    EXPECT_EQ(copy->Value(QStringLiteral("Flag")).typeName(), QStringLiteral("Boolean"));
    EXPECT_FALSE(copy->Value(QStringLiteral("Flag")).toBool());

    // A second save of a loaded object is an update: the ID stays, the row count stays 1, and the
    // null Qty is written rather than skipped.
    copy->setValue(QStringLiteral("Qty"), Variant::null());
    save(*copy);
    EXPECT_EQ(copy->ID().toLong(), id.toLong());
    EXPECT_EQ(rowCount(QStringLiteral("TestItem")), 1);
    EXPECT_TRUE(loaded(QStringLiteral("Item"), id)->Value(QStringLiteral("Qty")).isNull());
}

TEST_P(DataObjectTest, ClassOnANamedDataSourceIsSavedAndLoadedThroughItsOwnConnection)
{
    // The archive database lives in its own temporary directory, removed when the test ends.
    QTemporaryDir archiveDir;
    ASSERT_TRUE(archiveDir.isValid());
    // A named source is an existing database; an empty file is an empty SQLite database.
    QFile archive(archiveDir.filePath("archive.db"));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    // Connection strings are keyed by source name; the test expects the Archived class to save and
    // load through the Archive source.
    m_dataService->setConnectionString(
        QStringLiteral("Archive"), QStringLiteral("sqlite:") + archiveDir.filePath("archive.db"));
    // The third argument of ExecuteSQL selects the named connection, so the table exists only in
    // the archive file.
    m_dataService->ExecuteSQL(QStringLiteral("CREATE TABLE [ArchiveItem] ([ID] integer IDENTITY "
                                             "PRIMARY KEY, [Title] varchar(50) NOT NULL)"),
                              Variant::missing(), QStringLiteral("Archive"));

    const auto item = newObject(QStringLiteral("Archived"));
    item->setValue(QStringLiteral("Title"), Variant(QStringLiteral("Архив 2024")));
    save(*item);

    // The row is in the archive's own database; the main database has no such table.
    const auto rs = m_dataService->ExecuteSQL(QStringLiteral("SELECT count(*) FROM [ArchiveItem]"),
                                              Variant::missing(), QStringLiteral("Archive"));
    EXPECT_EQ(rs->Fields(0).Value().toLong(), 1);
    rs->Close();
    // The main database has no ArchiveItem table, so this query raises Error.
    EXPECT_THROW(scalar(QStringLiteral("SELECT count(*) FROM [ArchiveItem]")), Error);
    EXPECT_EQ(loaded(QStringLiteral("Archived"), item->ID())->Value(QStringLiteral("Title")),
              Variant(QStringLiteral("Архив 2024")));
}

TEST_P(DataObjectTest, LoadOfMissingRowIsClearError)
{
    // errorOf runs the lambda and returns the Error it raised.
    const Error error =
        errorOf([&] { loaded(QStringLiteral("Item"), Variant(std::int32_t(404))); });
    // The message starts with the localised not-found text and names the missing identifier 404.
    EXPECT_TRUE(error.description().startsWith(
        Common::SystemString(QStringLiteral("ErrorMessageObjectNotFound"))))
        << error.description().toStdString();
    EXPECT_TRUE(error.description().contains(QStringLiteral("404")));
}

TEST_P(DataObjectTest, FailedSaveWritesNothingAndKeepsTheObjectNew)
{
    const auto item = newObject(QStringLiteral("Item"));
    // The name is mandatory in the table: the INSERT fails inside the transaction.
    errorOf([&] { save(*item); });
    EXPECT_TRUE(item->ID().isNull());
    EXPECT_EQ(rowCount(QStringLiteral("TestItem")), 0);

    // The same object saves normally once the name is set, so the failed attempt left no state on
    // it.
    item->setValue(QStringLiteral("Name"), Variant(QStringLiteral("kept")));
    save(*item);
    const auto copy = loaded(QStringLiteral("Item"), item->ID());
    copy->setValue(QStringLiteral("Name"), Variant::null());
    // An update that nulls Name fails the same way, and the stored row keeps 'kept'.
    errorOf([&] { save(*copy); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Name] FROM [TestItem]")).toString(),
              QStringLiteral("kept"));
    // The connection is usable again: nothing was left half done.
    copy->setValue(QStringLiteral("Name"), Variant(QStringLiteral("changed")));
    save(*copy);
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Name] FROM [TestItem]")).toString(),
              QStringLiteral("changed"));
}

TEST_P(DataObjectTest, CustomIdentifierIsRequiredAndInserted)
{
    const auto coded = newObject(QStringLiteral("Coded"));
    coded->setValue(QStringLiteral("Title"), Variant(QStringLiteral("first")));
    // Coded needs its identifier supplied before saving; without one the save raises a
    // UserCritical error with that system message and inserts nothing.
    const Error error = errorOf([&] { save(*coded); });
    EXPECT_EQ(error.significance(), UserCritical);
    EXPECT_EQ(error.description(),
              Common::SystemString(QStringLiteral("MessageShouldBeSetIDValue")));
    EXPECT_EQ(rowCount(QStringLiteral("TestCoded")), 0);

    // The prepared ID ' 77 ' is trimmed and converted, and the row is inserted with ID 77.
    coded->setPreparedID(Variant(QStringLiteral(" 77 ")));
    save(*coded);
    EXPECT_EQ(coded->ID().toLong(), 77);
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Title] FROM [TestCoded] WHERE [ID] = 77")).toString(),
              QStringLiteral("first"));
}

TEST_P(DataObjectTest, DetailGetsTheHeadIdentifierAndReferencedHeadCannotBeDeleted)
{
    // With this setting a constraint violation reports the constraint's name as its message, which
    // is why the refused delete reads ItemHasLines.
    Common::setUseConstraintNameAsMessage(true);
    const auto item = newObject(QStringLiteral("Item"));
    item->setValue(QStringLiteral("Name"), Variant(QStringLiteral("head")));
    save(*item);

    // setHeadID comes before Initialize: defaults are evaluated there, and Line's Item attribute
    // takes the head's ID from it.
    auto line = std::make_shared<DataObject>();
    line->setHeadID(item->ID().toLong());
    line->Initialize(ClassSource, QStringLiteral("Line"));
    EXPECT_EQ(line->Value(QStringLiteral("Item")).toLong(), item->ID().toLong());
    save(*line);
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Item] FROM [TestLine]")).toLong(),
              item->ID().toLong());

    std::int32_t mode = 1;
    // The head is still referenced by a line, so the delete fails through the constraint and its
    // row stays.
    const Error error = errorOf([&] { item->Delete(mode); });
    EXPECT_EQ(error.description(), QStringLiteral("ItemHasLines"));
    EXPECT_EQ(rowCount(QStringLiteral("TestItem")), 1);

    // Deleting the detail first lets the head be deleted.
    line->Delete(mode);
    item->Delete(mode);
    EXPECT_EQ(rowCount(QStringLiteral("TestItem")), 0);
    EXPECT_EQ(rowCount(QStringLiteral("TestLine")), 0);
}

TEST_P(DataObjectTest, ParameterObjectsKeepValuesAndWriteNothing)
{
    // ItemList's view filter is a parameter object with its own defaults, here Kind 3.
    const auto filter = newObject(QStringLiteral("ItemList"), ClassViewFilterSource);
    EXPECT_TRUE(filter->IsParameterObject());
    EXPECT_EQ(filter->Value(QStringLiteral("Kind")).toLong(), 3);
    filter->setValue(QStringLiteral("Kind"), Variant(std::int32_t(1)));
    std::int32_t mode = 0;
    // Save and Load on a parameter object touch no table: Kind keeps the value 1 put into it.
    filter->Save(mode);
    filter->Load(mode);
    EXPECT_EQ(filter->Value(QStringLiteral("Kind")).toLong(), 1);
    EXPECT_TRUE(filter->CheckNullable().isEmpty());

    // Report parameters evaluate defaults as well: OnDate is today, and TestItem still has no
    // rows.
    const auto report = newObject(QStringLiteral("Stock"), ReportParametersSource);
    EXPECT_DOUBLE_EQ(report->Value(QStringLiteral("OnDate")).toDate(), today());
    EXPECT_EQ(rowCount(QStringLiteral("TestItem")), 0);
}

TEST_P(DataObjectTest, NullableCheckNamesTheEmptyMandatoryCaptions)
{
    const auto item = newObject(QStringLiteral("Item"));
    item->setValue(QStringLiteral("Kind"), Variant::null());
    // The message lists the caption of every empty mandatory attribute after one space, comma
    // separated: Name's caption Наименование, then Kind.
    EXPECT_EQ(item->CheckNullable(),
              Common::SystemString(QStringLiteral("MessageFieldsMustBeFilled")) +
                  QStringLiteral(" Наименование, Kind"));
    item->setValue(QStringLiteral("Name"), Variant(QStringLiteral("x")));
    item->setValue(QStringLiteral("Kind"), Variant(std::int32_t(1)));
    EXPECT_TRUE(item->CheckNullable().isEmpty());
}

TEST_P(DataObjectTest, GroupsInDocumentOrderOfVisibleAttributes)
{
    // Groups come keyed in the order they first appear among visible attributes, Default then
    // Money.
    const auto groups = newObject(QStringLiteral("Item"))->Groups();
    EXPECT_EQ(groups->Keys(), (QStringList{QStringLiteral("Default"), QStringLiteral("Money")}));
}

TEST_P(DataObjectTest, BusinessObjectIsCreatedByItsName)
{
    // Broken names a business object class that no factory knows, so creating the object fails
    // with that name in the message.
    const Error error = errorOf([&] { newObject(QStringLiteral("Broken")); });
    EXPECT_TRUE(error.description().contains(QStringLiteral("No.SuchBusinessObject")))
        << error.description().toStdString();

    EXPECT_FALSE(newObject(QStringLiteral("Item"))->IsBusinessObjectExist());
    // With a factory registered under that name, creating Broken builds one business object; the
    // factory is unregistered at once, leaving the registry as it was.
    ObjectFactory::registerClass(QStringLiteral("No.SuchBusinessObject"),
                                 [] { return std::make_shared<CountingBusinessObject>(); });
    const int before = CountingBusinessObject::created;
    const auto broken = newObject(QStringLiteral("Broken"));
    ObjectFactory::unregisterClass(QStringLiteral("No.SuchBusinessObject"));
    EXPECT_TRUE(broken->IsBusinessObjectExist());
    EXPECT_EQ(CountingBusinessObject::created, before + 1);
}

// Each test above runs once per engine, named after the engine.
INSTANTIATE_TEST_SUITE_P(Engines, DataObjectTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) {
                             return std::string(info.param == Engine::SQLite ? "SQLite"
                                                                             : "PostgreSQL");
                         });

// Conversion on put needs no database.
struct ConversionCase
{
    TAttributeDataType type;
    Variant input;
    /// Missing: refused.
    Variant expected;
};

TEST(DataObjectConversion, ValuesConvertToTheAttributeTypeOrAreRefused)
{
    using T = TAttributeDataType;
    // Worked cases: empty or blank strings become null rather than refused; 3.5e12 does not fit a
    // Long; Enum 2.5 truncates to 2; Date 45000.75 drops its fraction to 45000.0 while Time keeps
    // only 0.25; EnumSet drops the spaces and the empty element; Boolean turns null into false.
    const ConversionCase cases[] = {
        {T::String, Variant(QStringLiteral("abcde")), Variant(QStringLiteral("abcde"))},
        {T::String, Variant(QStringLiteral("abcdef")), Variant::missing()},
        {T::String, Variant(QStringLiteral("")), Variant::null()},
        {T::Long, Variant(QStringLiteral("42")), Variant(std::int32_t(42))},
        {T::Long, Variant(QStringLiteral("4x")), Variant::missing()},
        {T::Long, Variant(QStringLiteral("  ")), Variant::null()},
        {T::Long, Variant(3.5e12), Variant::missing()},
        {T::Enum, Variant(2.5), Variant(std::int32_t(2))},
        {T::Float, Variant(QStringLiteral("x")), Variant::missing()},
        {T::Date, Variant::fromDate(45000.75), Variant::fromDate(45000.0)},
        {T::Date, Variant(QStringLiteral("not a date")), Variant::missing()},
        {T::Time, Variant::fromDate(45000.25), Variant::fromDate(0.25)},
        {T::EnumSet, Variant(QStringLiteral("1, 2,,3")), Variant(QStringLiteral("1,2,3"))},
        {T::ReferenceSet, Variant(QStringLiteral("1,a")), Variant::missing()},
        {T::Boolean, Variant::null(), Variant(false)},
        {T::Boolean, Variant(std::int16_t(1)), Variant(true)},
        {T::Boolean, Variant(QStringLiteral("maybe")), Variant::missing()},
    };
    for (const ConversionCase& c : cases) {
        TClassAttribute attribute;
        attribute.Name = QStringLiteral("A");
        attribute.Type = c.type;
        // A maximum length of 5 makes 'abcde' pass and 'abcdef' refused.
        attribute.FieldLengthMax = 5;
        // An empty optional means the value was refused.
        const auto result = DataObject::ConvertValue(attribute, c.input);
        // The label names the case in failure messages, since the loop itself has no names.
        const std::string label =
            "type " + std::to_string(int(c.type)) + " input " + c.input.typeName().toStdString();
        if (c.expected.isMissing()) {
            EXPECT_FALSE(result.has_value()) << label;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << label;
        EXPECT_EQ(result->typeName(), c.expected.typeName()) << label;
        // For an expected null only the type name is compared.
        if (!c.expected.isNull()) {
            EXPECT_TRUE(result->equals(c.expected)) << label;
        }
    }
}

} // namespace kv::testing
