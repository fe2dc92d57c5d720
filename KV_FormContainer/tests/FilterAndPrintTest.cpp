/*
 * Tests the sales order list against the demo data, where the SalesOrderList view starts with
 * three orders. It covers setting, remembering and cancelling a filter, dropping a stored filter
 * that no longer matches the metadata, cancelling a filter asked for at opening, printing an order
 * to PDF, and cancelling print form selection from Ctrl+P. Each dialog is answered by a callback
 * queued on m_dialogs before the action that shows it, and the callbacks are used in the order the
 * windows appear. stored() tells whether the list's filter is persisted.
 */
#include "WindowsFixture.h"

#include <Common.h>
#include <FlexGrid.h>
#include <FormManager.h>
#include <GroupView.h>
#include <IDataObject.h>
#include <ObjectEdit.h>
#include <frmDictionary.h>
#include <frmDictionaryList.h>
#include <frmFilter.h>
#include <frmPrintFormSelection.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace kv {
namespace {

using testing::WindowsFixture;

class FilterAndPrintTest : public WindowsFixture
{
protected:
    /// The next filter dialog takes a customer and OK, or is cancelled (customer 0).
    void answerFilter(int customer)
    {
        // A window that is not a filter dialog, or a customer of 0, is answered with Rejected,
        // which the list treats as a cancelled filter.
        m_dialogs.queueWindow([customer](QWidget& window) {
            auto* dialog = qobject_cast<frmFilter*>(&window);
            if (!dialog || customer == 0)
                return int(QDialog::Rejected);
            const auto values =
                std::dynamic_pointer_cast<IDataObject>(dialog->objectEdit()->DataObject());
            values->setValue(QStringLiteral("Customer"), Variant(customer));
            // The value is set on the dialog's data object and then pushed into the form's
            // controls before OK is pressed.
            dialog->objectEdit()->UploadObjectValuesToForm();
            dialog->cmdOK_Click();
            // The result comes from the dialog itself, so an OK that was refused reports that
            // outcome rather than Accepted.
            return dialog->result();
        });
    }

    frmDictionaryList* orders()
    {
        return openList(QStringLiteral("SalesOrderList"), QStringLiteral("SalesOrder"));
    }

    static void close(frmDictionaryList* list)
    {
        list->close();
        // The list deletes itself when closed; settle flushes that deferred deletion so the next
        // orders() call opens a fresh window.
        settle();
    }

    QString stored()
    {
        // A count of 1 means the filter is saved under the view's name, and 0 means nothing is
        // stored.
        return scalar(QStringLiteral("SELECT count(*) FROM UnstructedStorage WHERE Name = "
                                     "'Filter:SalesOrderList'"));
    }
};

TEST_F(FilterAndPrintTest, AFilterNarrowsTheListIsRememberedAndCancelled)
{
    frmDictionaryList* list = orders();
    ASSERT_EQ(list->groupView().objectCount(), 3);
    EXPECT_TRUE(list->menuItem(QStringLiteral("mnFilter"))->isVisible());

    // Cancelling the dialog keeps the rows.
    answerFilter(0);
    // A cancelled dialog must change neither the rows nor the stored filter.
    list->menuItem(QStringLiteral("mnSetFilter"))->trigger();
    EXPECT_EQ(list->groupView().objectCount(), 3);
    EXPECT_EQ(stored(), QStringLiteral("0"));

    answerFilter(2);
    list->menuItem(QStringLiteral("mnSetFilter"))->trigger();
    // Customer 2 leaves a single order, and the order with ID 2 is the one still listed.
    EXPECT_EQ(list->groupView().objectCount(), 1);
    EXPECT_GT(rowOf(*list, 2), 0);
    EXPECT_EQ(list->groupView().FileterInString(),
              QStringLiteral("Клиент: АО «Волжские мельницы»"));
    EXPECT_EQ(stored(), QStringLiteral("1"));
    EXPECT_TRUE(list->isEnabled());

    // Opened again, the list applies the remembered filter.
    close(list);
    // The fresh window reads the stored filter, so it opens already narrowed to one order.
    list = orders();
    EXPECT_EQ(list->groupView().objectCount(), 1);
    EXPECT_EQ(list->groupView().FileterInString(),
              QStringLiteral("Клиент: АО «Волжские мельницы»"));

    // Cancelling the filter shows all three rows again, clears the filter text and deletes the
    // stored record.
    list->menuItem(QStringLiteral("mnCancelFilter"))->trigger();
    EXPECT_EQ(list->groupView().objectCount(), 3);
    EXPECT_TRUE(list->groupView().FileterInString().isEmpty());
    EXPECT_EQ(stored(), QStringLiteral("0"));
    close(list);
    EXPECT_EQ(orders()->groupView().objectCount(), 3);
    // None of these steps may show a message.
    EXPECT_TRUE(m_dialogs.messages().isEmpty());
}

TEST_F(FilterAndPrintTest, AStoredFilterThatNoLongerFitsIsDroppedWithANotice)
{
    frmDictionaryList* list = orders();
    answerFilter(2);
    list->menuItem(QStringLiteral("mnSetFilter"))->trigger();
    ASSERT_EQ(stored(), QStringLiteral("1"));
    close(list);
    // The view's filter loses the attribute the stored filter names.
    changeMetaData(QStringLiteral("<Attribute Name=\"Customer\" Type=\"Reference\" "
                                  "FieldCaption=\"Клиент\" MasterClassName=\"Customer\" "
                                  "MasterViewName=\"CustomerMasterList\" Nullable=\"True\"/>"),
                   QString());
    changeMetaData(QStringLiteral("<Condition AttributeName=\"Customer\" Value=\"[SalesOrder]."
                                  "[Customer] = @Customer\"/>"),
                   QString());
    // The count of windows is taken first, so the notice can be checked as exactly one new window.
    const qsizetype shown = m_dialogs.windows().size();

    list = orders();

    // The stale filter is ignored, all three orders show, the stored record is deleted and the
    // window still opens.
    EXPECT_EQ(list->groupView().objectCount(), 3);
    EXPECT_EQ(m_dialogs.windows().size(), shown + 1);
    EXPECT_EQ(stored(), QStringLiteral("0"));
    EXPECT_TRUE(list->isVisible());
}

TEST_F(FilterAndPrintTest, AFilterAskedAtOpeningAndCancelledLeavesNoWindow)
{
    // ShowOnStart makes opening the list show the filter dialog before any rows load.
    changeMetaData(QStringLiteral("Caption=\"Заказы\" FilterMode=\"Normal\""),
                   QStringLiteral("Caption=\"Заказы\" FilterMode=\"ShowOnStart\""));
    answerFilter(0);

    QPointer<frmDictionaryList> list = orders();
    settle();

    // A first load cancelled at the filter dialog unloads the window, so the pointer is either
    // null or points at a hidden window.
    EXPECT_TRUE(list.isNull() || !list->isVisible());
    // The unloaded window must not stay registered with the form manager.
    EXPECT_TRUE(FormManager::RegisteredKeys().isEmpty());

    // The same opening answered with customer 3 keeps the window, showing that customer's single
    // order.
    answerFilter(3);
    list = orders();
    ASSERT_FALSE(list.isNull());
    EXPECT_EQ(list->groupView().objectCount(), 1);
}

TEST_F(FilterAndPrintTest, AnOrderPrintsToAPdfWithItsValuesAndLines)
{
    frmDictionaryList* list = orders();
    // The row holding order 2 is made current before View opens that order's edit window.
    list->groupView().grid().setRow(rowOf(*list, 2));
    list->menuItem(QStringLiteral("mnView"))->trigger();
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("order.pdf"));
    QStringList offered;
    // The first callback answers the print form selection. It records every caption offered and
    // accepts, which chooses the first form because LoadValues makes it current; any other window
    // is answered with 0.
    m_dialogs.queueWindow([&](QWidget& window) {
        auto* selection = qobject_cast<frmPrintFormSelection*>(&window);
        if (!selection)
            return 0;
        for (int i = 0; i < selection->lstList().count(); ++i)
            offered << selection->lstList().item(i)->text();
        selection->accept();
        return int(QDialog::Accepted);
    });
    // The second callback answers the print dialog, sending the output to a PDF file in the
    // temporary directory.
    m_dialogs.queueWindow([&](QWidget& window) {
        auto* dialog = qobject_cast<QPrintDialog*>(&window);
        if (!dialog)
            return 0;
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });

    // Print shows the selection first and then the print dialog, matching the order of the queued
    // callbacks.
    edit->objectEdit().toolbarButton(QStringLiteral("Print"))->trigger();

    EXPECT_EQ(offered, QStringList{QStringLiteral("Заказ покупателя")});
    // On failure the titles of all shown windows are printed to show where printing stopped.
    ASSERT_TRUE(QFile::exists(pdf)) << m_dialogs.windows().join(u',').toStdString();
    QProcess text;
    // The external pdftotext tool writes the PDF's text to standard output, which gets up to 30
    // seconds to finish.
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // The order's number, customer and line items must all appear in the printed text.
    for (const char* value : {"З-0002", "АО «Волжские мельницы»", "Чай чёрный листовой",
                              "Масло подсолнечное", "Соль поваренная"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(value))) << value << "\n"
                                                                << printed.toStdString();
}

TEST_F(FilterAndPrintTest, CtrlPAsksForThePrintFormAndCancellingItPrintsNothing)
{
    frmDictionaryList* list = orders();
    list->groupView().grid().setRow(rowOf(*list, 3));
    list->menuItem(QStringLiteral("mnEdit"))->trigger();
    frmDictionary* edit = editWindow();
    ASSERT_NE(edit, nullptr);
    // The edit window must be active, with focus inside its object editor, for the key press to
    // reach the print shortcut.
    edit->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
    const qsizetype before = m_dialogs.windows().size();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(edit->objectEdit().isAncestorOf(QApplication::focusWidget()))
        << QApplication::focusWidget()->metaObject()->className();
    // Ctrl+P and Ctrl+Shift+P are each pressed once, and each press has a callback queued that
    // rejects the selection.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        m_dialogs.queueWindow([](QWidget&) { return int(QDialog::Rejected); });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, modifiers);
    }

    // Only the selections were shown: no print dialog, no preview, no error.
    EXPECT_EQ(m_dialogs.windows(),
              QStringList(before, QString())
                  << Common::SystemString(QStringLiteral("FormPrintFormSelectionCaption"))
                  << Common::SystemString(QStringLiteral("FormPrintFormSelectionCaption")));
}

} // namespace
} // namespace kv
