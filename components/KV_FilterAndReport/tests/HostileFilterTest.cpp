// Hostile texts typed into every field of the demo's order filter: the dialog gives back
// only values of the fields' types, the list's query runs with them, and the stored filter
// comes back as it was chosen.

#include "DemoFixture.h"
#include "Filter.h"
#include "frmFilter.h"

#include <CollectionW.h>
#include <HostileStrings.h>
#include <MetaDataRecords.h>
#include <ObjectEdit.h>
#include <Recordset.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace kv::testing {
namespace {

// The view whose filter dialog is filled with hostile strings.
const QString View = QStringLiteral("SalesOrderList");

/// Types text as the user does, one key event a character.
void typeText(QWidget& widget, const QString& text)
{
    // Walks code points rather than UTF-16 units, so a character outside the basic plane arrives
    // as one key event holding its whole surrogate pair.
    for (const char32_t c : text.toUcs4()) {
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                            Qt::NoModifier);
    }
}

void enter(QWidget& control, const QString& text)
{
    // Keys go to an editable combo's line edit, and only the first 40 characters are typed; focus
    // is cleared afterwards, so the control gets a focus-out before OK is pressed.
    control.setFocus();
    QWidget* target = &control;
    if (auto* combo = qobject_cast<QComboBox*>(&control); combo && combo->lineEdit())
        target = combo->lineEdit();
    typeText(*target, text.left(40));
    control.clearFocus();
}

using HostileFilterTest = DemoFixture;

TEST_P(HostileFilterTest, TypedHostileTextNeverBecomesAFilterValue)
{
    // Each hostile string is typed into all four fields. A run either ends refused or returns
    // values none of which is a string, and the caption never contains the hostile text.
    const QStringList fields = {QStringLiteral("DateFrom"), QStringLiteral("DateTo"),
                                QStringLiteral("Customer"), QStringLiteral("Status")};
    Filter filter;
    int returned = 0;
    int refused = 0;
    for (const QString& hostile : hostileStrings()) {
        SCOPED_TRACE(hostile.left(30).toStdString());
        m_dialogs.queueWindow([&](QWidget& window) {
            auto& dialog = dynamic_cast<frmFilter&>(window);
            for (const QString& field : fields) {
                QWidget* control = dialog.objectEdit()->control(field);
                EXPECT_NE(control, nullptr) << field.toStdString();
                if (control)
                    enter(*control, hostile);
            }
            dialog.cmdOK_Click();
            // Text that names no list item is refused, the dialog stays open.
            refused += dialog.result() != QDialog::Accepted;
            return dialog.result();
        });
        QString filterText;
        const auto parameters =
            filter.GetFilterParameters(View, QStringLiteral("Заказы"), filterText, QString());
        // A refused dialog returns null, and the test moves on to the next string.
        if (!parameters)
            continue;
        ++returned;
        for (const QString& field : fields) {
            const Variant value = parameters->record<TClassAttribute>(field).Value;
            // A value passes when it is Null, empty, or of a type other than string.
            EXPECT_TRUE(value.isNull() || value.isEmpty() || !value.isString())
                << field.toStdString() << " took " << value.toString().left(40).toStdString();
        }
        EXPECT_FALSE(filterText.contains(hostile)) << filterText.toStdString();

        // The returned filter must run through the view's query, and the stored copy must give
        // back the same caption.
        TClassView classView = m_metaData->GetClassViewProperties(View);
        classView.BasedClass = Variant(QStringLiteral("SalesOrder"));
        const auto rows = m_dataService->GetClassViewRecordset(
            classView, Variant(std::static_pointer_cast<QObject>(parameters)), -1);
        rows->Close();

        QString savedText;
        ASSERT_NE(filter.GetFilterLastSavedParameters(View, QString(), savedText, QString()),
                  nullptr);
        EXPECT_EQ(savedText, filterText);
    }
    // Every string ends in one of the two outcomes, at least one is refused, and SalesOrder still
    // holds its 12 rows afterwards.
    EXPECT_EQ(returned + refused, int(hostileStrings().size()));
    EXPECT_GT(refused, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM [SalesOrder]")).toLong(), 12);
}

TEST_P(HostileFilterTest, TypedTextFilterFindsTheTextItselfNotAPattern)
{
    const QString events = QStringLiteral("SystemEventList");
    // Each text beside decoys its characters would match as LIKE wildcards or classes.
    const QStringList stored = {
        QStringLiteral("100%"), QStringLiteral("1000"),    QStringLiteral("a_b"),
        QStringLiteral("axb"),  QStringLiteral("[x]"),     QStringLiteral("x"),
        QStringLiteral("[^x]"), QStringLiteral("O'Brien"), QStringLiteral("OBrien"),
    };
    // Stores each text as an event's Parameters, under the smallest event type ID.
    for (const QString& text : stored)
        run(QStringLiteral("INSERT INTO [SystemEvent] ([EventType], [Date], [Parameters]) "
                           "SELECT min([ID]), getdate(), ? FROM [SystemEventType]"),
            {Variant(text)})
            ->Close();
    Filter filter;
    for (const QString& typed : {QStringLiteral("100%"), QStringLiteral("%"), QStringLiteral("a_b"),
                                 QStringLiteral("_"), QStringLiteral("[x]"), QStringLiteral("["),
                                 QStringLiteral("[^x]"), QStringLiteral("'")}) {
        SCOPED_TRACE(typed.toStdString());
        m_dialogs.queueWindow([&](QWidget& window) {
            auto& dialog = dynamic_cast<frmFilter&>(window);
            QWidget* control = dialog.objectEdit()->control(QStringLiteral("Parameters"));
            EXPECT_NE(control, nullptr);
            // The dialog offers the filter chosen before: the text replaces it.
            if (auto* line = qobject_cast<QLineEdit*>(control))
                line->clear();
            if (control)
                enter(*control, typed);
            dialog.cmdOK_Click();
            return dialog.result();
        });
        QString filterText;
        const auto parameters =
            filter.GetFilterParameters(events, QString(), filterText, QString());
        ASSERT_NE(parameters, nullptr);
        TClassView classView = m_metaData->GetClassViewProperties(events);
        const auto rows = m_dataService->GetClassViewRecordset(
            classView, Variant(std::static_pointer_cast<QObject>(parameters)), -1);
        QStringList found;
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const Variant value = rows->Fields(QStringLiteral("Параметры")).Value();
            // Only texts this test inserted are counted; the demo's other events are ignored.
            if (!value.isNull() && stored.contains(value.toString()))
                found << value.toString();
        }
        rows->Close();
        QStringList expected;
        // Expected rows contain the typed text as a plain substring: for example, "%" finds only
        // "100%" and "_" only "a_b", whereas as LIKE wildcards they would match every stored text.
        for (const QString& text : stored) {
            if (text.contains(typed))
                expected << text;
        }
        found.sort();
        expected.sort();
        EXPECT_EQ(found, expected);
    }
}

// Runs both tests on both engines.
INSTANTIATE_TEST_SUITE_P(Engines, HostileFilterTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

} // namespace
} // namespace kv::testing
