// What the user types or pastes into the edit panel on the demo: text that does not fit or
// cannot be read is refused with a message and never stored as something else.

#include "ObjectEditFixture.h"

#include <Common.h>
#include <ErrorOf.h>
#include <IDataObject.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

namespace kv::testing {

namespace {

// The panel must already hold a data object (after DoEditObject or DoCreateObject), since the cast
// result is dereferenced directly.
IDataObject& dataOf(const ObjectEdit& edit)
{
    return *dynamic_cast<IDataObject*>(edit.DataObject().get());
}

/// Types text as the user does (QTest's key clicks know only ASCII).
void typeText(QWidget& widget, const QString& text)
{
    // Sends one key event per character, carrying the character as the event text, so Cyrillic
    // letters and other non-ASCII characters arrive as typed text.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class ObjectEditInputTest : public ObjectEditFixture
{
protected:
    /// Records the text of every error window shown.
    void SetUp() override
    {
        // Ten window handlers are queued after the fixture's SetUp. Each one copies the text of
        // the window's txtMessage box into m_shown and answers 0, so up to ten error windows are
        // recorded per test.
        ObjectEditFixture::SetUp();
        for (int i = 0; i < 10; ++i)
            m_dialogs.queueWindow([this](QWidget& window) {
                if (auto* text = window.findChild<QTextEdit*>(QStringLiteral("txtMessage")))
                    m_shown << text->toPlainText();
                return 0;
            });
    }

    // Counts system events whose type has the given name, through the join to SystemEventType. The
    // name is pasted into the SQL, so only fixed names are passed.
    int events(const char* type)
    {
        return scalar(QStringLiteral("SELECT count(*) FROM [SystemEvent] E INNER JOIN "
                                     "[SystemEventType] T ON T.[ID] = E.[EventType] "
                                     "WHERE T.[Name] = '") +
                      QLatin1String(type) + u'\'')
            .toInt();
    }

    // Expectations use the localized system string, so they follow the message texts as they
    // stand.
    static QString text(const char* key) { return Common::SystemString(QLatin1String(key)); }

    QStringList m_shown;
};

TEST_F(ObjectEditInputTest, OverLongTextIsRefusedWholeWithTheLengthMessage)
{
    // A character outside the Basic Multilingual Plane, stored in QString as two UTF-16 units.
    const QString emoji = QStringLiteral("\U0001F600");
    // Each case pastes a text into an attribute and says whether it must be refused. The limits
    // are 255 for Comment and 20 for Number, counted in UTF-16 units. So 19 sevens plus the emoji
    // make 21 units and are refused, while 18 sevens plus the emoji make 20 and are accepted.
    const struct
    {
        const char* attribute;
        QString pasted;
        bool refused;
    } cases[] = {
        {"Comment", QString(256, u'x'), true},
        {"Number", QString(21, u'7'), true},
        // The emoji's second half would be the 21st character: nothing is cut.
        {"Number", QString(19, u'7') + emoji, true},
        {"Number", QString(18, u'7') + emoji, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        m_shown.clear();
        // A fresh panel and an empty m_shown for every case, so one case's refusal cannot leak
        // into the next.
        const auto edit = panel(QStringLiteral("SalesOrder"));
        edit->DoEditObject(Variant(std::int32_t(2)));
        const QString attribute = QLatin1String(c.attribute);
        // The value before pasting. A refused paste must leave both the box and the data object
        // equal to it.
        const Variant kept = dataOf(*edit).Value(attribute);
        QWidget* box = edit->control(attribute);
        auto* plain = qobject_cast<QPlainTextEdit*>(box);
        auto* line = qobject_cast<QLineEdit*>(box);
        // Reads back whichever kind of box the attribute was given: the multiline box for Comment,
        // the line box for Number.
        const auto shown = [&] { return plain ? plain->toPlainText() : line->text(); };
        if (plain)
            plain->setPlainText(c.pasted);
        else
            line->setText(c.pasted);

        // An accepted paste is stored exactly as pasted and shows no window.
        if (!c.refused) {
            EXPECT_EQ(dataOf(*edit).Value(attribute).toString(), c.pasted);
            EXPECT_TRUE(m_shown.isEmpty());
            continue;
        }
        EXPECT_EQ(shown(), kept.toString());
        EXPECT_TRUE(dataOf(*edit).Value(attribute).equals(kept));
        EXPECT_FALSE(edit->DataIsChanged());
        ASSERT_EQ(m_shown.size(), 1);
        // Only the first 20 characters of the localized message are searched for, so the check
        // holds whatever the message adds after them.
        EXPECT_TRUE(m_shown.first().contains(text("ErrorMessageTextTooLong").left(20)))
            << m_shown.first().toStdString();
        // The message names the limit of the box that refused: 255 for the multiline Comment, 20
        // for Number.
        EXPECT_TRUE(m_shown.first().contains(plain ? QStringLiteral("255") : QStringLiteral("20")));
    }
}

TEST_F(ObjectEditInputTest, ValueTheDataObjectChangesOnTheWayInIsAChange)
{
    // Quantity becomes a Long in the copied metadata, so the data object takes whole numbers while
    // the box still accepts decimals.
    changeMetaData(QStringLiteral("<Attribute Name=\"Quantity\" Type=\"Float\""),
                   QStringLiteral("<Attribute Name=\"Quantity\" Type=\"Long\""));
    const auto edit = panel(QStringLiteral("SalesOrderLine"));
    edit->DoEditObject(Variant(std::int32_t(1)));
    QWidget* quantity = edit->control(QStringLiteral("Quantity"));
    // A box that hands over the number as typed, as a box of another library may.
    quantity->setProperty("RoundPattern", 3);
    // Ten decimals let the box hold 7.6 unrounded. Setting 5.0 and then clearing the changed flag
    // gives a clean starting point.
    quantity->setProperty("Decimals", 10);
    quantity->setProperty("Value", 5.0);
    edit->setDataIsChanged(false);

    // The data object stores 7.6 as 8 and the box is set back to 8.0. That rounding on the way in
    // must count as a change.
    quantity->setProperty("Value", 7.6);

    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Quantity")).toLong(), 8);
    EXPECT_DOUBLE_EQ(quantity->property("Value").toDouble(), 8.0);
    EXPECT_TRUE(edit->DataIsChanged());
    // Cancel on the save question keeps the window: DoCheckSaveObject returns true after asking
    // exactly once.
    m_dialogs.queueAnswer(vbCancel);
    EXPECT_TRUE(edit->DoCheckSaveObject()) << "closing asks and Cancel keeps the window";
    EXPECT_EQ(m_dialogs.messages().size(), 1);
}

TEST_F(ObjectEditInputTest, EachSaveOfANewObjectIsLoggedAsWhatItWas)
{
    // Counts taken beforehand. The first save of the new customer must add one AddObject event and
    // the second save one EditObject event.
    const int added = events("AddObject");
    const int edited = events("EditObject");
    const auto edit = panel(QStringLiteral("Customer"));
    edit->DoCreateObject();
    auto* name = qobject_cast<QLineEdit*>(edit->control(QStringLiteral("Name")));
    name->setText(QStringLiteral("ООО «Новый»"));
    edit->DoSaveObject();
    name->setText(QStringLiteral("ООО «Новый и другой»"));
    edit->DoSaveObject();

    EXPECT_EQ(events("AddObject"), added + 1);
    EXPECT_EQ(events("EditObject"), edited + 1);
    // The LIKE pattern matches both names. Finding exactly one row shows the second save updated
    // the row the first save added.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM [Customer] WHERE [Name] LIKE 'ООО «Новый%'")),
        QStringLiteral("1"));
}

TEST_F(ObjectEditInputTest, NumberTheBoxCannotReadIsRefusedAndTheStoredOneKept)
{
    const auto edit = panel(QStringLiteral("SalesOrderLine"));
    edit->DoEditObject(Variant(std::int32_t(1)));
    QWidget* quantity = edit->control(QStringLiteral("Quantity"));
    // The numeric control holds a line box as a child, and the typing goes there.
    auto* line = quantity->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    const Variant kept = dataOf(*edit).Value(QStringLiteral("Quantity"));
    ASSERT_FALSE(kept.isNull());

    // Leaving the box with a lone minus sign.
    line->setFocus();
    line->selectAll();
    typeText(*line, QStringLiteral("-"));
    // While the box holds a lone "-", the data object keeps the stored number.
    EXPECT_TRUE(dataOf(*edit).Value(QStringLiteral("Quantity")).equals(kept));
    // Moving the focus to Price leaves the box. That shows one error window and puts the stored
    // number back into the box, without counting as a change.
    edit->control(QStringLiteral("Price"))->setFocus();
    ASSERT_EQ(m_shown.size(), 1);
    EXPECT_TRUE(m_shown.first().contains(text("ErrorMessageValueNotReadable")));
    EXPECT_DOUBLE_EQ(quantity->property("Value").toDouble(), kept.toDouble());
    EXPECT_FALSE(edit->DataIsChanged());

    // Saving with it still in the box.
    line->setFocus();
    line->selectAll();
    typeText(*line, QStringLiteral("-"));
    // This time the box is never left. The save itself refuses with a UserCritical error, and the
    // stored value stays.
    const Error error = errorOf([&] { edit->DoSaveObject(); });
    EXPECT_EQ(error.significance(), UserCritical);
    EXPECT_TRUE(error.description().contains(text("ErrorMessageValueNotReadable")));
    EXPECT_TRUE(dataOf(*edit).Value(QStringLiteral("Quantity")).equals(kept));
}

TEST_F(ObjectEditInputTest, FilterTextThatNamesNoItemIsRefusedNotDropped)
{
    const auto edit = panel(QStringLiteral("SalesOrderList"));
    QStringList raised;
    QObject::connect(edit.get(), &ObjectEdit::WantSaveFilter,
                     [&](auto&) { raised << QStringLiteral("WantSaveFilter"); });
    QObject::connect(edit.get(), &ObjectEdit::WantCloseForm,
                     [&] { raised << QStringLiteral("WantCloseForm"); });
    // Opens the list's filter parameters, where Customer is a combo box with an editable line.
    edit->DoEditQueryParameters(ClassViewFilterSource);
    auto* customer = qobject_cast<QComboBox*>(edit->control(QStringLiteral("Customer")));
    customer->lineEdit()->setFocus();
    // Only part of a customer's name, so it matches no item exactly.
    typeText(*customer->lineEdit(), QStringLiteral("Волжские"));

    // Save and close must raise neither WantSaveFilter nor WantCloseForm. The typed text stays in
    // the box, and one window names the field by its caption.
    edit->toolbarButton(QStringLiteral("SaveAndClose"))->trigger();

    EXPECT_TRUE(raised.isEmpty()) << raised.join(u' ').toStdString();
    EXPECT_EQ(customer->currentText(), QStringLiteral("Волжские"));
    ASSERT_EQ(m_shown.size(), 1);
    EXPECT_TRUE(m_shown.first().contains(text("ErrorMessageValueNotInList")));
    EXPECT_TRUE(m_shown.first().contains(QStringLiteral("Клиент")));
}

TEST_F(ObjectEditInputTest, StoredMasterMissingFromItsListIsShownNotAnother)
{
    // The WherePart leaves customer 2 out of the master list, while order 2 refers to that
    // customer.
    changeMetaData(QStringLiteral("FromPart=\"FROM [Customer]\" OrderPart"),
                   QStringLiteral("FromPart=\"FROM [Customer]\" WherePart=\"WHERE [Customer].[ID] "
                                  "&lt;&gt; 2\" OrderPart"));
    const auto edit = panel(QStringLiteral("SalesOrder"));
    edit->DoEditObject(Variant(std::int32_t(2)));
    auto* customer = qobject_cast<QComboBox*>(edit->control(QStringLiteral("Customer")));

    // The stored customer still shows by name and the data keeps its ID, without the panel
    // counting as changed.
    EXPECT_EQ(customer->currentText(), QStringLiteral("АО «Волжские мельницы»"));
    EXPECT_EQ(edit->GetFrendlyAttrbiuteValue(QStringLiteral("Customer")),
              QStringLiteral("АО «Волжские мельницы»"));
    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Customer")).toLong(), 2);
    EXPECT_FALSE(edit->DataIsChanged());

    // Another customer and back: the stored one is still a choice.
    customer->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
    // choice would emit it.
    Q_EMIT customer->activated(0);
    EXPECT_NE(dataOf(*edit).Value(QStringLiteral("Customer")).toLong(), 2);
    // Looked up by text, because the stored customer must still be offered after another one was
    // chosen.
    const int stored = customer->findText(QStringLiteral("АО «Волжские мельницы»"));
    ASSERT_GE(stored, 0);
    customer->setCurrentIndex(stored);
    Q_EMIT customer->activated(stored);
    EXPECT_EQ(dataOf(*edit).Value(QStringLiteral("Customer")).toLong(), 2);
    EXPECT_TRUE(m_shown.isEmpty()) << m_shown.join(u'\n').toStdString();
}

} // namespace

} // namespace kv::testing
