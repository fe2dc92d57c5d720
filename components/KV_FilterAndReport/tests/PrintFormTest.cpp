/*
 * Checks the demo's print forms. One test prints an order through the factory-made IPrintForm to a
 * PDF and reads the PDF back with pdftotext; others cancel printing and preview, fill an order
 * that has no lines, and raise errors for an unknown form, an unknown field and a template outside
 * printforms/. The last test calls PrintFormTemplate::Fill directly on a hand-built table, without
 * a database. The database tests run on SQLite only.
 */
#include "DemoFixture.h"
#include "PrintFormPrinter.h"
#include "PrintFormTemplate.h"

#include <Common.h>
#include <ErrorOf.h>
#include <ObjectFactory.h>
#include <Recordset.h>

#include <QFile>
#include <QLocale>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>

namespace kv::testing {
namespace {

const QString Form = QStringLiteral("SalesOrderForm");

/// The text of a PDF file as pdftotext reads it.
QString pdfText(const QString& path)
{
    // Waits up to 30 seconds and returns whatever pdftotext wrote to standard output; if the tool
    // cannot run, the text is empty and the content checks fail.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

using PrintFormTest = DemoFixture;

TEST_P(PrintFormTest, OrderIsPrintedToPdfWithItsValuesAndLines)
{
    const auto made = ObjectFactory::create(QStringLiteral("KV_FilterAndReport.PrintForm"));
    auto* printForm = dynamic_cast<IPrintForm*>(made.get());
    ASSERT_NE(printForm, nullptr);
    const QString pdf = m_dir.filePath(QStringLiteral("order.pdf"));
    // Only a QPrintDialog is accepted, after its printer is switched to PDF output into the
    // temporary folder; any other window is answered with 0.
    m_dialogs.queueWindow([&](QWidget& window) {
        auto* dialog = qobject_cast<QPrintDialog*>(&window);
        if (!dialog)
            return 0;
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        return static_cast<int>(QDialog::Accepted);
    });
    // A value with markup prints as the text it is.
    run(QStringLiteral("UPDATE SalesOrder SET Comment = ? WHERE ID = 2"),
        {QStringLiteral("<b>до склада</b> & к воротам")})
        ->Close();

    // Prints order 2 without preview.
    printForm->PrintForm(Form, Variant(2), false);

    const QString printed = pdfText(pdf);
    // Amounts are formatted with the default locale and two decimals. The total adds three lines:
    // 40×245 + 24×610 + 200×22 = 9800 + 14640 + 4400 = 28840, and 14640 is also checked on its own
    // as a line amount.
    const QLocale locale;
    for (const QString& expected :
         {QStringLiteral("Заказ покупателя"), QStringLiteral("З-0002"),
          QStringLiteral("АО «Волжские мельницы»"), QStringLiteral("Самара"),
          QStringLiteral("Отгружен"), QStringLiteral("Чай чёрный листовой"),
          QStringLiteral("Масло подсолнечное, 5 л"), QStringLiteral("Соль поваренная"),
          QStringLiteral("<b>до склада</b> & к воротам"), locale.toString(14640.0, 'f', 2),
          locale.toString(40.0 * 245 + 24.0 * 610 + 200.0 * 22, 'f', 2)})
        EXPECT_TRUE(printed.contains(expected)) << expected.toStdString() << "\n"
                                                << printed.toStdString();
    // Lines of other orders stay out.
    EXPECT_FALSE(printed.contains(QStringLiteral("Мука пшеничная")));
}

TEST_P(PrintFormTest, CancelledPrintAndPreviewWriteNothing)
{
    PrintFormPrinter printForm;
    QStringList kinds;
    // The first handler rejects the print dialog and the second answers the preview dialog with 0;
    // the recorded class names show which window each call opened, and neither call may throw.
    m_dialogs.queueWindow([&](QWidget& window) {
        kinds << QLatin1String(window.metaObject()->className());
        return static_cast<int>(QDialog::Rejected);
    });
    m_dialogs.queueWindow([&](QWidget& window) {
        kinds << QLatin1String(window.metaObject()->className());
        return 0;
    });
    EXPECT_NO_THROW(printForm.PrintForm(Form, Variant(1), false));
    EXPECT_NO_THROW(printForm.PrintForm(Form, Variant(1), true));
    EXPECT_EQ(kinds,
              (QStringList{QStringLiteral("QPrintDialog"), QStringLiteral("QPrintPreviewDialog")}));
}

TEST_P(PrintFormTest, OrderWithoutLinesPrintsItsHeadOnly)
{
    // Order 9 gets no lines, so the filled HTML must hold the head values and only the total cell
    // of class number.
    run(QStringLiteral("INSERT INTO SalesOrder (ID, Number, OrderDate, Customer, Status) VALUES "
                       "(9, 'З-0009', getdate(), 3, 1)"))
        ->Close();
    PrintFormPrinter printForm;
    // FilledHtml fills the template without printing; no "{{" may remain in the result.
    const QString html = printForm.FilledHtml(Form, Variant(9));
    EXPECT_TRUE(html.contains(QStringLiteral("З-0009")));
    EXPECT_TRUE(html.contains(QStringLiteral("ИП Кузнецова А. В.")));
    EXPECT_FALSE(html.contains(QStringLiteral("{{")));
    // Only the total: no line rows.
    EXPECT_EQ(html.count(QStringLiteral("<td class=\"number\">")), 1);
}

TEST_P(PrintFormTest, FaultyFormsRaiseWithTheirReason)
{
    PrintFormPrinter printForm;
    // Captures the error FilledHtml raises and clears the global error collection, so one case's
    // error does not carry over into the next.
    const auto reason = [&](const QString& name) {
        const Error error = errorOf([&] { printForm.FilledHtml(name, Variant(1)); });
        Common::ClearErrorCollection();
        return error.description();
    };
    EXPECT_TRUE(
        reason(QStringLiteral("NoSuchForm")).startsWith(text("ErrorMessageReportNotFound")));

    // An unknown field in the template raises the field-not-found message followed by the field's
    // name.
    changeApplicationFile(QStringLiteral("printforms/SalesOrder.html"),
                          QStringLiteral("{{Status}}"), QStringLiteral("{{Weather}}"));
    EXPECT_EQ(reason(Form),
              text("ErrorMessagePrintFormFieldNotFound") + QStringLiteral(" Weather"));

    // Only files inside printforms/ are templates.
    changeApplicationFile(QStringLiteral("metadata/Information.xml"),
                          QStringLiteral(R"(TemplateName="SalesOrder.html")"),
                          QStringLiteral(R"(TemplateName="../metadata/Information.xml")"));
    // A template path that leaves printforms/ is refused with the same message as a missing file.
    EXPECT_TRUE(reason(Form).startsWith(text("ErrorMessagePrintFormTemplateNotFound")));
    changeApplicationFile(QStringLiteral("metadata/Information.xml"),
                          QStringLiteral(R"(TemplateName="../metadata/Information.xml")"),
                          QStringLiteral(R"(TemplateName="Missing.html")"));
    EXPECT_TRUE(reason(Form).startsWith(text("ErrorMessagePrintFormTemplateNotFound")));
}

// The print form tests run on SQLite only.
INSTANTIATE_TEST_SUITE_P(Engines, PrintFormTest, ::testing::Values(Engine::SQLite), engineName);

TEST(PrintFormTemplate, FillsHeadRowsAndEscapes)
{
    // All three rows share Number: the second has no other values, and the third has a line break
    // in Product and no Qty.
    PrintFormTemplate::Table table;
    table.columns = {QStringLiteral("Number"), QStringLiteral("Product"), QStringLiteral("Qty")};
    table.rows = {{QStringLiteral("A<1>"), QStringLiteral("Tea & milk"), QStringLiteral("2")},
                  {QStringLiteral("A<1>"), std::nullopt, std::nullopt},
                  {QStringLiteral("A<1>"), QStringLiteral("Salt\nfine"), std::nullopt}};
    const QHash<QString, QString> extras{{QStringLiteral("Caption"), QStringLiteral("Order")}};
    struct Case
    {
        const char* name;
        const char* html;
        const char* filled;
    };
    // The cases show names matched without regard to case or surrounding spaces, the head taken
    // from the first row, values HTML-escaped, newlines turned into <br>, missing values left
    // empty, and rows with no block value dropped, so RowNumber counts only the rows kept.
    const Case cases[] = {
        {"head from the first row, names without case", "{{caption}} {{ NUMBER }}",
         "Order A&lt;1&gt;"},
        {"rows numbered, a row without values left out",
         "<!--rows-->[{{RowNumber}} {{Product}} {{Qty}}]<!-- /rows -->",
         "[1 Tea &amp; milk 2][2 Salt<br>fine ]"},
        {"a block without columns is kept once per row", "<!--rows-->.<!--/rows-->", "..."},
        {"text around blocks stays", "a<!--rows-->{{Qty}}<!--/rows-->b {{Number}}",
         "a2b A&lt;1&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintFormTemplate::Fill(QString::fromUtf8(c.html), table, extras,
                                          QStringLiteral("missing ")),
                  QString::fromUtf8(c.filled));
    }
    // An unknown name raises the given prefix followed by the name.
    const Error error = errorOf(
        [&] { PrintFormTemplate::Fill(QStringLiteral("{{Nope}}"), table, extras, "missing "); });
    EXPECT_EQ(error.description(), QStringLiteral("missing Nope"));
    // With no rows at all, a head field fills as empty.
    EXPECT_EQ(PrintFormTemplate::Fill(QStringLiteral("[{{Number}}]"), {table.columns, {}}, extras,
                                      QString()),
              QStringLiteral("[]"));
}

} // namespace
} // namespace kv::testing
