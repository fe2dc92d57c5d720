// Hostile texts typed or pasted into every kind of field of the demo's edit panels: each
// one is stored and shown exactly as entered, or refused whole with the message the user
// reads, and no statement changes anything else.

#include "ObjectEditFixture.h"

#include <CollectionW.h>
#include <Common.h>
#include <HostileStrings.h>
#include <MetaDataRecords.h>
#include <PostgresServer.h>
#include <Recordset.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace kv::testing {
namespace {

/// Types text as the user does, one key event a character (QTest knows only ASCII keys);
/// a character beyond 16 bits comes as one event with both of its halves.
void typeText(QWidget& widget, const QString& text)
{
    // Each code point becomes its own key event whose text is that code point re-encoded to
    // UTF-16, so a character above U+FFFF reaches the widget as one event carrying a surrogate
    // pair.
    for (const char32_t c : text.toUcs4()) {
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                            Qt::NoModifier);
    }
}

/// Puts text into a control: typed when printable and within length, else pasted whole
/// with Ctrl+V (keys of control characters insert nothing, as on every keyboard).
void enter(QWidget& control, const QString& text, int length = 40)
{
    // Focus is set on the control itself before any keys are sent, so that clearing it at the end
    // counts as leaving the control.
    control.setFocus();
    QWidget* target = &control;
    // For an editable combo box, the keys and the paste go to its inner line edit, while focus is
    // still set and cleared on the combo.
    if (auto* combo = qobject_cast<QComboBox*>(&control); combo && combo->isEditable())
        target = combo->lineEdit();
    // A single character of category Other_Control, such as a tab or a line feed, sends the whole
    // text down the paste path.
    const bool printable = std::none_of(
        text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    // Selecting everything first makes both typing and pasting replace the current value rather
    // than add to it; a combo's inner line edit falls under the QLineEdit branch.
    if (auto* line = qobject_cast<QLineEdit*>(target))
        line->selectAll();
    else if (auto* box = qobject_cast<QPlainTextEdit*>(target))
        box->selectAll();
    // Length is counted in UTF-16 units, so with the default of 40 a printable text of 41 units is
    // pasted rather than typed.
    if (printable && text.size() <= length) {
        typeText(*target, text);
    } else {
        // The paste goes through the application clipboard, which this replaces.
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    }
    // Leaving the control puts a typed enumeration or reference text.
    control.clearFocus();
}

// Reads back what the control displays: the text of a line edit, the content of a plain-text
// editor, or a combo's current text; any other widget yields an empty string.
QString shown(QWidget& control)
{
    if (auto* line = qobject_cast<QLineEdit*>(&control))
        return line->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(&control))
        return box->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(&control))
        return combo->currentText();
    return {};
}

} // namespace

// The suite runs once for each database engine, and engine() hands the parameter of the current
// run to the fixture.
class HostileInputTest : public ObjectEditFixture,
                         public ::testing::WithParamInterface<TempDatabase::Engine>
{
protected:
    TempDatabase::Engine engine() const override { return GetParam(); }

    void SetUp() override
    {
        // With no shared PostgreSQL server, the PostgreSQL run fails if the server is marked
        // required and is skipped otherwise; FAIL returns from SetUp, so the skip is reached only
        // when the server is not required.
        if (GetParam() == TempDatabase::Engine::PostgreSQL && !PostgresServer::shared()) {
            if (PostgresServer::isRequired())
                FAIL() << PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
        }
        ObjectEditFixture::SetUp();
        // Error windows are recorded, not shown.
        for (int i = 0; i < 200; ++i)
            m_dialogs.queueWindow([this](QWidget& window) {
                // Each queued handler copies the text of the window's txtMessage child, if it has
                // one, into m_shown and returns 0 as the window's result.
                if (auto* text = window.findChild<QTextEdit*>(QStringLiteral("txtMessage")))
                    m_shown << text->toPlainText();
                return 0;
            });
    }

    /// Every table the panels write, whole; the event log grows by design.
    QString allTables()
    {
        QString text;
        // The four tables are concatenated through tableText; comparing this string before and
        // after an entry reveals a write to any of them.
        for (const char* table : {"Customer", "SalesOrder", "SalesOrderLine", "Product"})
            text += tableText(QLatin1String(table));
        return text;
    }

    // Messages the user saw during one entry: texts of intercepted error windows and descriptions
    // of caught Error exceptions. It is cleared before each entry.
    QStringList m_shown;

    // Reads one column of one row by its ID. Table and column are inserted into the query text as
    // bracketed names, and every call in this file passes the fixed names from its field lists.
    QString stored(const QString& table, const QString& column, int id)
    {
        return scalar(
            QStringLiteral("SELECT [%1] FROM [%2] WHERE [ID] = %3").arg(column, table).arg(id));
    }
};

TEST_P(HostileInputTest, EveryTextIsStoredVerbatimOrRefusedWithTheMessageAndNothingElseChanges)
{
    // length is the field's limit in characters; it serves both as the typing cutoff in enter and
    // as the number in the expected too-long message. multiLine marks the field that may hold a
    // tab.
    const struct
    {
        const char* className;
        const char* attribute;
        int length;
        bool multiLine;
    } fields[] = {
        {"Customer", "Name", 100, false},
        {"Customer", "Phone", 30, false},
        {"SalesOrder", "Comment", 255, true},
        {"SalesOrder", "Number", 20, false}, // mandatory
    };
    // These counters are only reported at the end; they decide no outcome.
    int verbatim = 0;
    int refused = 0;
    for (const auto& field : fields) {
        const QString attribute = QString::fromLatin1(field.attribute);
        const QString table = QString::fromLatin1(field.className);
        for (const QString& hostile : hostileStrings()) {
            SCOPED_TRACE(std::string(field.attribute) + ": " + hostile.left(30).toStdString());
            // A fresh panel is opened on the same row for every hostile text, so a refused or
            // saved entry does not carry over into the next one.
            const auto edit = panel(table);
            // Order 1 is closed and opens read-only: order 2 takes changes.
            const int id = table == u"SalesOrder" ? 2 : 1;
            edit->DoEditObject(Variant(std::int32_t(id)));
            QWidget* control = edit->control(attribute);
            ASSERT_NE(control, nullptr);
            // The caption comes from metadata, so the expected message can be built as the message
            // text followed by the caption in angle brackets.
            const QString caption = m_metaData->GetClassAttributeCollection(table)
                                        ->record<TClassAttribute>(attribute)
                                        .FieldCaption;
            // The stored value and a snapshot of every table are taken before the entry: the first
            // restores the row afterwards, the second proves that nothing else moved.
            const QString old = stored(table, attribute, id);
            const QString before = allTables();
            m_shown.clear();
            enter(*control, hostile, field.length);
            // A save is attempted only when the panel registered a change. An Error thrown by the
            // save counts as a shown message, and the error collection is cleared so it does not
            // reach the next round.
            if (edit->DataIsChanged()) {
                try {
                    edit->DoSaveObject();
                } catch (const Error& e) {
                    m_shown << e.description();
                }
                Common::ClearErrorCollection();
            }
            QString message;
            // Expected outcome, in order: longer than the limit is refused as too long (for
            // example, 256 characters in Comment, whose limit is 255); otherwise a tab in a
            // single-line field is refused with the line-break message; anything else must be kept
            // verbatim.
            if (hostile.size() > field.length)
                message = Common::SystemString(QStringLiteral("ErrorMessageTextTooLong"))
                              .arg(field.length);
            else if (!field.multiLine && hostile.contains(u'\t'))
                message = Common::SystemString(QStringLiteral("ErrorMessageTextHoldsLineBreak"));
            if (!message.isEmpty()) {
                ++refused;
                // A refusal must show exactly one message, formatted as the message, a space and
                // the caption in angle brackets, and it must leave every table exactly as it was.
                EXPECT_EQ(m_shown, QStringList{message + QStringLiteral(" <") + caption + u'>'});
                EXPECT_EQ(allTables(), before);
                continue;
            }
            ++verbatim;
            // Acceptance means no message at all, the database holding the text exactly, and the
            // control showing it exactly.
            EXPECT_TRUE(m_shown.isEmpty()) << m_shown.join(u'\n').toStdString();
            EXPECT_EQ(stored(table, attribute, id), hostile);
            EXPECT_EQ(shown(*control), hostile);
            // Put back, the tables are as they were: nothing else was written.
            const std::vector<Variant> values{Variant(old), Variant(std::int32_t(id))};
            // A parameterised UPDATE restores the old value, so the next hostile text starts from
            // the same row and the table comparison can be exact; the returned recordset, if any,
            // is closed.
            if (auto rs = m_dataService->ExecuteSQL(
                    QStringLiteral("UPDATE [%1] SET [%2] = ? WHERE [ID] = ?").arg(table, attribute),
                    Variant(VariantArray{values, 0})))
                rs->Close();
            EXPECT_EQ(allTables(), before);
        }
    }
    std::printf("[ hostile  ] %d texts stored verbatim, %d refused with the message\n", verbatim,
                refused);
}

// Number, date, enumeration and reference controls get every hostile text: whatever happens, the
// stored value must never contain it, and any Error from saving must carry a non-blank
// description. Unlike the first test, rows are not restored between rounds.
TEST_P(HostileInputTest, NumberDateAndListFieldsNeverTakeTheText)
{
    const struct
    {
        const char* className;
        const char* attribute;
    } fields[] = {
        {"Product", "Price"},        // number box
        {"SalesOrder", "OrderDate"}, // date box
        {"SalesOrder", "Status"},    // enumeration, typed text
        {"SalesOrder", "Customer"},  // reference, typed text
    };
    for (const auto& field : fields) {
        const QString attribute = QString::fromLatin1(field.attribute);
        const QString table = QString::fromLatin1(field.className);
        for (const QString& hostile : hostileStrings()) {
            SCOPED_TRACE(std::string(field.attribute) + ": " + hostile.left(30).toStdString());
            const auto edit = panel(table);
            const int id = table == u"SalesOrder" ? 2 : 1;
            edit->DoEditObject(Variant(std::int32_t(id)));
            QWidget* control = edit->control(attribute);
            ASSERT_NE(control, nullptr);
            // The default limit of 40 applies here, so longer texts and those with control
            // characters are pasted.
            enter(*control, hostile);
            if (edit->DataIsChanged()) {
                try {
                    edit->DoSaveObject();
                } catch (const Error& e) {
                    EXPECT_FALSE(e.description().trimmed().isEmpty());
                }
                Common::ClearErrorCollection();
            }
            const QString after = stored(table, attribute, id);
            EXPECT_FALSE(after.contains(hostile)) << after.left(60).toStdString();
        }
    }
}

// Markup is written straight into the database, bypassing the panel. Each control's tooltip,
// parsed as HTML, must read back as the shown text and must not contain a literal img or h1 tag,
// which means the markup arrives escaped.
TEST_P(HostileInputTest, StoredMarkupShowsAsTextInTheTooltips)
{
    const QString markup = QStringLiteral("<img width=20000 height=20000>");
    const std::vector<Variant> values{Variant(markup),
                                      Variant(QStringLiteral("<h1 style=\"color:red\">x</h1>"))};
    if (auto rs = m_dataService->ExecuteSQL(
            QStringLiteral("UPDATE [Customer] SET [Name] = ?, [Phone] = ? WHERE [ID] = 1"),
            Variant(VariantArray{values, 0})))
        rs->Close();
    const auto edit = panel(QStringLiteral("Customer"));
    edit->DoEditObject(Variant(std::int32_t(1)));
    for (const char* name : {"Name", "Phone"}) {
        SCOPED_TRACE(name);
        QWidget* control = edit->control(QLatin1String(name));
        ASSERT_NE(control, nullptr);
        QTextDocument tip;
        tip.setHtml(control->toolTip());
        EXPECT_EQ(tip.toPlainText(), shown(*control));
        EXPECT_FALSE(control->toolTip().contains(QStringLiteral("<img")));
        EXPECT_FALSE(control->toolTip().contains(QStringLiteral("<h1")));
    }
}

// Each test runs on SQLite and on PostgreSQL; the name generator gives each run a readable suffix
// instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Engines, HostileInputTest,
    ::testing::Values(TempDatabase::Engine::SQLite, TempDatabase::Engine::PostgreSQL),
    [](const auto& info) {
        return std::string(info.param == TempDatabase::Engine::SQLite ? "SQLite" : "PostgreSQL");
    });

} // namespace kv::testing
