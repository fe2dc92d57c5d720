/*
 * Drives the demo's order filter dialog through scripted windows and checks what Filter returns,
 * what is kept in UnstructedStorage, and how stored filters come back. Each test queues a handler
 * that plays the user's part in frmFilter, then calls GetFilterParameters or
 * GetFilterLastSavedParameters. It then inspects the returned attribute collection, the caption
 * text and the count of stored rows. Some tests first edit the metadata through
 * changeApplicationFile to make a field mandatory or to turn attributes into sets. Every test runs
 * once on SQLite and once on PostgreSQL.
 */
#include "Filter.h"
#include "DemoFixture.h"
#include "FilterStore.h"
#include "frmFilter.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorOf.h>
#include <IDataObject.h>
#include <MetaDataRecords.h>
#include <ObjectEdit.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <Recordset.h>

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace kv::testing {
namespace {

const QString View = QStringLiteral("SalesOrderList");

IDataObject& dataOf(const ObjectEdit& panel)
{
    // Reads the panel's data object through IDataObject, so a test sees the values the dialog
    // holds, not only what its controls display.
    return *dynamic_cast<IDataObject*>(panel.DataObject().get());
}

/// Chooses the item with text in a combo as the user does.
void choose(ObjectEdit& panel, const QString& attribute, const QString& text)
{
    // A missing control or an unknown item text stops the test at the assertion. Emitting
    // activated after setCurrentIndex stands in for the user's pick, because Qt emits activated
    // only for user interaction.
    auto* combo = qobject_cast<QComboBox*>(panel.control(attribute));
    ASSERT_NE(combo, nullptr) << attribute.toStdString();
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

bool sameValue(const Variant& a, const Variant& b)
{
    // Two Nulls count as equal and a Null never equals a non-Null; only two non-Null values reach
    // equals.
    return a.isNull() ? b.isNull() : !b.isNull() && a.equals(b);
}

Variant valueOf(const CollectionW& parameters, const char* name)
{
    // Reads the Value of the named TClassAttribute record in a returned collection.
    return parameters.record<TClassAttribute>(QString::fromUtf8(name)).Value;
}

class FilterTest : public DemoFixture
{
protected:
    int storedRows()
    {
        // Counts the rows of every user stored under "Filter:" plus the view name, so per-user
        // tests see the total across users.
        return scalar(QStringLiteral("SELECT count(*) FROM UnstructedStorage WHERE Name = ?"),
                      {QStringLiteral("Filter:") + View})
            .toLong();
    }
    void store(const QString& data)
    {
        // Writes raw data as the current user's stored filter for the view, bypassing FilterStore
        // so that tests can plant data FilterStore itself would not write.
        if (auto rs = run(QStringLiteral("INSERT INTO UnstructedStorage (UserID, Name, Data) "
                                         "VALUES (?, ?, ?)"),
                          {Common::SystemValue(QStringLiteral("CurrentUserID")).toInt(),
                           QStringLiteral("Filter:") + View, data}))
            rs->Close();
    }

    Filter filter;
};

TEST_P(FilterTest, ChosenFilterIsReturnedRememberedAndOfferedAgain)
{
    // The factory must hand out an IFilter under the registered name, not only the class the tests
    // construct directly.
    const auto made = ObjectFactory::create(QStringLiteral("KV_FilterAndReport.Filter"));
    ASSERT_NE(dynamic_cast<IFilter*>(made.get()), nullptr);
    const QDate from(2024, 3, 1);
    // The handler picks a status, a customer and a start date, presses OK and returns the dialog's
    // own result, so the caller sees what cmdOK_Click decided rather than a forced acceptance.
    m_dialogs.queueWindow([&](QWidget& window) {
        auto& dialog = dynamic_cast<frmFilter&>(window);
        ObjectEdit& panel = *dialog.objectEdit();
        choose(panel, QStringLiteral("Status"), QStringLiteral("Отгружен"));
        choose(panel, QStringLiteral("Customer"), QStringLiteral("АО «Волжские мельницы»"));
        panel.control(QStringLiteral("DateFrom"))
            ->setProperty("Value", QDateTime(from, QTime(0, 0)));
        dialog.cmdOK_Click();
        return dialog.result();
    });
    QString filterText;
    const auto parameters =
        filter.GetFilterParameters(View, QStringLiteral("Заказы"), filterText, QString());

    ASSERT_NE(parameters, nullptr);
    // The first window's title is the caption passed in, followed by the FilterFormPostfix system
    // string.
    EXPECT_EQ(m_dialogs.windows().value(0), QStringLiteral("Заказы") + text("FilterFormPostfix"));
    // Picked items come back as their keys, 3 for the status and 2 for the customer; the date
    // comes back as an OLE date, and the untouched DateTo as Null.
    EXPECT_EQ(valueOf(*parameters, "Status").toLong(), 3);
    EXPECT_EQ(valueOf(*parameters, "Customer").toLong(), 2);
    EXPECT_DOUBLE_EQ(valueOf(*parameters, "DateFrom").toDate(), toOleDate(from));
    EXPECT_TRUE(valueOf(*parameters, "DateTo").isNull());
    // The caption joins "name: value" pairs with "; " in the order date, customer, status, and
    // writes the date as Variant's toString formats it.
    const QString expectedText =
        QStringLiteral("С даты: ") + Variant::fromDate(toOleDate(from)).toString() +
        QStringLiteral("; Клиент: АО «Волжские мельницы»; Статус: Отгружен");
    EXPECT_EQ(filterText, expectedText);
    // Accepting the dialog left exactly one stored row for the view.
    EXPECT_EQ(storedRows(), 1);
    // The list's query takes the filter as it comes.
    TClassView classView = m_metaData->GetClassViewProperties(View);
    // BasedClass is set before the view's recordset is fetched with the returned collection as its
    // filter; only order З-0002 meets all three conditions.
    classView.BasedClass = Variant(QStringLiteral("SalesOrder"));
    const auto rs = m_dataService->GetClassViewRecordset(
        classView, Variant(std::static_pointer_cast<QObject>(parameters)), -1);
    QStringList numbers;
    for (; !rs->IsEOF(); rs->MoveNext())
        numbers << rs->Fields(QStringLiteral("Номер")).Value().toString();
    rs->Close();
    EXPECT_EQ(numbers, QStringList{QStringLiteral("З-0002")});

    QString savedText;
    const auto saved = filter.GetFilterLastSavedParameters(View, QString(), savedText, QString());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(savedText, expectedText);
    // The saved filter must carry the same attribute names in the same order as the returned one,
    // with equal values, Nulls included.
    EXPECT_EQ(saved->Keys(), parameters->Keys());
    for (const QString& name : parameters->Keys())
        EXPECT_TRUE(sameValue(saved->record<TClassAttribute>(name).Value,
                              parameters->record<TClassAttribute>(name).Value))
            << name.toStdString();

    // The dialog starts from the remembered filter; Cancel changes nothing.
    QString shownStatus;
    Variant startCustomer;
    // The second handler records what the dialog starts with, then changes the status and cancels.
    m_dialogs.queueWindow([&](QWidget& window) {
        auto& dialog = dynamic_cast<frmFilter&>(window);
        shownStatus =
            qobject_cast<QComboBox*>(dialog.objectEdit()->control(QStringLiteral("Status")))
                ->currentText();
        startCustomer = dataOf(*dialog.objectEdit()).Value(QStringLiteral("Customer"));
        choose(*dialog.objectEdit(), QStringLiteral("Status"), QStringLiteral("Закрыт"));
        return static_cast<int>(QDialog::Rejected);
    });
    QString untouched = QStringLiteral("as before");
    // Cancel returns null and leaves the caller's text as it was, and the stored filter still
    // holds status 3, not the status picked before cancelling.
    EXPECT_EQ(filter.GetFilterParameters(View, QStringLiteral("Заказы"), untouched, QString()),
              nullptr);
    EXPECT_EQ(shownStatus, QStringLiteral("Отгружен"));
    EXPECT_EQ(startCustomer.toLong(), 2);
    EXPECT_EQ(untouched, QStringLiteral("as before"));
    const auto still = filter.GetFilterLastSavedParameters(View, QString(), savedText, QString());
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(valueOf(*still, "Status").toLong(), 3);
}

TEST_P(FilterTest, BrokenStoredFilterIsDroppedWithANotice)
{
    struct Case
    {
        const char* name;
        const char* data;
    };
    // Apart from the first, each case is a version-1-shaped record with one thing wrong, as its
    // name says: an attribute missing from the view, a type code that no longer fits the
    // attribute, a value that will not convert, or a higher version number.
    const Case cases[] = {
        {"not a filter at all", "garbage"},
        {"attribute no longer in the view",
         R"({"version":1,"text":"x","values":[{"name":"Region","type":0,"value":"North"}]})"},
        {"attribute of another type now",
         R"({"version":1,"text":"x","values":[{"name":"DateFrom","type":0,"value":"x"}]})"},
        {"value that no longer converts",
         R"({"version":1,"text":"x","values":[{"name":"Status","type":3,"value":"many"}]})"},
        {"written by a later version", R"({"version":2,"text":"x","values":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's row was deleted, as the storedRows check confirms, so each case
        // starts with exactly one stored row.
        store(QLatin1String(c.data));
        // The notice handler is queued before the read, because the read is what shows the notice.
        expectErrorWindow();
        QString filterText = QStringLiteral("unchanged");
        EXPECT_EQ(filter.GetFilterLastSavedParameters(View, QString(), filterText, QString()),
                  nullptr);
        EXPECT_EQ(filterText, QStringLiteral("unchanged"));
        EXPECT_EQ(storedRows(), 0);
        ASSERT_FALSE(shownErrors.isEmpty());
        // The notice is the MessageStoredFilterDropped string followed by the view name in angle
        // brackets.
        EXPECT_EQ(shownErrors.last(),
                  text("MessageStoredFilterDropped") + QStringLiteral(" <") + View + u'>');
        shownErrors.clear();
    }

    // The dialog opens all the same, empty.
    store(QStringLiteral("garbage"));
    // The handlers are queued in the order the windows are expected: first the notice about the
    // dropped row, then the filter dialog.
    expectErrorWindow();
    // Starts non-Null, so the check below proves that the dialog set Status to Null.
    Variant startStatus = Variant(1);
    m_dialogs.queueWindow([&](QWidget& window) {
        startStatus =
            dataOf(*dynamic_cast<frmFilter&>(window).objectEdit()).Value(QStringLiteral("Status"));
        return static_cast<int>(QDialog::Rejected);
    });
    QString filterText;
    EXPECT_EQ(filter.GetFilterParameters(View, QStringLiteral("Заказы"), filterText, QString()),
              nullptr);
    EXPECT_TRUE(startStatus.isNull());
    EXPECT_EQ(shownErrors.size(), 1);
}

TEST_P(FilterTest, FiltersAreKeptPerUserAndDeletedOnRequest)
{
    const auto attributes = m_metaData->GetFilterAttributeCollection(View);
    auto status = attributes->record<TClassAttribute>(QStringLiteral("Status"));
    status.Value = Variant(2);
    attributes->setItem(QStringLiteral("Status"), Variant::fromRecord(status));
    // Two writes by the same user leave one row and a write by a second user adds another, which
    // gives the count of 2 below.
    FilterStore::Write(View, *attributes, QStringLiteral("Статус: Подтверждён"));
    FilterStore::Write(View, *attributes, QStringLiteral("Статус: Подтверждён"));
    actAs(QStringLiteral("clerk"));
    FilterStore::Write(View, *attributes, QStringLiteral("clerk's"));
    EXPECT_EQ(storedRows(), 2);

    // Deleting as clerk removes only clerk's row, and the second delete, with nothing left to
    // delete, must not raise.
    filter.DeleteFilterStoreObject(View);
    QString filterText;
    EXPECT_EQ(filter.GetFilterLastSavedParameters(View, QString(), filterText, QString()), nullptr);
    filter.DeleteFilterStoreObject(View); // nothing stored: not an error

    // Back as Administrator, the earlier filter is intact with its value and caption.
    actAs(QStringLiteral("Administrator"));
    const auto kept = filter.GetFilterLastSavedParameters(View, QString(), filterText, QString());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(valueOf(*kept, "Status").toLong(), 2);
    EXPECT_EQ(filterText, QStringLiteral("Статус: Подтверждён"));

    // Before a login nothing is read or kept.
    Common::setSystemValue(QStringLiteral("CurrentUserID"), QString());
    // With CurrentUserID empty the read returns null, and the count staying at 1 shows that no row
    // was dropped or added.
    EXPECT_EQ(filter.GetFilterLastSavedParameters(View, QString(), filterText, QString()), nullptr);
    EXPECT_EQ(storedRows(), 1);
}

TEST_P(FilterTest, MandatoryFilterValueKeepsTheDialogOpen)
{
    // Makes DateFrom non-nullable in the metadata, so that OK with no date is refused.
    changeApplicationFile(QStringLiteral("metadata/Information.xml"),
                          QStringLiteral(R"(FieldCaption="С даты" Nullable="True")"),
                          QStringLiteral(R"(FieldCaption="С даты" Nullable="False")"));
    bool stayedOpen = false;
    // OK is pressed twice: first with no date, which must leave the dialog unaccepted, then after
    // a date is set, which accepts it.
    m_dialogs.queueWindow([&](QWidget& window) {
        auto& dialog = dynamic_cast<frmFilter&>(window);
        dialog.cmdOK_Click();
        stayedOpen = dialog.result() != QDialog::Accepted;
        dialog.objectEdit()
            ->control(QStringLiteral("DateFrom"))
            ->setProperty("Value", QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        dialog.cmdOK_Click();
        return dialog.result();
    });
    // The error window opens during the first cmdOK_Click while the dialog is still up, so its
    // handler comes after the dialog's.
    expectErrorWindow(); // shown over the dialog
    QString filterText;
    const auto parameters =
        filter.GetFilterParameters(View, QStringLiteral("Заказы"), filterText, QString());
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(shownErrors.size(), 1);
    // The error has to name the field by its caption.
    EXPECT_TRUE(shownErrors.first().contains(QStringLiteral("С даты")))
        << shownErrors.first().toStdString();
    ASSERT_NE(parameters, nullptr);
    EXPECT_DOUBLE_EQ(valueOf(*parameters, "DateFrom").toDate(), toOleDate(QDate(2024, 3, 5)));
}

TEST_P(FilterTest, TypedTextThatNamesNoItemKeepsTheDialogOpen)
{
    bool stayedOpen = false;
    QString kept;
    // Types a fragment of a customer name key by key into the combo's line edit, so that no item
    // matches. OK must then be refused with the typed text left in place, and only picking the
    // full item is accepted.
    m_dialogs.queueWindow([&](QWidget& window) {
        auto& dialog = dynamic_cast<frmFilter&>(window);
        auto* customer =
            qobject_cast<QComboBox*>(dialog.objectEdit()->control(QStringLiteral("Customer")));
        customer->lineEdit()->setFocus();
        for (const QChar c : QStringLiteral("Волжские"))
            QTest::sendKeyEvent(QTest::Click, customer->lineEdit(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        dialog.cmdOK_Click();
        stayedOpen = dialog.result() != QDialog::Accepted;
        kept = customer->currentText();
        choose(*dialog.objectEdit(), QStringLiteral("Customer"),
               QStringLiteral("АО «Волжские мельницы»"));
        dialog.cmdOK_Click();
        return dialog.result();
    });
    expectErrorWindow();
    QString filterText;
    const auto parameters =
        filter.GetFilterParameters(View, QStringLiteral("Заказы"), filterText, QString());
    EXPECT_TRUE(stayedOpen) << "the condition is not dropped";
    EXPECT_EQ(kept, QStringLiteral("Волжские"));
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_TRUE(shownErrors.first().contains(QStringLiteral("Клиент")))
        << shownErrors.first().toStdString();
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(valueOf(*parameters, "Customer").toLong(), 2);
}

/// Ticks the items with the given texts of a set list, as the user does.
void tick(ObjectEdit& panel, const QString& attribute, const QStringList& texts)
{
    // Each text has to match exactly one item; the check state is set directly, as a user's tick
    // leaves it.
    auto* list = qobject_cast<QListWidget*>(panel.control(attribute));
    ASSERT_NE(list, nullptr) << attribute.toStdString();
    for (const QString& text : texts) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        found.first()->setCheckState(Qt::Checked);
    }
}

QStringList ticked(const ObjectEdit& panel, const QString& attribute)
{
    QStringList texts;
    // A control that is not a QListWidget gives an empty list instead of failing, so a wrong
    // control type shows up as a mismatch in the expectations.
    if (const auto* list = qobject_cast<QListWidget*>(panel.control(attribute))) {
        for (int k = 0; k < list->count(); ++k) {
            if (list->item(k)->checkState() == Qt::Checked)
                texts << list->item(k)->text();
        }
    }
    return texts;
}

TEST_P(FilterTest, ReopenedDialogShowsTheAppliedSetsAndTheLabelFollowsTheValues)
{
    // Status and customer as sets: the list shows the orders of any ticked value.
    const QString file = QStringLiteral("metadata/Information.xml");
    // Four edits make Status and Customer sets: the view's conditions change from = @name to in
    // (@@name), and the attribute types become EnumSet and ReferenceSet. Each edit must find its
    // text and reloads the metadata.
    changeApplicationFile(file, QStringLiteral("Value=\"[SalesOrder].[Status] = @Status\""),
                          QStringLiteral("Value=\"[SalesOrder].[Status] in (@@Status)\""));
    changeApplicationFile(file, QStringLiteral("Value=\"[SalesOrder].[Customer] = @Customer\""),
                          QStringLiteral("Value=\"[SalesOrder].[Customer] in (@@Customer)\""));
    changeApplicationFile(
        file,
        QStringLiteral(
            R"(<Attribute Name="Status" Type="Enum" EnumName="OrderStatus" FieldCaption="Статус" Nullable)"),
        QStringLiteral(
            R"(<Attribute Name="Status" Type="EnumSet" EnumName="OrderStatus" FieldCaption="Статус" Nullable)"));
    changeApplicationFile(
        file,
        QStringLiteral(
            R"(<Attribute Name="Customer" Type="Reference" FieldCaption="Клиент" MasterClassName="Customer" MasterViewName="CustomerMasterList" Nullable)"),
        QStringLiteral(
            R"(<Attribute Name="Customer" Type="ReferenceSet" FieldCaption="Клиент" MasterClassName="Customer" MasterViewName="CustomerMasterList" Nullable)"));
    const QString customer = QStringLiteral("АО «Волжские мельницы»");
    const QString status = QStringLiteral("Отгружен");
    // With sets, the caption puts the customer before the status.
    const QString expectedText =
        QStringLiteral("Клиент: ") + customer + QStringLiteral("; Статус: ") + status;

    m_dialogs.queueWindow([&](QWidget& window) {
        auto& dialog = dynamic_cast<frmFilter&>(window);
        tick(*dialog.objectEdit(), QStringLiteral("Status"), {status});
        tick(*dialog.objectEdit(), QStringLiteral("Customer"), {customer});
        dialog.cmdOK_Click();
        return dialog.result();
    });
    QString filterText;
    auto parameters = filter.GetFilterParameters(View, QStringLiteral("Заказы"), filterText, {});
    ASSERT_NE(parameters, nullptr);
    // A set with one ticked item comes back as its key as a string, "3" and "2".
    EXPECT_EQ(valueOf(*parameters, "Status").toString(), QStringLiteral("3"));
    EXPECT_EQ(valueOf(*parameters, "Customer").toString(), QStringLiteral("2"));
    EXPECT_EQ(filterText, expectedText);

    // Reopened, the dialog shows both conditions ticked; OK keeps them and their text.
    QStringList shownStatus;
    QStringList shownCustomer;
    // Reopened, the dialog must show the same items ticked, and OK without changes must give the
    // same caption and values.
    m_dialogs.queueWindow([&](QWidget& window) {
        auto& dialog = dynamic_cast<frmFilter&>(window);
        shownStatus = ticked(*dialog.objectEdit(), QStringLiteral("Status"));
        shownCustomer = ticked(*dialog.objectEdit(), QStringLiteral("Customer"));
        dialog.cmdOK_Click();
        return dialog.result();
    });
    filterText.clear();
    parameters = filter.GetFilterParameters(View, QStringLiteral("Заказы"), filterText, {});
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(shownStatus, QStringList{status});
    EXPECT_EQ(shownCustomer, QStringList{customer});
    EXPECT_EQ(filterText, expectedText);
    EXPECT_EQ(valueOf(*parameters, "Status").toString(), QStringLiteral("3"));

    // A stored filter whose text went blank or stale is captioned from its values.
    FilterStore::Write(View, *parameters, QString());
    QString savedText = QStringLiteral("stale");
    ASSERT_NE(filter.GetFilterLastSavedParameters(View, QString(), savedText, QString()), nullptr);
    EXPECT_EQ(savedText, expectedText);
}

// Runs every FilterTest on both engines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, FilterTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         engineName);

} // namespace
} // namespace kv::testing
