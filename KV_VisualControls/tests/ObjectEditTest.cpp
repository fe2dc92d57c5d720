/*
 * Drives the edit panel on the demo application through its public methods and its child controls,
 * as a user or a host window would. The tests create, edit, view and save orders, customers and
 * order lines, fill filter and report parameters, and read what the controls show. Each test
 * builds a shown panel through the fixture and loads an object. It then changes controls, or the
 * data object directly, and checks the data object, the stored rows, and the signals and dialogs
 * the panel raised. Several tests first rewrite the copied metadata so the panel is built from a
 * changed class.
 */
#include "ObjectEditFixture.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorOf.h>
#include <IDataObject.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <Twips.h>

#include <Recordset.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>

namespace kv::testing {

namespace {

// The panel must already hold a data object, since the cast result is dereferenced directly.
IDataObject& dataOf(const ObjectEdit& edit)
{
    return *dynamic_cast<IDataObject*>(edit.DataObject().get());
}

// Returns the attribute's control as a line box; the attribute must have been given one.
QLineEdit& lineOf(const ObjectEdit& edit, const QString& attribute)
{
    auto* line = qobject_cast<QLineEdit*>(edit.control(attribute));
    EXPECT_NE(line, nullptr) << attribute.toStdString();
    return *line;
}

// Returns the attribute's control as a combo box; the attribute must have been given one.
QComboBox& comboOf(const ObjectEdit& edit, const QString& attribute)
{
    auto* combo = qobject_cast<QComboBox*>(edit.control(attribute));
    EXPECT_NE(combo, nullptr) << attribute.toStdString();
    return *combo;
}

/// Types text as the user does (QTest's key clicks know only ASCII).
void typeText(QWidget& widget, const QString& text)
{
    // Sends one key event per character, carrying the character as the event text, so Cyrillic
    // letters arrive as typed text.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

/// Counts the panel's events in the order they come.
struct EventLog
{
    // Tests compare the whole list, so an extra, missing or reordered signal fails them.
    QStringList events;

    // Each handler appends its signal's name. The signals' arguments are ignored.
    explicit EventLog(ObjectEdit& edit)
    {
        QObject::connect(&edit, &ObjectEdit::BeforeSaveObject,
                         [this](auto&) { events << QStringLiteral("BeforeSaveObject"); });
        QObject::connect(&edit, &ObjectEdit::ObjectSaved,
                         [this](auto&) { events << QStringLiteral("ObjectSaved"); });
        QObject::connect(&edit, &ObjectEdit::WantSaveFilter,
                         [this](auto&) { events << QStringLiteral("WantSaveFilter"); });
        QObject::connect(&edit, &ObjectEdit::WantCloseForm,
                         [this] { events << QStringLiteral("WantCloseForm"); });
    }
};

} // namespace

// Uses the fixture unchanged, so each test gets a fresh demo database and panel.
class ObjectEditTest : public ObjectEditFixture
{};

TEST_F(ObjectEditTest, NewOrderIsFilledByItsBusinessObjectAndSpreadOverTabs)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    // A new order is filled with the next number, today's date and the status "Новый". None of
    // this counts as a change.
    edit->DoCreateObject();

    EXPECT_EQ(lineOf(*edit, QStringLiteral("Number")).text(), QStringLiteral("З-0013"));
    EXPECT_DOUBLE_EQ(dataOf(*edit).Value(QStringLiteral("OrderDate")).toDate(),
                     toOleDate(QDate::currentDate()));
    EXPECT_EQ(comboOf(*edit, QStringLiteral("Status")).currentText(), QStringLiteral("Новый"));
    EXPECT_FALSE(edit->DataIsChanged());

    // Captions mark mandatory attributes; the type decides the control.
    EXPECT_EQ(edit->caption(QStringLiteral("Number"))->text(), QStringLiteral("Номер *"));
    EXPECT_EQ(edit->caption(QStringLiteral("Comment"))->text(), QStringLiteral("Комментарий"));
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(edit->control(QStringLiteral("Comment"))), nullptr);
    QComboBox& customer = comboOf(*edit, QStringLiteral("Customer"));
    // A mandatory reference offers only the 15 customers, and index -1 means none is chosen yet.
    EXPECT_EQ(customer.count(), 15) << "a mandatory reference has no empty first item";
    EXPECT_EQ(customer.currentIndex(), -1);

    // Groups on tabs: the second group waits off to the left until its tab is chosen.
    ASSERT_EQ(edit->tabs()->count(), 2);
    EXPECT_EQ(edit->tabs()->tabText(1), QStringLiteral("Примечания"));
    QWidget* comment = edit->control(QStringLiteral("Comment"));
    // Controls of a group whose tab is not chosen sit at a negative x and are hidden. Choosing the
    // tab brings them in and moves the first tab's controls out.
    EXPECT_LT(comment->x(), 0);
    EXPECT_FALSE(comment->isVisible());
    edit->tabs()->setCurrentIndex(1);
    EXPECT_GT(comment->x(), 0);
    EXPECT_TRUE(comment->isVisible());
    EXPECT_LT(edit->control(QStringLiteral("Number"))->x(), 0);
    edit->tabs()->setCurrentIndex(0);

    // Two controls of one group: the second starts 20 twips below the first.
    const QWidget* number = edit->control(QStringLiteral("Number"));
    const QWidget* date = edit->control(QStringLiteral("OrderDate"));
    // Twenty twips are converted to pixels, and the one-pixel tolerance absorbs rounding.
    EXPECT_NEAR(date->y(), number->y() + number->height() + twipsToPixelsY(20), 1);

    int height = 0;
    int width = 0;
    // GetControlsMaxSize reports twips. With the comment's bottom at 3000 twips, the height must
    // be at least 3570: 600 twips for the tabs minus 30 of tolerance.
    edit->GetControlsMaxSize(height, width);
    const double commentBottom = pixelsToTwipsY(comment->y() + comment->height());
    EXPECT_GE(height, commentBottom + 600 - 30) << "room for the tabs";
    EXPECT_GT(width, pixelsToTwipsX(customer.x() + customer.width()));

    // The first input has the focus; the tab order follows the attributes.
    EXPECT_EQ(edit->focusProxy(), number);
    EXPECT_EQ(number->nextInFocusChain(), date);
}

TEST_F(ObjectEditTest, EditedValuesAreStoredVerbatimAndSaved)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    EventLog log(*edit);
    // Order 2 is an open order, so the panel is editable.
    edit->DoEditObject(Variant(std::int32_t(2)));
    QLineEdit& number = lineOf(*edit, QStringLiteral("Number"));
    EXPECT_EQ(number.text(), QStringLiteral("З-0002"));

    // Blanks around a word: the box keeps them, the value does not.
    number.setText(QStringLiteral("  З-77  "));
    EXPECT_EQ(number.text(), QStringLiteral("  З-77  "));
    // The data object holds the text without the surrounding blanks, and the panel counts as
    // changed.
    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Number")).toString(), QStringLiteral("З-77"));
    EXPECT_TRUE(edit->DataIsChanged());

    // A pasted line ends in a break, which goes with the blanks; a break inside is refused.
    number.setText(QStringLiteral("O'Hara; DROP\r\n"));
    EXPECT_EQ(number.text(), QStringLiteral("O'Hara; DROP"));
    // The break inside is refused, so the box keeps the previous text. That is why the expected
    // value is the same as before.
    number.setText(QStringLiteral("O'Hara;\n DROP"));
    EXPECT_EQ(number.text(), QStringLiteral("O'Hara; DROP"));
    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Number")).toString(),
              QStringLiteral("O'Hara; DROP"));
    // Quotes, semicolons, a comment marker, SQL wildcards and a line break, so the check shows the
    // comment is stored character for character.
    const QString comment =
        QStringLiteral("Ёлки; '); DELETE FROM [SalesOrder]; --\n«вторая» строка %_");
    auto* commentBox = qobject_cast<QPlainTextEdit*>(edit->control(QStringLiteral("Comment")));
    commentBox->setPlainText(comment);
    comboOf(*edit, QStringLiteral("Status")).setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated. The item at index 2 stands for the stored
    // value 3.
    Q_EMIT comboOf(*edit, QStringLiteral("Status")).activated(2);
    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Status")).toLong(), 3);

    const int eventsBefore = scalar(QStringLiteral("SELECT count(*) FROM [SystemEvent]")).toInt();
    edit->DoSaveObject();
    // The save raises exactly BeforeSaveObject and then ObjectSaved. The order count staying 12
    // shows an update, not an insert, and exactly one system event is logged.
    EXPECT_EQ(log.events,
              (QStringList{QStringLiteral("BeforeSaveObject"), QStringLiteral("ObjectSaved")}));
    EXPECT_FALSE(edit->DataIsChanged());
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Number] FROM [SalesOrder] WHERE [ID] = 2")),
              QStringLiteral("O'Hara; DROP"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Comment] FROM [SalesOrder] WHERE [ID] = 2")), comment);
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Status] FROM [SalesOrder] WHERE [ID] = 2")),
              QStringLiteral("3"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM [SalesOrder]")), QStringLiteral("12"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM [SystemEvent]")).toInt(),
              eventsBefore + 1);

    // Clearing the box stores Null.
    commentBox->setPlainText(QString());
    EXPECT_TRUE(dataOf(*edit).Value(QStringLiteral("Comment")).isNull());
}

TEST_F(ObjectEditTest, TypedEnumerationTextIsMatchedOnLeavingAndDatesArePut)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(3)));
    QComboBox& status = comboOf(*edit, QStringLiteral("Status"));
    status.lineEdit()->setFocus();
    status.lineEdit()->selectAll();
    // While typing, the lowercase text matches no item, so no item is chosen and the data is Null.
    typeText(*status.lineEdit(), QStringLiteral("закрыт"));
    EXPECT_EQ(status.currentIndex(), -1);
    EXPECT_TRUE(dataOf(*edit).Value(QStringLiteral("Status")).isNull());
    // Leaving the box matches the typed text to the item "Закрыт" regardless of case, and the data
    // takes its value 4.
    lineOf(*edit, QStringLiteral("Number")).setFocus();
    EXPECT_EQ(status.currentText(), QStringLiteral("Закрыт"));
    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Status")).toLong(), 4);

    // A text that names no item is cleared on leaving.
    status.lineEdit()->setFocus();
    status.lineEdit()->selectAll();
    typeText(*status.lineEdit(), QStringLiteral("потерян"));
    lineOf(*edit, QStringLiteral("Number")).setFocus();
    // Text that matches no item is cleared when the box is left.
    EXPECT_EQ(status.currentText(), QString());

    QWidget* date = edit->control(QStringLiteral("OrderDate"));
    // The date control is driven through its Value property. The data object stores the date as an
    // OLE date, and that counts as a change.
    date->setProperty("Value", QDateTime(QDate(2025, 1, 31), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(dataOf(*edit).Value(QStringLiteral("OrderDate")).toDate(),
                     toOleDate(QDate(2025, 1, 31)));
    EXPECT_TRUE(edit->DataIsChanged());
}

TEST_F(ObjectEditTest, TextTypedIntoAListBoxCountsWhenSavingWithoutLeavingIt)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(3)));
    QComboBox& status = comboOf(*edit, QStringLiteral("Status"));
    status.lineEdit()->setFocus();
    status.lineEdit()->selectAll();
    typeText(*status.lineEdit(), QStringLiteral("закрыт"));
    // Ctrl+S while the box still has the focus.
    QTest::keyClick(status.lineEdit(), Qt::Key_S, Qt::ControlModifier);
    // Ctrl+S with the focus still in the box applies the typed text first. So "Закрыт" is matched,
    // stored as 4, and the panel is unchanged afterwards.
    EXPECT_EQ(status.currentText(), QStringLiteral("Закрыт"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Status] FROM [SalesOrder] WHERE [ID] = 3")),
              QStringLiteral("4"));
    EXPECT_FALSE(edit->DataIsChanged());
}

TEST_F(ObjectEditTest, RefusedValueIsShownBackAndChangesNothing)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(2)));
    auto* comment = qobject_cast<QPlainTextEdit*>(edit->control(QStringLiteral("Comment")));
    const QString kept = comment->toPlainText();
    // One character over the limit of 255. The refused text is replaced by the kept one, and
    // nothing counts as changed.
    comment->setPlainText(QString(256, u'x'));
    EXPECT_EQ(comment->toPlainText(), kept);
    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Comment")).toString(), kept);
    EXPECT_FALSE(edit->DataIsChanged());
}

TEST_F(ObjectEditTest, MandatoryValuesAreCheckedBeforeAnythingIsWritten)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    EventLog log(*edit);
    edit->DoCreateObject();
    // The new order's proposed number is cleared, and no customer has been chosen yet.
    lineOf(*edit, QStringLiteral("Number")).clear();

    // One UserCritical error names both missing captions. No signal is raised, and the order count
    // stays 12.
    const Error error = errorOf([&] { edit->DoSaveObject(); });
    EXPECT_EQ(error.significance(), UserCritical);
    EXPECT_TRUE(error.description().contains(QStringLiteral("Номер")));
    EXPECT_TRUE(error.description().contains(QStringLiteral("Клиент")));
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM [SalesOrder]")), QStringLiteral("12"));

    // Choosing the customer and a number makes the order savable.
    lineOf(*edit, QStringLiteral("Number")).setText(QStringLiteral("З-0100"));
    QComboBox& customer = comboOf(*edit, QStringLiteral("Customer"));
    // Choosing a customer and entering a number makes the save go through. The stored customer
    // equals the data object's, and the object gets an ID.
    customer.setCurrentIndex(1);
    Q_EMIT customer.activated(1);
    edit->DoSaveObject();
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT [Customer] FROM [SalesOrder] WHERE [Number] = 'З-0100'")),
        dataOf(*edit).Value(QStringLiteral("Customer")).toString());
    EXPECT_FALSE(dataOf(*edit).ID().isNull());
}

TEST_F(ObjectEditTest, NumberTheSaveTookIsShownAndIsNoChange)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoCreateObject();
    QLineEdit& number = lineOf(*edit, QStringLiteral("Number"));
    // The number proposed when the order was created.
    ASSERT_EQ(number.text(), QStringLiteral("З-0013"));
    QComboBox& customer = comboOf(*edit, QStringLiteral("Customer"));
    customer.setCurrentIndex(1);
    Q_EMIT customer.activated(1);
    // The focus is put in the customer box so the test can check that the save leaves the focus
    // where it was.
    customer.setFocus();
    const int customers = customer.count();
    // Another program saves an order with the proposed number first.
    DataService otherUser;
    otherUser.setConnectionString(QString(), m_database->connectionString());
    // The other user's order takes the proposed number first, so the panel's save must take
    // another number.
    otherUser.ExecuteSQL(
        QStringLiteral("INSERT INTO [SalesOrder] ([Number], [OrderDate], [Customer], [Status]) "
                       "VALUES ('З-0013', convert(datetime, '2025-01-31 00:00:00', 120), 2, 1)"));

    // The save stores the next free number, З-0014, and shows it in the box. A number changed by
    // the save is not a user change, so closing asks nothing and DoCheckSaveObject returns false.
    edit->DoSaveObject();

    const QString saved = scalar(QStringLiteral("SELECT [Number] FROM [SalesOrder] WHERE [ID] = ") +
                                 dataOf(*edit).ID().toString());
    EXPECT_EQ(saved, QStringLiteral("З-0014"));
    EXPECT_EQ(number.text(), saved);
    EXPECT_FALSE(edit->DataIsChanged());
    m_dialogs.queueAnswer(vbCancel);
    EXPECT_FALSE(edit->DoCheckSaveObject());
    EXPECT_TRUE(m_dialogs.messages().isEmpty()) << "closing asks about a saved order";
    // Boxes the save left alone keep their list and the focus.
    EXPECT_EQ(customer.count(), customers);
    EXPECT_EQ(customer.currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), &customer);
}

TEST_F(ObjectEditTest, CustomIdentifierMustBeEnteredBeforeBeforeSaveObject)
{
    // With CustomIDGenerate on Customer, a new customer shows the box for entering the identifier.
    changeMetaData(QStringLiteral("<Class Name=\"Customer\""),
                   QStringLiteral("<Class Name=\"Customer\" CustomIDGenerate=\"True\""));
    const auto edit = panel(QStringLiteral("Customer"));
    EventLog log(*edit);
    edit->DoCreateObject();
    ASSERT_TRUE(edit->preparedIdBox()->isVisible());
    lineOf(*edit, QStringLiteral("Name")).setText(QStringLiteral("ООО «Новый»"));

    // Saving without an identifier is refused with MessageShouldBeSetIDValue before
    // BeforeSaveObject is raised.
    const Error error = errorOf([&] { edit->DoSaveObject(); });
    EXPECT_EQ(error.description(),
              Common::SystemString(QStringLiteral("MessageShouldBeSetIDValue")));
    EXPECT_TRUE(log.events.isEmpty());

    // With "50" entered, the row is stored under ID 50.
    edit->preparedIdBox()->setText(QStringLiteral("50"));
    edit->DoSaveObject();
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Name] FROM [Customer] WHERE [ID] = 50")),
              QStringLiteral("ООО «Новый»"));
}

TEST_F(ObjectEditTest, FilterIsKeptWithModeZeroAndRaisesWantSaveFilter)
{
    const auto edit = panel(QStringLiteral("SalesOrderList"));
    EventLog log(*edit);
    const int eventsBefore = scalar(QStringLiteral("SELECT count(*) FROM [SystemEvent]")).toInt();
    // In filter mode, Save is hidden and SaveAndClose carries the filter's tooltip.
    edit->DoEditQueryParameters(ClassViewFilterSource);
    EXPECT_FALSE(edit->toolbarButton(QStringLiteral("Save"))->isVisible());
    EXPECT_EQ(edit->toolbarButton(QStringLiteral("SaveAndClose"))->toolTip(),
              Common::SystemString(QStringLiteral("FilterEditFormSaveActionMenuName")));
    QComboBox& status = comboOf(*edit, QStringLiteral("Status"));
    // The empty first item shifts the indices. Here index 2 stores value 2, while the mandatory
    // Status of an order maps index 2 to 3.
    EXPECT_EQ(status.itemText(0), QString()) << "a nullable enumeration has an empty first item";
    status.setCurrentIndex(2);
    Q_EMIT status.activated(2);

    // SaveAndClose raises WantSaveFilter and then WantCloseForm. The filter data holds the chosen
    // status, and no system event is written.
    edit->toolbarButton(QStringLiteral("SaveAndClose"))->trigger();
    EXPECT_EQ(log.events,
              (QStringList{QStringLiteral("WantSaveFilter"), QStringLiteral("WantCloseForm")}));
    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Status")).toLong(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM [SystemEvent]")).toInt(), eventsBefore);
}

TEST_F(ObjectEditTest, FilterCaptionsStandNextToTheirOwnFields)
{
    // Lists are shorter than their size hint, and a caption can have two lines: each
    // caption still stands beside its own field, clear of every other row.
    changeMetaData(
        QStringLiteral("<Attribute Name=\"Status\" Type=\"Enum\" EnumName=\"OrderStatus\" "
                       "FieldCaption=\"Статус\" Nullable=\"True\"/>"),
        QStringLiteral("<Attribute Name=\"Statuses\" Type=\"EnumSet\" EnumName=\"OrderStatus\" "
                       "FieldCaption=\"Статусы\" FieldHight=\"2\" Nullable=\"True\"/>"
                       "<Attribute Name=\"Customers\" Type=\"ReferenceSet\" "
                       "MasterClassName=\"Customer\" MasterViewName=\"CustomerMasterList\" "
                       "FieldCaption=\"Клиенты\" FieldHight=\"3\" Nullable=\"True\"/>"
                       "<Attribute Name=\"Status\" Type=\"Enum\" EnumName=\"OrderStatus\" "
                       "FieldCaption=\"Статус&#10;заказа\" Nullable=\"True\"/>"
                       "<Attribute Name=\"Comment\" Type=\"String\" FieldCaption=\"Текст\" "
                       "Nullable=\"True\"/>"));
    const auto edit = panel(QStringLiteral("SalesOrderList"));
    edit->DoEditQueryParameters(ClassViewFilterSource);
    const QStringList fields{"DateFrom",  "DateTo", "Customer", "Statuses",
                             "Customers", "Status", "Comment"};
    // For each field, the caption stands left of its own control, and the caption's top lies
    // between the control's top and its middle. No other control shares the caption's rows, and no
    // two captions overlap.
    for (const QString& field : fields) {
        const QLabel* caption = edit->caption(field);
        ASSERT_NE(caption, nullptr) << field.toStdString();
        ASSERT_NE(edit->control(field), nullptr) << field.toStdString();
        const QRect text = caption->geometry();
        const QRect own = edit->control(field)->geometry();
        EXPECT_LT(text.right(), own.left()) << field.toStdString();
        EXPECT_GE(text.top(), own.top()) << field.toStdString();
        EXPECT_LE(text.top(), own.top() + own.height() / 2) << field.toStdString();
        for (const QString& other : fields) {
            if (other == field)
                continue;
            const QRect next = edit->control(other)->geometry();
            // Two vertical ranges overlap when each starts before the other ends. A caption
            // spanning 10 to 30 and a control spanning 25 to 50 share rows.
            const bool sameRows = text.top() <= next.bottom() && next.top() <= text.bottom();
            EXPECT_FALSE(sameRows) << field.toStdString() << " beside " << other.toStdString();
            EXPECT_FALSE(text.intersects(edit->caption(other)->geometry()))
                << field.toStdString() << " on " << other.toStdString();
        }
    }
}

TEST_F(ObjectEditTest, ReportParametersArePrintedOnceTheyAreFilled)
{
    // Adds a report Sales with one date parameter that has no Nullable, the date the test treats
    // as mandatory.
    changeMetaData(
        QStringLiteral("<Reports/>"),
        QStringLiteral("<Reports><Report Name=\"Sales\"><Attributes>"
                       "<Attribute Name=\"OnDate\" Type=\"Date\" FieldCaption=\"На дату\"/>"
                       "</Attributes></Report></Reports>"));
    const auto edit = panel(QStringLiteral("Sales"));
    QList<bool> printed;
    QObject::connect(edit.get(), &ObjectEdit::WantPrintObject,
                     [&](auto&, bool& preview) { printed << preview; });
    // In report mode, both save buttons are hidden and Preview is shown.
    edit->DoEditQueryParameters(ReportParametersSource);
    EXPECT_FALSE(edit->toolbarButton(QStringLiteral("Save"))->isVisible());
    EXPECT_FALSE(edit->toolbarButton(QStringLiteral("SaveAndClose"))->isVisible());
    ASSERT_TRUE(edit->toolbarButton(QStringLiteral("Preview"))->isVisible());

    // The empty mandatory date is shown as an error instead of printing.
    edit->toolbarButton(QStringLiteral("Print"))->trigger();
    EXPECT_TRUE(printed.isEmpty());
    // With the date empty, Print shows one error window instead of raising WantPrintObject.
    EXPECT_EQ(m_dialogs.windows().size(), 1);

    edit->control(QStringLiteral("OnDate"))
        ->setProperty("Value", QDateTime(QDate(2025, 6, 30), QTime(0, 0)));
    // Preview and then Print raise WantPrintObject with preview set to true and then false.
    edit->toolbarButton(QStringLiteral("Preview"))->trigger();
    edit->toolbarButton(QStringLiteral("Print"))->trigger();
    EXPECT_EQ(printed, (QList<bool>{true, false}));
}

TEST_F(ObjectEditTest, SaveRequestedDuringASaveRunsOnce)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    EventLog log(*edit);
    edit->DoEditObject(Variant(std::int32_t(3)));
    // While the first save is inside BeforeSaveObject, a save is requested twice, by Ctrl+S and by
    // a direct call. Only one ObjectSaved may follow.
    QObject::connect(edit.get(), &ObjectEdit::BeforeSaveObject, [&](auto&) {
        // Ctrl+S while the first save waits, as from a message box.
        QTest::keyClick(edit->control(QStringLiteral("Number")), Qt::Key_S, Qt::ControlModifier);
        edit->DoSaveObject();
    });
    edit->DoSaveObject();
    EXPECT_EQ(log.events.count(QStringLiteral("ObjectSaved")), 1);

    // Once it is over, Ctrl+S saves again.
    QTest::keyClick(edit->control(QStringLiteral("Number")), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(log.events.count(QStringLiteral("ObjectSaved")), 2);
}

TEST_F(ObjectEditTest, FailedSaveLeavesTheDatabaseUnchanged)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(3)));
    lineOf(*edit, QStringLiteral("Number")).setText(QStringLiteral("changed"));
    // A customer that does not exist: the database refuses the row.
    dataOf(*edit).setValue(QStringLiteral("Customer"), Variant(std::int32_t(999)));
    // The error is caught and ignored. The stored number stays as it was, and the panel keeps its
    // changes.
    errorOf([&] { edit->DoSaveObject(); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Number] FROM [SalesOrder] WHERE [ID] = 3")),
              QStringLiteral("З-0003"));
    EXPECT_TRUE(edit->DataIsChanged());
}

TEST_F(ObjectEditTest, WithFilterMasterIsReloadedByTypedText)
{
    // With the WithFilter view type, the customer list is read for the typed text instead of all
    // at once.
    changeMetaData(QStringLiteral("MasterViewName=\"CustomerMasterList\" FieldWight=\"40\""),
                   QStringLiteral("MasterViewName=\"CustomerMasterList\" FieldWight=\"40\" "
                                  "MasterViewType=\"WithFilter\""));
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(3)));
    QComboBox& customer = comboOf(*edit, QStringLiteral("Customer"));
    // The stored customer shows though the list, read with a filter, does not hold it.
    EXPECT_EQ(customer.currentText(), QStringLiteral("ИП Кузнецова А. В."));
    customer.lineEdit()->setFocus();
    customer.lineEdit()->selectAll();
    // Typing part of a name clears the chosen customer in the data and marks the panel changed.
    typeText(*customer.lineEdit(), QStringLiteral("мельн"));
    EXPECT_TRUE(dataOf(*edit).Value(QStringLiteral("Customer")).isNull());
    EXPECT_TRUE(edit->DataIsChanged());

    // Opening the popup reads the list for the typed text. Only one customer name contains
    // "мельн".
    customer.showPopup();
    customer.hidePopup();
    ASSERT_EQ(customer.count(), 1);
    EXPECT_EQ(customer.itemText(0), QStringLiteral("АО «Волжские мельницы»"));

    // Leaving without a choice shows the help text again.
    customer.lineEdit()->setText(QStringLiteral("нет такого"));
    lineOf(*edit, QStringLiteral("Number")).setFocus();
    // Leaving with no choice shows the help text. The friendly value is empty, not the help text.
    EXPECT_EQ(customer.currentText(),
              Common::SystemString(QStringLiteral("HelpMessageForMasterWithFilter")));
    EXPECT_EQ(edit->GetFrendlyAttrbiuteValue(QStringLiteral("Customer")), QString());
    // Entering the box takes the help text away.
    customer.lineEdit()->setFocus();
    EXPECT_EQ(customer.currentText(), QString());
}

TEST_F(ObjectEditTest, WithFilterMasterListIsReadWhenWantedNotOnOpening)
{
    // Two rewrites: WithFilter on the reference, and a list read from ManyCustomers, a table that
    // does not exist yet when the panel opens.
    changeMetaData(QStringLiteral("MasterViewName=\"CustomerMasterList\" FieldWight=\"40\""),
                   QStringLiteral("MasterViewName=\"CustomerMasterList\" FieldWight=\"40\" "
                                  "MasterViewType=\"WithFilter\""));
    // The list comes from a table made only after the panel opened: reading it on
    // opening would fail.
    changeMetaData(QStringLiteral("FromPart=\"FROM [Customer]\" OrderPart"),
                   QStringLiteral("FromPart=\"FROM [ManyCustomers] [Customer]\" OrderPart"));
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(3)));
    // No error window on opening shows that the list was not read then.
    EXPECT_TRUE(m_dialogs.messages().isEmpty()) << m_dialogs.messages().value(0).text.toStdString();
    QComboBox& customer = comboOf(*edit, QStringLiteral("Customer"));
    const QString stored = QStringLiteral("ИП Кузнецова А. В.");
    const qlonglong storedId = dataOf(*edit).Value(QStringLiteral("Customer")).toLong();
    // Before any reading, the combo holds only the stored customer, shown by name, with no change
    // counted.
    ASSERT_EQ(customer.count(), 1) << "the stored master alone";
    EXPECT_EQ(customer.currentText(), stored);
    EXPECT_EQ(edit->GetFrendlyAttrbiuteValue(QStringLiteral("Customer")), stored);
    EXPECT_FALSE(edit->DataIsChanged());

    // Creates ManyCustomers with 5000 generated rows plus every demo customer. Opening the popup
    // reads all of them, and the stored customer stays chosen with the same ID.
    m_dataService->ExecuteScript(QStringLiteral(
        "CREATE TABLE [ManyCustomers] ([ID] INTEGER PRIMARY KEY, [Name] TEXT);\n"
        "INSERT INTO [ManyCustomers] ([ID], [Name]) WITH RECURSIVE [n]([k]) AS (SELECT 1 "
        "UNION ALL SELECT [k] + 1 FROM [n] WHERE [k] < 5000) SELECT 100000 + [k], "
        "'Клиент ' || [k] FROM [n];\n"
        "INSERT INTO [ManyCustomers] ([ID], [Name]) SELECT [ID], [Name] FROM [Customer];\n"));
    customer.showPopup();
    customer.hidePopup();
    EXPECT_EQ(customer.count(),
              scalar(QStringLiteral("SELECT count(*) FROM [ManyCustomers]")).toInt());
    EXPECT_EQ(customer.currentText(), stored);
    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Customer")).toLong(), storedId);
    EXPECT_FALSE(edit->DataIsChanged());

    // The unchanged reference is saved as it stood.
    edit->DoSaveObject();
    EXPECT_TRUE(m_dialogs.messages().isEmpty()) << m_dialogs.messages().value(0).text.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT [Customer] FROM [SalesOrder] WHERE [ID] = 3")),
              QString::number(storedId));
}

TEST_F(ObjectEditTest, TypingInAWithFilterMasterReadsTheListForTheText)
{
    changeMetaData(QStringLiteral("MasterViewName=\"CustomerMasterList\" FieldWight=\"40\""),
                   QStringLiteral("MasterViewName=\"CustomerMasterList\" FieldWight=\"40\" "
                                  "MasterViewType=\"WithFilter\""));
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(3)));
    QComboBox& customer = comboOf(*edit, QStringLiteral("Customer"));
    ASSERT_EQ(customer.count(), 1);
    customer.lineEdit()->setFocus();
    customer.lineEdit()->selectAll();
    // Typing the whole name. Leaving the box then matches it against the list read for that text
    // and stores ID 2.
    typeText(*customer.lineEdit(), QStringLiteral("АО «Волжские мельницы»"));
    EXPECT_EQ(customer.currentText(), QStringLiteral("АО «Волжские мельницы»"));

    // Leaving the box matches the typed name against the list read for it.
    lineOf(*edit, QStringLiteral("Number")).setFocus();
    EXPECT_EQ(customer.currentText(), QStringLiteral("АО «Волжские мельницы»"));
    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Customer")).toLong(), 2);
}

TEST_F(ObjectEditTest, DetailCreatedForItsHeadShowsAndSavesTheHead)
{
    const auto edit = panel(QStringLiteral("SalesOrderLine"));
    // Creating a line with head ID 2 sets its SalesOrder reference, shown by the order's number.
    edit->DoCreateObject(Variant(std::int32_t(2)));
    EXPECT_EQ(comboOf(*edit, QStringLiteral("SalesOrder")).currentText(), QStringLiteral("З-0002"));
    // The numeric box is driven through its properties, as the panel drives it.
    QWidget* quantity = edit->control(QStringLiteral("Quantity"));
    // A new line starts with quantity 1.0, and setting 2.5 through Value reaches the data object.
    EXPECT_EQ(quantity->property("Value").toDouble(), 1.0);
    quantity->setProperty("Value", 2.5);
    EXPECT_DOUBLE_EQ(dataOf(*edit).Value(QStringLiteral("Quantity")).toDouble(), 2.5);
    QComboBox& product = comboOf(*edit, QStringLiteral("Product"));
    product.setCurrentIndex(0);
    Q_EMIT product.activated(0);
    edit->DoSaveObject();
    // The saved line belongs to order 2, which then has 4 lines, and exactly one line has quantity
    // 2.5.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM [SalesOrderLine] WHERE [SalesOrder] = 2")),
        QStringLiteral("4"));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM [SalesOrderLine] WHERE [Quantity] = 2.5")),
        QStringLiteral("1"));
}

TEST_F(ObjectEditTest, ViewedObjectIsLockedAndNeverAsksToSave)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    // View mode makes the panel read-only, locks the boxes and disables Save. Even when marked
    // changed, DoCheckSaveObject returns false without asking.
    edit->DoViewObject(Variant(std::int32_t(2)));
    EXPECT_TRUE(edit->IsReadOnly());
    EXPECT_TRUE(lineOf(*edit, QStringLiteral("Number")).isReadOnly());
    EXPECT_FALSE(edit->control(QStringLiteral("Status"))->isEnabled());
    EXPECT_FALSE(edit->toolbarButton(QStringLiteral("Save"))->isEnabled());
    edit->setDataIsChanged(true);
    EXPECT_FALSE(edit->DoCheckSaveObject());
    EXPECT_TRUE(m_dialogs.messages().isEmpty());
}

TEST_F(ObjectEditTest, ClosedOrderOpensReadOnlyThroughItsBusinessObject)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    // Order 1 is opened for editing, yet it comes up read-only with SaveAndClose disabled.
    edit->DoEditObject(Variant(std::int32_t(1)));
    EXPECT_TRUE(edit->IsReadOnly());
    EXPECT_FALSE(edit->toolbarButton(QStringLiteral("SaveAndClose"))->isEnabled());
}

TEST_F(ObjectEditTest, UnsavedChangesAreAskedAbout)
{
    // Each case gives the answer to the save question, whether closing must be stopped, and the
    // number stored afterwards.
    const struct
    {
        MsgBoxResult answer;
        bool mustNotClose;
        QString storedNumber;
    } cases[] = {
        {vbNo, false, QStringLiteral("З-0002")},
        {vbCancel, true, QStringLiteral("З-0002")},
        {vbYes, false, QStringLiteral("З-0500")},
    };
    for (const auto& c : cases) {
        const auto edit = panel(QStringLiteral("SalesOrder"));
        edit->DoEditObject(Variant(std::int32_t(2)));
        lineOf(*edit, QStringLiteral("Number")).setText(QStringLiteral("З-0500"));
        m_dialogs.queueAnswer(c.answer);
        // Only Cancel stops the closing. Yes stores З-0500, while No and Cancel leave З-0002.
        // Every case asks MessageDoYouWantToSaveNotSavedValues.
        EXPECT_EQ(edit->DoCheckSaveObject(), c.mustNotClose) << c.answer;
        EXPECT_EQ(scalar(QStringLiteral("SELECT [Number] FROM [SalesOrder] WHERE [ID] = 2")),
                  c.storedNumber)
            << c.answer;
        EXPECT_EQ(m_dialogs.messages().constLast().text,
                  Common::SystemString(QStringLiteral("MessageDoYouWantToSaveNotSavedValues")));
    }
}

TEST_F(ObjectEditTest, FriendlyValuesAreWhatTheControlsShow)
{
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(2)));
    // Friendly values are the texts the controls show: the status's item text, the customer's name
    // and the date as text.
    EXPECT_EQ(edit->GetFrendlyAttrbiuteValue(QStringLiteral("Number")), QStringLiteral("З-0002"));
    EXPECT_EQ(edit->GetFrendlyAttrbiuteValue(QStringLiteral("Status")), QStringLiteral("Отгружен"));
    EXPECT_EQ(edit->GetFrendlyAttrbiuteValue(QStringLiteral("Customer")),
              QStringLiteral("АО «Волжские мельницы»"));
    EXPECT_EQ(edit->GetFrendlyAttrbiuteValue(QStringLiteral("OrderDate")),
              Variant::fromDate(toOleDate(QDate(2024, 3, 11))).toString());
    // An unknown attribute gives an empty text rather than an error.
    EXPECT_EQ(edit->GetFrendlyAttrbiuteValue(QStringLiteral("NoSuchAttribute")), QString());

    const auto customer = panel(QStringLiteral("Customer"));
    customer->DoEditObject(Variant(std::int32_t(4)));
    // Customer 4's IsActive gives an empty friendly value before the click. After the click, the
    // data holds true and the friendly value is not empty.
    EXPECT_EQ(customer->GetFrendlyAttrbiuteValue(QStringLiteral("IsActive")), QString());
    auto* active = qobject_cast<QCheckBox*>(customer->control(QStringLiteral("IsActive")));
    active->click();
    EXPECT_TRUE(dataOf(*customer).Value(QStringLiteral("IsActive")).toBool());
    EXPECT_FALSE(customer->GetFrendlyAttrbiuteValue(QStringLiteral("IsActive")).isEmpty());
}

TEST_F(ObjectEditTest, PanelMadeByProgIdBelongsToTheWindowThatTakesIt)
{
    QWidget window;
    QPointer<QWidget> adopted;
    {
        // The object made from its ProgId is put under window, and the handle goes out of scope at
        // the closing brace. The QPointer staying set shows that the window now keeps the panel
        // alive.
        const auto created = ObjectFactory::create(QStringLiteral("KV_VisualControls.ObjectEdit"));
        adopted = qobject_cast<ObjectEdit*>(created.get());
        ASSERT_TRUE(adopted);
        adopted->setParent(&window);
    }
    EXPECT_TRUE(adopted) << "the window owns it now";
    EXPECT_EQ(adopted->objectName(), QStringLiteral("ObjectEdit"));
}

TEST_F(ObjectEditTest, FileAttributeStopsTheBuild)
{
    // Inserts a File attribute before Phone. Building the new customer panel then raises
    // ErrorMessageDataTypeNotSupported naming "<File>".
    changeMetaData(QStringLiteral("<Attribute Name=\"Phone\""),
                   QStringLiteral("<Attribute Name=\"Scan\" Type=\"File\" Nullable=\"True\"/>\n"
                                  "        <Attribute Name=\"Phone\""));
    const auto edit = panel(QStringLiteral("Customer"));
    const Error error = errorOf([&] { edit->DoCreateObject(); });
    EXPECT_TRUE(error.description().startsWith(
        Common::SystemString(QStringLiteral("ErrorMessageDataTypeNotSupported"))))
        << error.description().toStdString();
    EXPECT_TRUE(error.description().contains(QStringLiteral("<File>")));
    EXPECT_NE(edit->control(QStringLiteral("City")), nullptr) << "controls made so far remain";
}

} // namespace kv::testing

namespace kv::testing {

// The picture of the documentation: a demo order, sized as its edit window sizes the
// panel. KV_SCREENSHOT_DIR names the folder it is written to (docs/ of the sources).
TEST_F(ObjectEditTest, PictureOfAnOrder)
{
    // Order 2 is loaded so the picture shows filled controls.
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(2)));
    int height = 0;
    int width = 0;
    edit->GetControlsMaxSize(height, width);
    // The size in twips from GetControlsMaxSize, plus margins of 200 and 100 twips, converted to
    // pixels.
    edit->resize(twipsToPixelsX(width + 200), twipsToPixelsY(height + 100));
    // Lets pending layout and paint events run before the grab.
    QTest::qWait(50);
    const QImage picture = edit->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // The grab is always checked, but the picture is written only when KV_SCREENSHOT_DIR is set.
    if (!folder.isEmpty()) {
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/edit-panel.png")));
    }
}

} // namespace kv::testing
