// Saves that must never report success while the database kept nothing: an object deleted
// by another user meanwhile, a COMMIT that fails, text no engine stores as given, and
// numbers two users take at the same moment; and saves that fail half-way keep nothing.

#include "DataObjectFixture.h"
#include "LinesBusinessObject.h"

#include <Common.h>
#include <DataObject.h>
#include <ErrorOf.h>
#include <IBusinessObject.h>
#include <IDataObject.h>
#include <IDataService.h>
#include <ObjectFactory.h>
#include <Recordset.h>
#include <SalesOrderBusinessObject.h>
#include <TestFiles.h>

namespace kv::testing {

namespace {

// Packs the values into one array Variant, the form in which ExecuteSQL and scalar take the
// parameters for the statement's ? placeholders, in order.
Variant valuesOf(std::initializer_list<Variant> items)
{
    VariantArray array;
    array.items.assign(items.begin(), items.end());
    return Variant(std::move(array));
}

/// Numbers objects as an application does: the highest stored number plus one, read in
/// the saving transaction. Its first call uses a number read before (as a window shows
/// it), which another program has saved meanwhile.
class NumberingBusinessObject : public QObject, public IBusinessObject
{
public:
    // Static because the object factory builds the instance and the test keeps no pointer to it,
    // so the test sets and reads these fields instead; reset them before each use.
    static inline int calls = 0;
    // What the first call writes without reading the table, standing for a number read before the
    // saving transaction began.
    static inline int staleNumber = 0;

    void BeforeAddObject(std::shared_ptr<QObject>&, std::shared_ptr<QObject>&,
                         std::shared_ptr<QObject>&) override
    {}
    void BeforeEditObject(std::shared_ptr<QObject>&, std::shared_ptr<QObject>&, bool&) override {}
    void AfterFormLoad(QWidget*) override {}
    // Called inside the saving transaction, once per attempt. It returns false and sets nothing
    // for an existing object. For a new one, the first call writes staleNumber and each later call
    // reads the next number through the service the save passes in. With one stored row numbered
    // 1, the second call yields 2.
    bool BeforeSaveInTransaction(IDataObject& object, IDataService& service, bool isNew) override
    {
        if (!isNew)
            return false;
        int number = staleNumber;
        // Pre-increment: calls is 1 on the first call, so only the second and later calls query
        // the table.
        if (++calls > 1) {
            const auto rs = service.ExecuteSQL(
                QStringLiteral("SELECT isnull(max([Number]), 0) + 1 FROM [TestNumbered]"));
            // Field 0 is the single computed column of the query.
            number = rs->Fields(0).Value().toLong();
            // Closed before the hook returns and the save goes on with its own statements.
            rs->Close();
        }
        // Written into the object being saved, so the statement that stores the object carries
        // this number.
        object.setValue(QStringLiteral("Number"), Variant(number));
        return true;
    }
};

} // namespace

// Parameterized by engine through INSTANTIATE_TEST_SUITE_P at the end, so every test below runs
// once on each engine with the fixture's m_dataService and m_database.
class SaveIntegrityTest : public DataObjectFixture
{
protected:
    // Builds an unsaved object of the class from the class source; its ID stays null until a save
    // assigns one, as the failed-commit test relies on.
    std::shared_ptr<DataObject> newObject(const QString& className)
    {
        auto object = std::make_shared<DataObject>();
        object->Initialize(ClassSource, className);
        return object;
    }

    // Save takes its mode by non-const reference, so a local holds the value 1; Load is called the
    // same way.
    static void save(DataObject& object)
    {
        std::int32_t mode = 1;
        object.Save(mode);
    }

    /// A second program on the same database: a connection of its own.
    std::shared_ptr<DataService> otherProgram()
    {
        // Uses the same connection string but a DataService of its own, so its statements run on a
        // connection other than m_dataService's.
        auto other = std::make_shared<DataService>();
        other->setConnectionString(QString(), m_database->connectionString());
        return other;
    }

    /// Every row of the table, every column as text, in key order.
    QStringList rowsOf(const QString& table)
    {
        // Snapshots for comparison: each row is its columns joined with '|'. NULL is spelled out
        // so it differs from an empty string, and ordering by ID makes two snapshots of an
        // unchanged table equal.
        QStringList rows;
        const auto rs = m_dataService->ExecuteSQL(QStringLiteral("SELECT * FROM [") + table +
                                                  QStringLiteral("] ORDER BY [ID]"));
        for (; !rs->IsEOF(); rs->MoveNext()) {
            QStringList fields;
            for (int i = 0; i < rs->FieldCount(); ++i) {
                const Variant value = rs->Fields(i).Value();
                fields << (value.isNull() ? QStringLiteral("NULL") : value.toString());
            }
            rows << fields.join(u'|');
        }
        rs->Close();
        return rows;
    }

    // Saves a new Item with only a Name and returns the ID the save assigned; tests use it for
    // rows they refer to or must leave untouched.
    Variant savedItem(const QString& name)
    {
        const auto item = newObject(QStringLiteral("Item"));
        item->setValue(QStringLiteral("Name"), Variant(name));
        save(*item);
        return item->ID();
    }
};

TEST_P(SaveIntegrityTest, SavingAnObjectAnotherUserDeletedIsRefusedAndKeepsTheValues)
{
    const Variant id = savedItem(QStringLiteral("first"));
    const auto item = newObject(QStringLiteral("Item"));
    item->setID(id);
    std::int32_t mode = 1;
    item->Load(mode);

    const auto other = otherProgram();
    // The row vanishes after Load and before the edit is saved, on another connection.
    other->ExecuteSQL(QStringLiteral("DELETE FROM [TestItem] WHERE [ID] = ?"), valuesOf({id}));
    item->setValue(QStringLiteral("Name"), Variant(QStringLiteral("edited")));
    const Error error = errorOf([&] { save(*item); });

    EXPECT_TRUE(error.description().startsWith(
        Common::SystemString(QStringLiteral("ErrorMessageObjectNotFound"))))
        << error.description().toStdString();
    EXPECT_EQ(error.significance(), UserCritical);
    EXPECT_EQ(item->Value(QStringLiteral("Name")).toString(), QStringLiteral("edited"));
    EXPECT_EQ(item->ID().toLong(), id.toLong());
    // Zero rows shows the save did not fall back to inserting the object afresh.
    EXPECT_EQ(rowCount(QStringLiteral("TestItem")), 0);
}

TEST_P(SaveIntegrityTest, FailedCommitIsRolledBackAndTheNextSaveWorks)
{
    // Item 404 names a row the fresh TestItem table does not hold, so storing the object breaks
    // the foreign key; afterwards its ID must still be null.
    const auto pending = newObject(QStringLiteral("Pending"));
    pending->setValue(QStringLiteral("Item"), Variant(std::int32_t(404)));
    const Error error = errorOf([&] { save(*pending); });
    EXPECT_TRUE(error.description().contains(QStringLiteral("FOREIGN KEY"), Qt::CaseInsensitive))
        << error.description().toStdString();
    EXPECT_TRUE(pending->ID().isNull());

    // The data source is not left inside the failed transaction.
    const Variant id = savedItem(QStringLiteral("after"));
    // The same object, with the values it kept, must save once its Item exists; one row in each
    // table shows nothing of the failed attempt stayed.
    pending->setValue(QStringLiteral("Item"), id);
    save(*pending);
    EXPECT_EQ(rowCount(QStringLiteral("TestPending")), 1);
    EXPECT_EQ(rowCount(QStringLiteral("TestItem")), 1);
}

// Three cases: a NUL inside the text, a lone high surrogate at the end and a lone low surrogate at
// the start. Each must be refused both by the object's save, naming the field, and by a bare
// ExecuteSQL with the message alone.
TEST_P(SaveIntegrityTest, TextThatCannotBeStoredAsItIsIsRefusedWithItsField)
{
    const struct
    {
        QString text;
        const char* key;
    } cases[] = {
        {QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after"),
         "ErrorMessageTextHoldsNulCharacter"},
        // Half of an emoji, left by a box that cut the text inside the pair.
        {QStringLiteral("smile ") + QChar(0xD83D), "ErrorMessageTextHoldsBrokenCharacter"},
        {QChar(0xDE00) + QStringLiteral("Ж"), "ErrorMessageTextHoldsBrokenCharacter"},
    };
    for (const auto& c : cases) {
        const auto item = newObject(QStringLiteral("Item"));
        item->setValue(QStringLiteral("Name"), Variant(c.text));
        const Error error = errorOf([&] { save(*item); });
        const QString message = Common::SystemString(QString::fromLatin1(c.key));
        // Guards the check below: startsWith with an empty message is true for any description.
        ASSERT_FALSE(message.isEmpty()) << c.key;
        EXPECT_TRUE(error.description().startsWith(message)) << error.description().toStdString();
        // Besides the message, the description must contain this label, tying the refusal to the
        // field being saved.
        EXPECT_TRUE(error.description().contains(QStringLiteral("Наименование")));
        EXPECT_EQ(error.significance(), UserCritical);
        // The data service refuses the same text from any caller.
        const Error bound = errorOf([&] {
            m_dataService->ExecuteSQL(QStringLiteral("INSERT INTO [TestItem] ([Name], [Kind], "
                                                     "[Flag]) VALUES (?, 1, 1)"),
                                      valuesOf({Variant(c.text)}));
        });
        // Without a DataObject there is no field to name, so the description must equal the bare
        // message exactly.
        EXPECT_EQ(bound.description(), message);
    }
    // No case left a row, whether through the save or through ExecuteSQL.
    EXPECT_EQ(rowCount(QStringLiteral("TestItem")), 0);

    // A whole pair is a character like any other.
    const QString emoji = QString::fromUtf8("smile \xF0\x9F\x98\x80!");
    const Variant id = savedItem(emoji);
    // Reading the text back compares what was stored with the original, so neither half of the
    // pair was dropped or replaced.
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Name] FROM [TestItem] WHERE [ID] = ?"), valuesOf({id}))
                  .toString(),
              emoji);
}

TEST_P(SaveIntegrityTest, NumberAnotherProgramTookFirstIsTakenAgainInANewTransaction)
{
    // Registered only around newObject. The hook is still expected to run during the save after
    // the class is unregistered, so the object keeps what Initialize created.
    ObjectFactory::registerClass(QStringLiteral("Test.Numbering"),
                                 [] { return std::make_shared<NumberingBusinessObject>(); });
    NumberingBusinessObject::calls = 0;
    // The first attempt writes 1, which the other program's row already holds. The expectations
    // require the hook to run again, where it reads max 1 + 1 = 2.
    NumberingBusinessObject::staleNumber = 1;
    const auto numbered = newObject(QStringLiteral("Numbered"));
    ObjectFactory::unregisterClass(QStringLiteral("Test.Numbering"));
    // Another program saved number 1 after this window read it.
    otherProgram()->ExecuteSQL(QStringLiteral("INSERT INTO [TestNumbered] ([Number]) VALUES (1)"));

    save(*numbered);
    EXPECT_EQ(NumberingBusinessObject::calls, 2);
    EXPECT_EQ(numbered->Value(QStringLiteral("Number")).toLong(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Number] FROM [TestNumbered] WHERE [ID] = ?"),
                     valuesOf({numbered->ID()}))
                  .toLong(),
              2);
    // Two rows: the other program's 1 and this object's 2; the refused attempt left no row.
    EXPECT_EQ(rowCount(QStringLiteral("TestNumbered")), 2);
    // The error collection must stay empty, so a failure that was retried must not be recorded.
    EXPECT_EQ(Common::ErrorCount(), 0) << "the retried failure is no error of the save";
}

TEST_P(SaveIntegrityTest, AStatementFailingLateInTheSaveLeavesNothingOfTheObject)
{
    LinesBusinessObject::registerClass();
    const auto stored = newObject(QStringLiteral("LinedItem"));
    ObjectFactory::unregisterClass(LinesBusinessObject::ProgId);
    stored->setValue(QStringLiteral("Name"), Variant(QStringLiteral("stored")));
    stored->setValue(QStringLiteral("Qty"), Variant(std::int32_t(1)));
    save(*stored);
    save(*stored); // an edit: now with its detail rows
    // ASSERT ends the test here, since every case below compares against snapshots that must
    // already hold the detail rows.
    ASSERT_EQ(rowCount(QStringLiteral("TestLine")), LinesBusinessObject::Lines);
    // A second item row, so the snapshots also show that the failing saves touched no other row.
    savedItem(QStringLiteral("bystander"));

    // brokenLine makes LinesBusinessObject spoil that detail row, and 0 spoils none. linesWritten
    // is how many rows the afterLine hook must report before the error, which proves the failure
    // came after statements had already run.
    const struct
    {
        const char* what;
        int brokenLine;
        QString name;
        int linesWritten;
    } cases[] = {
        {"the last detail row names a missing head", LinesBusinessObject::Lines,
         QStringLiteral("edited"), LinesBusinessObject::Lines - 1},
        // Every detail row is written, then the head row's own statement is refused.
        {"the head row lacks its required name", 0, QString(), LinesBusinessObject::Lines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before each attempt; after the failure both tables must equal them row for row, so
        // every statement of that transaction was rolled back.
        const QStringList items = rowsOf(QStringLiteral("TestItem"));
        const QStringList lines = rowsOf(QStringLiteral("TestLine"));
        stored->setValue(QStringLiteral("Qty"), Variant(std::int32_t(2)));
        stored->setValue(QStringLiteral("Name"), Variant(c.name));
        LinesBusinessObject::brokenLine = c.brokenLine;
        int written = 0;
        LinesBusinessObject::afterLine = [&](int) { ++written; };

        const Error error = errorOf([&] { save(*stored); });

        // Reset before the next case and the final save. Clearing afterLine also drops its
        // reference to written, which goes out of scope at the end of each pass.
        LinesBusinessObject::brokenLine = 0;
        LinesBusinessObject::afterLine = nullptr;
        EXPECT_FALSE(error.description().isEmpty());
        EXPECT_EQ(written, c.linesWritten) << "the failure came later than the first statements";
        EXPECT_EQ(rowsOf(QStringLiteral("TestItem")), items);
        EXPECT_EQ(rowsOf(QStringLiteral("TestLine")), lines);
    }

    // Nothing of the failed transactions is left open: the next save keeps everything.
    stored->setValue(QStringLiteral("Name"), Variant(QStringLiteral("saved at last")));
    save(*stored);
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Name] FROM [TestItem] WHERE [ID] = ?"),
                     valuesOf({stored->ID()}))
                  .toString(),
              QStringLiteral("saved at last"));
    // After the final save with Qty 2, the number of detail notes starting with '2.' must equal
    // Lines.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM [TestLine] WHERE [Note] LIKE '2.%'")).toLong(),
        LinesBusinessObject::Lines);
}

TEST_P(SaveIntegrityTest, DemoOrdersCreatedAtTheSameMomentGetTheirOwnNumbers)
{
    // Runs the demo setup script on the test database; the orders it creates are what the numbers
    // below count on.
    m_dataService->ExecuteScript(readTextFile(QStringLiteral(KV_DEMO_SETUP_SQL)));
    // BeforeAddObject takes shared_ptr<QObject>& arguments, so the service is upcast once and
    // passed by reference.
    auto service = std::static_pointer_cast<QObject>(m_dataService);
    // Builds an order as the add window does: the business object proposes its number in
    // BeforeAddObject before the customer is set.
    const auto proposed = [&] {
        auto order = newObject(QStringLiteral("SalesOrder"));
        std::shared_ptr<QObject> object = order;
        std::shared_ptr<QObject> reserved;
        // A reference dynamic_cast, which throws std::bad_cast if the business object does not
        // implement IBusinessObject.
        dynamic_cast<IBusinessObject&>(*order->BusinessObject())
            .BeforeAddObject(object, service, reserved);
        order->setValue(QStringLiteral("Customer"), Variant(std::int32_t(1)));
        return order;
    };
    // Both windows opened before either was saved: both propose the same number.
    const auto first = proposed();
    const auto second = proposed();
    // NextNumber still returns the proposed value after both proposals, so proposing a number
    // reserves nothing.
    ASSERT_EQ(
        demo::SalesOrderBusinessObject::NextNumber(static_cast<IDataService&>(*m_dataService)),
        QString::fromUtf8("З-0013"));
    ASSERT_EQ(first->Value(QStringLiteral("Number")).toString(), QString::fromUtf8("З-0013"));
    ASSERT_EQ(second->Value(QStringLiteral("Number")).toString(), QString::fromUtf8("З-0013"));
    save(*first);
    // Its proposed number was just stored by the first order; the save must take the next free one
    // instead of failing.
    save(*second);
    EXPECT_EQ(first->Value(QStringLiteral("Number")).toString(), QString::fromUtf8("З-0013"));
    EXPECT_EQ(second->Value(QStringLiteral("Number")).toString(), QString::fromUtf8("З-0014"));
    // Fourteen distinct numbers: the twelve that existed before, plus the two new orders, which
    // hold different numbers.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(DISTINCT [Number]) FROM [SalesOrder]")).toLong(),
              14);

    // A number typed by the user is kept, and one in use is refused.
    const auto typed = proposed();
    typed->setValue(QStringLiteral("Number"), Variant(QString::fromUtf8("З-0001")));
    const Error duplicate = errorOf([&] { save(*typed); });
    EXPECT_TRUE(duplicate.description().contains(QStringLiteral("IX_SalesOrder_Number")))
        << duplicate.description().toStdString();
    // The refused order added no row.
    EXPECT_EQ(rowCount(QStringLiteral("SalesOrder")), 14);

    // A database whose numbers repeat from before the index keeps the first of each.
    m_dataService->ExecuteSQL(QStringLiteral("DROP INDEX [IX_SalesOrder_Number]"));
    m_dataService->ExecuteSQL(
        QString::fromUtf8("UPDATE [SalesOrder] SET [Number] = 'З-0001' WHERE [Number] = 'З-0002'"));
    m_dataService->ExecuteScript(readTextFile(QStringLiteral(KV_DEMO_SETUP_SQL)));
    EXPECT_EQ(
        scalar(QString::fromUtf8("SELECT [Number] FROM [SalesOrder] WHERE [ID] = 2")).toString(),
        QString::fromUtf8("З-0001/2"));
    EXPECT_EQ(
        scalar(QString::fromUtf8("SELECT [Number] FROM [SalesOrder] WHERE [ID] = 1")).toString(),
        QString::fromUtf8("З-0001"));
}

// Instantiates every TEST_P for both engines; the generator names each instance by engine instead
// of by index.
INSTANTIATE_TEST_SUITE_P(Engines, SaveIntegrityTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) {
                             // Only two values are listed, so any engine other than SQLite is
                             // named PostgreSQL.
                             return std::string(info.param == Engine::SQLite ? "SQLite"
                                                                             : "PostgreSQL");
                         });

} // namespace kv::testing
