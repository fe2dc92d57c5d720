/*
 * Lets a person pick one certificate out of several in a modal dialog. The list has five columns:
 * subject, extended usage OIDs, issuer and the two validity dates. Choose and Details buttons sit
 * beside it, and a context menu offers the same two actions. choose is the entry point. It refuses
 * off the GUI thread, creates a QApplication for callers without one when a display is configured,
 * and skips platforms nobody can answer. The chosen row equals the index in the candidates vector
 * because rows are added in vector order; -1 means no choice.
 */
#include "CertificateSelectionDialog.h"

#include "CertificateDetailsDialog.h"
#include "CertificateInfo.h"
#include "Messages.h"

#include <Dialogs.h>
#include <PlainText.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include <sys/syscall.h>
#include <unistd.h>

#include <typeinfo>

namespace kv::crypto {

namespace {

// Layout in dialog units of the window's font.
constexpr int DialogWidth = 450;
constexpr int DialogHeight = 151;
constexpr int ListX = 7, ListY = 7, ListWidth = 377, ListHeight = 137;
constexpr int ButtonX = 393, ChooseY = 7, DetailsY = 25, ButtonWidth = 50, ButtonHeight = 15;
constexpr int ColumnCount = 5;
// Each of the five columns gets a fifth of 95% of the list width.
constexpr double ColumnShare = 0.95 * 0.2;

QStringList rowTexts(const Certificate& certificate)
{
    // This order must match the header labels set in the constructor.
    return {certificate.subjectName(), CertificateInfo::usageTexts(certificate).oids,
            certificate.issuerName(), CertificateInfo::dateTimeText(certificate.validFrom()),
            CertificateInfo::dateTimeText(certificate.validTo())};
}

/// A QApplication for callers that have none but run on a display (a plain C program);
/// widgets cannot be shown otherwise.
std::unique_ptr<QApplication> temporaryApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    // With none of these three variables set there is no platform to show widgets on, so no
    // application is made.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return nullptr;
    // These are static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "KV_CryptoManager";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

/// Widgets live on the thread that runs the application's events; before there is an
/// application, that is the process's first thread.
bool onGuiThread()
{
    if (const QCoreApplication* application = QCoreApplication::instance())
        return QThread::currentThread() == application->thread();
    // On Linux the main thread's thread id equals the process id.
    return ::syscall(SYS_gettid) == ::getpid();
}

/// Platforms that show nothing to a person; a dialog there waits for ever, unless the
/// Dialogs service was replaced by one that answers itself.
bool canBeAnswered()
{
    const QString platform = QGuiApplication::platformName();
    const bool headless = platform == QLatin1String("offscreen") ||
                          platform.startsWith(QLatin1String("minimal")) ||
                          QGuiApplication::screens().isEmpty();
    // typeid of a reference gives the dynamic type, so any subclass of Dialogs counts as one that
    // answers itself.
    return !headless || typeid(Dialogs::instance()) != typeid(Dialogs);
}

} // namespace

struct CertificateSelectionDialog::Private
{
    // Held by reference, so the vector passed in must outlive the dialog; showDetails indexes into
    // it.
    const std::vector<StoreEntry>& candidates;
    QTreeWidget* list = nullptr;
    QPushButton* choose = nullptr;
    QPushButton* details = nullptr;
    QMenu* menu = nullptr;
    // The accepted row's index into candidates; it stays -1 until a row is chosen.
    int chosen = -1;

    int selectedRow() const
    {
        const QList<QTreeWidgetItem*> items = list->selectedItems();
        // Selection is single, so there is at most one item, and its top-level index is its
        // candidate index.
        return items.isEmpty() ? -1 : list->indexOfTopLevelItem(items.front());
    }
};

CertificateSelectionDialog::CertificateSelectionDialog(const std::vector<StoreEntry>& candidates,
                                                       QWidget* parent)
    : QDialog(parent)
    , d(new Private{candidates})
{
    setWindowTitle(msg::selectionTitle());
    // A dialog unit is a quarter of the average character width across and an eighth of the line
    // height down. For example, 7-pixel characters and 16-pixel lines make the dialog 788 by 302
    // pixels.
    const double unitX = fontMetrics().averageCharWidth() / 4.0;
    const double unitY = fontMetrics().height() / 8.0;
    auto rect = [&](int x, int y, int w, int h) {
        return QRect(qRound(x * unitX), qRound(y * unitY), qRound(w * unitX), qRound(h * unitY));
    };
    setFixedSize(rect(0, 0, DialogWidth, DialogHeight).size());

    d->list = new QTreeWidget(this);
    d->list->setGeometry(rect(ListX, ListY, ListWidth, ListHeight));
    d->list->setColumnCount(ColumnCount);
    d->list->setHeaderLabels({msg::columnSubject(), msg::columnOid(), msg::columnIssuer(),
                              msg::columnValidFrom(), msg::columnValidTo()});
    d->list->setRootIsDecorated(false);
    d->list->setSelectionMode(QAbstractItemView::SingleSelection);
    d->list->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->list->setAllColumnsShowFocus(true);
    d->list->header()->setStretchLastSection(false);
    for (const StoreEntry& entry : candidates) {
        auto* row = new QTreeWidgetItem(d->list, rowTexts(entry.certificate));
        // Columns are narrow; the whole text is a hover away.
        for (int column = 0; column < ColumnCount; ++column)
            row->setToolTip(column, plainToolTip(row->text(column)));
    }
    // The first row starts out selected, so Choose works without a click.
    if (d->list->topLevelItemCount() > 0)
        d->list->setCurrentItem(d->list->topLevelItem(0));
    // Mouse requests arrive at the viewport and keyboard requests at the focused list, so both
    // widgets are filtered.
    d->list->viewport()->installEventFilter(this);
    d->list->installEventFilter(this);
    connect(d->list, &QTreeWidget::itemActivated, this,
            &CertificateSelectionDialog::chooseSelected);

    d->choose = new QPushButton(msg::chooseButton(), this);
    d->choose->setGeometry(rect(ButtonX, ChooseY, ButtonWidth, ButtonHeight));
    // Being the default button, Choose answers Enter in the dialog.
    d->choose->setDefault(true);
    connect(d->choose, &QPushButton::clicked, this, &CertificateSelectionDialog::chooseSelected);
    d->details = new QPushButton(msg::detailsButton(), this);
    d->details->setGeometry(rect(ButtonX, DetailsY, ButtonWidth, ButtonHeight));
    connect(d->details, &QPushButton::clicked, this, &CertificateSelectionDialog::showDetails);

    d->menu = new QMenu(this);
    d->menu->addAction(msg::chooseButton(), this, &CertificateSelectionDialog::chooseSelected);
    d->menu->addAction(msg::detailsButton(), this, &CertificateSelectionDialog::showDetails);
    d->list->setFocus();
}

CertificateSelectionDialog::~CertificateSelectionDialog() = default;

int CertificateSelectionDialog::chosenIndex() const
{
    return d->chosen;
}

QTreeWidget* CertificateSelectionDialog::list() const
{
    return d->list;
}

QMenu* CertificateSelectionDialog::contextMenu() const
{
    return d->menu;
}

void CertificateSelectionDialog::chooseSelected()
{
    d->chosen = d->selectedRow();
    // With nothing selected, Choose closes the dialog as cancelled and chosen stays -1.
    if (d->chosen < 0) {
        reject();
        return;
    }
    accept();
}

void CertificateSelectionDialog::showDetails()
{
    const int row = d->selectedRow();
    if (row < 0)
        return;
    const StoreEntry& entry = d->candidates[size_t(row)];
    CertificateDetailsDialog details(
        CertificateInfo::describe(entry.certificate, entry.hasPrivateKey()), this);
    // Runs through the Dialogs service like the selection dialog, so a replaced service also
    // answers this one.
    Dialogs::instance().exec(details);
}

bool CertificateSelectionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return QDialog::eventFilter(watched, event);
    auto* request = static_cast<QContextMenuEvent*>(event);
    QTreeWidgetItem* item = nullptr;
    QPoint at;
    // A keyboard request opens the menu at the centre of the selected row. A mouse request counts
    // only on the viewport, where it uses the row under the pointer.
    if (request->reason() == QContextMenuEvent::Keyboard) {
        const QList<QTreeWidgetItem*> selected = d->list->selectedItems();
        item = selected.isEmpty() ? nullptr : selected.front();
        if (item)
            at = d->list->visualItemRect(item).center();
    } else if (watched == d->list->viewport()) {
        at = request->pos();
        item = d->list->itemAt(at);
    }
    // With no row found (empty space, a keyboard request with nothing selected, or a mouse request
    // on the list's frame), the selection is cleared and no menu opens. The event is still
    // consumed.
    if (!item) {
        d->list->clearSelection();
        return true;
    }
    // The clicked row becomes current and selected first, so the menu's actions act on it.
    d->list->setCurrentItem(item);
    d->menu->popup(d->list->viewport()->mapToGlobal(at));
    return true;
}

void CertificateSelectionDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Column widths follow the list on every resize. For example, a 660-pixel list gives int(660 *
    // 0.19) = 125-pixel columns.
    const int columnWidth = int(d->list->width() * ColumnShare);
    for (int column = 0; column < ColumnCount; ++column)
        d->list->setColumnWidth(column, columnWidth);
}

int CertificateSelectionDialog::choose(const std::vector<StoreEntry>& candidates)
{
    // No widget can be made off the GUI thread, so the answer is no choice.
    if (!onGuiThread())
        return -1;
    // A temporary application, if one is made, outlives the dialog, which is declared after it and
    // destroyed first.
    const std::unique_ptr<QApplication> ownApplication = temporaryApplication();
    // A widget-capable application is needed; a caller's QCoreApplication or QGuiApplication gives
    // -1.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !canBeAnswered())
        return -1;
    // The active window, if any, becomes the parent.
    CertificateSelectionDialog dialog(candidates, QApplication::activeWindow());
    const int result = Dialogs::instance().exec(dialog);
    // A rejected or closed dialog gives -1.
    return result == QDialog::Accepted ? dialog.chosenIndex() : -1;
}

} // namespace kv::crypto
