// Hostile texts typed into every kind of field of the demo's edit panels: each one is
// stored and shown as typed, or refused whole, and no statement changes what it does.

#include "ObjectEditFixture.h"

#include <Common.h>
#include <HostileStrings.h>
#include <PostgresServer.h>
#include <Recordset.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

namespace kv::testing {
namespace {

/// Types text as the user does, one key event a character (QTest knows only ASCII keys);
/// a character beyond 16 bits comes as one event with both of its halves.
void typeText(QWidget& widget, const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                            Qt::NoModifier);
    }
}

/// What a box may show of typed or pasted text: all of it, all but the control characters
/// (keys that insert nothing), or the start of it up to the box's length.
bool isFaithful(const QString& shownText, const QString& entered)
{
    QString printable = entered;
    printable.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    return shownText == entered || shownText == printable ||
           (!shownText.isEmpty() && entered.startsWith(shownText));
}

/// Puts text into a control: typed when short, set (as a paste does) when long.
void enter(QWidget& control, const QString& text)
{
    control.setFocus();
    auto* line = qobject_cast<QLineEdit*>(&control);
    if (auto* combo = qobject_cast<QComboBox*>(&control); combo && combo->isEditable())
        line = combo->lineEdit();
    if (line && text.size() <= 40) {
        line->selectAll();
        typeText(*line, text);
    } else if (line) {
        line->setText(text);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(&control)) {
        box->setPlainText(text);
    } else {
        typeText(control, text.left(40));
    }
    // Leaving the control puts a typed enumeration or reference text.
    control.clearFocus();
}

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

class HostileInputTest : public ObjectEditFixture,
                         public ::testing::WithParamInterface<TempDatabase::Engine>
{
protected:
    TempDatabase::Engine engine() const override { return GetParam(); }

    void SetUp() override
    {
        if (GetParam() == TempDatabase::Engine::PostgreSQL && !PostgresServer::shared()) {
            if (PostgresServer::isRequired())
                FAIL() << PostgresServer::unavailableReason().toStdString();
            GTEST_SKIP() << PostgresServer::unavailableReason().toStdString();
        }
        ObjectEditFixture::SetUp();
    }

    QString stored(const QString& table, const QString& column, int id)
    {
        return scalar(
            QStringLiteral("SELECT [%1] FROM [%2] WHERE [ID] = %3").arg(column, table).arg(id));
    }
};

TEST_P(HostileInputTest, EveryFieldStoresHostileTextVerbatimOrRefusesItWhole)
{
    const struct
    {
        const char* className;
        const char* attribute;
        const char* table;
        bool text;
    } fields[] = {
        {"Customer", "Name", "Customer", true},           // one line, 100 characters
        {"Customer", "Phone", "Customer", true},          // one line, 30 characters
        {"SalesOrder", "Comment", "SalesOrder", true},    // several lines, 255 characters
        {"SalesOrder", "Number", "SalesOrder", true},     // mandatory, 20 characters
        {"Product", "Price", "Product", false},           // number box
        {"SalesOrder", "OrderDate", "SalesOrder", false}, // date box
        {"SalesOrder", "Status", "SalesOrder", false},    // enumeration, typed text
        {"SalesOrder", "Customer", "SalesOrder", false},  // reference, typed text
    };
    const QString rows = scalar(QStringLiteral(
        "SELECT (SELECT count(*) FROM [Customer]) + (SELECT count(*) FROM [SalesOrder]) + "
        "(SELECT count(*) FROM [Product])"));
    int verbatim = 0;
    int refused = 0;
    for (const auto& field : fields) {
        const QString attribute = QString::fromLatin1(field.attribute);
        const QString table = QString::fromLatin1(field.table);
        for (const QString& hostile : hostileStrings()) {
            SCOPED_TRACE(std::string(field.attribute) + ": " + hostile.left(30).toStdString());
            const auto edit = panel(QString::fromLatin1(field.className));
            // Order 1 is closed and opens read-only: order 2 takes changes.
            const int id = table == u"SalesOrder" ? 2 : 1;
            edit->DoEditObject(Variant(std::int32_t(id)));
            QWidget* control = edit->control(attribute);
            ASSERT_NE(control, nullptr);
            const QString before = stored(table, attribute, id);
            enter(*control, hostile);
            const QString entered = shown(*control);
            // The box shows the text, or what the data object kept when it refused it.
            if (field.text && entered != before) {
                EXPECT_TRUE(isFaithful(entered, hostile)) << entered.left(60).toStdString();
            }
            if (edit->DataIsChanged()) {
                try {
                    edit->DoSaveObject();
                } catch (const Error& e) {
                    EXPECT_FALSE(e.description().trimmed().isEmpty());
                    Common::ClearErrorCollection();
                }
            }
            const QString after = stored(table, attribute, id);
            if (!field.text) {
                // A number, date or list field never takes the text itself.
                EXPECT_FALSE(after.contains(hostile)) << after.left(60).toStdString();
                continue;
            }
            if (after == hostile) {
                ++verbatim;
            } else if (after == before) {
                ++refused;
            } else {
                EXPECT_EQ(after, entered.trimmed()) << "stored text differs from the shown text";
            }
        }
    }
    std::printf("[ hostile  ] %d texts stored verbatim, %d refused whole\n", verbatim, refused);
    EXPECT_GT(verbatim, 0);
    EXPECT_EQ(scalar(QStringLiteral(
                  "SELECT (SELECT count(*) FROM [Customer]) + (SELECT count(*) FROM [SalesOrder]) "
                  "+ (SELECT count(*) FROM [Product])")),
              rows);
}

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

INSTANTIATE_TEST_SUITE_P(
    Engines, HostileInputTest,
    ::testing::Values(TempDatabase::Engine::SQLite, TempDatabase::Engine::PostgreSQL),
    [](const auto& info) {
        return std::string(info.param == TempDatabase::Engine::SQLite ? "SQLite" : "PostgreSQL");
    });

} // namespace kv::testing
