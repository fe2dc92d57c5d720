/*
 * Drives CertificateSelectionDialog through its widgets and Qt test events to check how it lists,
 * selects and chooses candidate certificates. The fixture builds three certificates that share one
 * key, wraps them as StoreEntry values, and each test builds a fresh dialog from them. rowCenter
 * gives the viewport point of a row for mouse and context-menu events, so tests show the dialog
 * before using it. ScriptedDialogs catches the details window the dialog opens: a queued callback
 * inspects it, and windows() reports what was opened. Setting KV_CRYPTO_SCREENSHOT makes two tests
 * save images.
 */
#include "TestPki.h"

#include <CertificateDetailsDialog.h>
#include <CertificateSelectionDialog.h>

#include <ScriptedDialogs.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace kv::crypto::testing {

namespace {

class CertificateSelectionDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each common name gets a certificate with the same two extended key usages, so the rows
        // differ only by name; this order is the row order the tests expect, with Petrov as row 1.
        for (const char* cn : {"Ivanov", "Petrov", "Sidorov"}) {
            CertificateRequest request;
            request.commonName = QString::fromLatin1(cn);
            request.extendedKeyUsage = QStringLiteral("clientAuth,emailProtection");
            const X509Ptr cert = TestPki::makeCertificate(request, key.get());
            candidates.push_back(StoreEntry{Certificate(cert.get()), QString()});
        }
    }

    // Built from visualItemRect, so the rect only reflects laid-out rows once the dialog has been
    // shown.
    QPoint rowCenter(CertificateSelectionDialog& dialog, int row) const
    {
        return dialog.list()->visualItemRect(dialog.list()->topLevelItem(row)).center();
    }

    kv::testing::ScriptedDialogs dialogs;
    // Created when the fixture is constructed, before SetUp signs all three certificates with it.
    KeyPtr key = TestPki::makeKey();
    std::vector<StoreEntry> candidates;
};

TEST_F(CertificateSelectionDialogTest, RowsColumnsAndFirstSelection)
{
    CertificateSelectionDialog dialog(candidates);
    QTreeWidget* list = dialog.list();
    EXPECT_EQ(dialog.windowTitle(), "Выбор сертификата");
    QStringList titles;
    for (int column = 0; column < list->columnCount(); ++column)
        titles << list->headerItem()->text(column);
    // Five columns in this order; the checks below read column 0 as subject, 1 as OIDs and 2 as
    // issuer.
    EXPECT_EQ(titles, (QStringList{"Для кого", "OID", "От кого", "Годен с", "Годен до"}));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "CN=Petrov, C=RU");
    // The clientAuth and emailProtection usages from SetUp come back as dotted OIDs, comma
    // separated, in that order.
    EXPECT_EQ(list->topLevelItem(1)->text(1), "1.3.6.1.5.5.7.3.2, 1.3.6.1.5.5.7.3.4");
    // Issuer equals subject, and both carry C=RU although SetUp sets only the common name.
    EXPECT_EQ(list->topLevelItem(1)->text(2), "CN=Petrov, C=RU");
    EXPECT_EQ(list->selectedItems(), QList<QTreeWidgetItem*>{list->topLevelItem(0)});

    dialog.show();
    // Each of the five columns gets a fifth of 95% of the list width, truncated: a 500-pixel list
    // gives int(500*0.95*0.2) = 95. The widths are only checked after show() because they follow
    // the shown width.
    const int width = int(list->width() * 0.95 * 0.2);
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(list->columnWidth(column), width) << column;
    // The first push button found must be the dialog's default, so Enter in the dialog presses it.
    EXPECT_TRUE(dialog.findChild<QPushButton*>()->isDefault());
    const QString shot = QString::fromLocal8Bit(qgetenv("KV_CRYPTO_SCREENSHOT"));
    if (!shot.isEmpty())
        dialog.grab().save(shot);
}

TEST_F(CertificateSelectionDialogTest, DoubleClickAndEnterChoose)
{
    {
        CertificateSelectionDialog dialog(candidates);
        dialog.show();
        // A single click first selects row 2, then a double-click on the same row accepts it.
        QTest::mouseClick(dialog.list()->viewport(), Qt::LeftButton, {}, rowCenter(dialog, 2));
        QTest::mouseDClick(dialog.list()->viewport(), Qt::LeftButton, {}, rowCenter(dialog, 2));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.chosenIndex(), 2);
    }
    {
        CertificateSelectionDialog dialog(candidates);
        dialog.show();
        // Down moves from the preselected row 0 to row 1, and Return accepts that row.
        QTest::keyClick(dialog.list(), Qt::Key_Down);
        QTest::keyClick(dialog.list(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.chosenIndex(), 1);
    }
}

TEST_F(CertificateSelectionDialogTest, ContextMenuOnRowsAndOffThem)
{
    CertificateSelectionDialog dialog(candidates);
    dialog.show();
    QWidget* viewport = dialog.list()->viewport();

    QContextMenuEvent onRow(QContextMenuEvent::Mouse, rowCenter(dialog, 1), {});
    // A right-click on a row opens the menu and makes that row current.
    QApplication::sendEvent(viewport, &onRow);
    EXPECT_TRUE(dialog.contextMenu()->isVisible());
    dialog.contextMenu()->hide();
    EXPECT_EQ(dialog.list()->currentItem(), dialog.list()->topLevelItem(1));

    // Five pixels above the viewport's bottom edge lies below the three rows; a menu request there
    // opens nothing and clears the selection.
    QContextMenuEvent offRows(QContextMenuEvent::Mouse, QPoint(5, viewport->height() - 5), {});
    QApplication::sendEvent(viewport, &offRows);
    EXPECT_FALSE(dialog.contextMenu()->isVisible());
    EXPECT_TRUE(dialog.list()->selectedItems().isEmpty());

    // Keyboard without a selection opens nothing; choosing now cancels.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(dialog.list(), &keyboard);
    EXPECT_FALSE(dialog.contextMenu()->isVisible());
    dialog.contextMenu()->actions().at(0)->trigger();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.chosenIndex(), -1);
}

TEST_F(CertificateSelectionDialogTest, DetailsShowTheDescription)
{
    CertificateSelectionDialog dialog(candidates);
    QStringList shownKeys;
    // The callback gets the window the dialog opens. The dynamic_cast throws std::bad_cast if that
    // window is not a CertificateDetailsDialog. Each table row is collected as column 0 = column
    // 1.
    dialogs.queueWindow([&](QWidget& window) {
        auto& details = dynamic_cast<CertificateDetailsDialog&>(window);
        const QString shot = QString::fromLocal8Bit(qgetenv("KV_CRYPTO_SCREENSHOT"));
        if (!shot.isEmpty()) {
            details.show();
            // Shown first so grab renders it laid out, then saved next to the main screenshot with
            // a .details.png suffix.
            details.grab().save(shot + ".details.png");
        }
        for (int row = 0; row < details.table()->rowCount(); ++row)
            shownKeys << details.table()->item(row, 0)->text() + "=" +
                             details.table()->item(row, 1)->text();
        return 0;
    });
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(2));
    // Action 1 opens details for the current item, here row 2 (Sidorov).
    dialog.contextMenu()->actions().at(1)->trigger();
    EXPECT_EQ(dialogs.windows(), QStringList{"Сертификат"});
    EXPECT_TRUE(shownKeys.contains("SubjectName=CN=Sidorov, C=RU"));

    dialog.list()->clearSelection();
    // With no selection showDetails opens nothing, so the count of opened windows stays at one.
    dialog.showDetails();
    EXPECT_EQ(dialogs.windows().size(), 1);
}

} // namespace

} // namespace kv::crypto::testing
