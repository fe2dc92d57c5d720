/*
 * Edits the login and password of each data source listed by DataSourceLogins, in a four-column
 * grid. The visible password column shows only a fixed mask, while a hidden column holds the clear
 * text. One QLineEdit floats over the current Login or Password cell: showWrapper places and fills
 * it, storeWrapper writes its text back to DataSourceLogins and the grid, and hideWrapper drops
 * it. Form_Load has to run before the dialog is shown, since it loads the table, fills the grid
 * and sets the final layout. OK and Check first store any open edit and save; Check then tests the
 * current row's connection through the data service.
 */
#include "frmChangeDBLogin.h"

#include "Common.h"
#include "DataSourceLogins.h"
#include "SystemText.h"

#include <Dialogs.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <Twips.h>

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace kv {

namespace {

// PasswordColumn only ever shows the mask. RealPasswordColumn is hidden and holds the clear
// password that the box edits.
enum Column { DataSourceColumn = 0, LoginColumn = 1, PasswordColumn = 2, RealPasswordColumn = 3 };

// All sizes are in twips and are converted to pixels by twipsRect. FormHeight is the height before
// any notice is added.
constexpr int FormWidth = 5730;
constexpr int FormHeight = 1695;
constexpr int GridHeight = 1035;
constexpr int NoticeHeight = 255;
constexpr int ButtonWidth = 1095;
constexpr int ButtonHeight = 375;
constexpr int Margin = 60;
// Widths of the three visible columns only; the hidden fourth column is left at its default.
constexpr int ColumnWidths[] = {2100, 1800, 1350};
const QString MaskedPassword = QStringLiteral("*****");

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width),
                 twipsToPixelsY(height));
}

/// The string of key, or the designer caption when the metadata cannot give it.
QString caption(const QString& key, const QString& fallback)
{
    // An empty string and any exception both give fallback. The error collection is cleared so
    // that a failed lookup leaves no pending error behind.
    try {
        const QString text = Common::SystemString(key);
        return text.isEmpty() ? fallback : text;
    } catch (...) {
        Common::ClearErrorCollection();
        return fallback;
    }
}

// The item lacks ItemIsEditable, so Qt's own cell editor never opens; all editing goes through
// txtWrapper.
QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

struct frmChangeDBLogin::Private
{
    QTableWidget* flex = nullptr;
    QLineEdit* txtWrapper = nullptr;
    QLabel* lblNotice = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* cmdCheck = nullptr;
    /// The cell the box edits; -1 while it is hidden.
    int editRow = -1;
    int editColumn = -1;

    void build(frmChangeDBLogin& form);
    void setCaptions(frmChangeDBLogin& form);
    void fill();
    void layOut(frmChangeDBLogin& form, bool withNotice);
    void showWrapper();
    void storeWrapper();
    void hideWrapper();
};

void frmChangeDBLogin::Private::build(frmChangeDBLogin& form)
{
    // The grid starts with no rows; fill sets the row count from DataSourceLogins.
    flex = new QTableWidget(0, 4, &form);
    flex->setObjectName(QStringLiteral("flex"));
    flex->setHorizontalHeaderLabels({QStringLiteral("DataSource"), QStringLiteral("Login"),
                                     QStringLiteral("Password"), QString()});
    flex->verticalHeader()->hide();
    flex->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(285));
    flex->horizontalHeader()->setHighlightSections(false);
    flex->horizontalHeader()->setSectionsClickable(false);
    flex->setColumnHidden(RealPasswordColumn, true);
    for (int c = 0; c < 3; ++c)
        flex->setColumnWidth(c, twipsToPixelsX(ColumnWidths[c]));
    flex->horizontalHeader()->setStretchLastSection(false);
    flex->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flex->setSelectionMode(QAbstractItemView::SingleSelection);
    flex->setSelectionBehavior(QAbstractItemView::SelectItems);
    flex->setTabKeyNavigation(false);

    txtWrapper = new QLineEdit(&form);
    txtWrapper->setObjectName(QStringLiteral("txtWrapper"));
    txtWrapper->hide();
    // The form filters the box's events so that eventFilter can handle Enter, Escape and focus
    // loss.
    txtWrapper->installEventFilter(&form);

    lblNotice = new QLabel(&form);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    lblNotice->hide();

    OKButton = new QPushButton(QStringLiteral("OK"), &form);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), &form);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    cmdCheck = new QPushButton(QStringLiteral("Check"), &form);
    cmdCheck->setObjectName(QStringLiteral("cmdCheck"));
    cmdCheck->setAutoDefault(false);

    connect(OKButton, &QPushButton::clicked, &form, [&form] { form.OKButton_Click(); });
    connect(CancelButton, &QPushButton::clicked, &form, [&form] { form.CancelButton_Click(); });
    connect(cmdCheck, &QPushButton::clicked, &form, [&form] { form.cmdCheck_Click(); });
    // Clicking the cell that is already current does not change the current cell, so cellClicked
    // reopens the box there. On a move, the edit of the cell being left is stored first, then the
    // box opens on the new cell; showWrapper hides it if the new column is not editable.
    connect(flex, &QTableWidget::cellClicked, &form, [this] { showWrapper(); });
    connect(flex, &QTableWidget::currentCellChanged, &form, [this] {
        storeWrapper();
        showWrapper();
    });
    // Initial layout without the notice; Form_Load lays the form out again once it knows whether a
    // notice applies.
    layOut(form, false);
}

void frmChangeDBLogin::Private::layOut(frmChangeDBLogin& form, bool withNotice)
{
    flex->setGeometry(twipsRect(Margin, Margin, FormWidth - 2 * Margin, GridHeight));
    // The notice takes the lines its text needs; translations run longer.
    const QRect notice =
        twipsRect(Margin, Margin + GridHeight + 30, FormWidth - 2 * Margin, NoticeHeight);
    // extra is the notice's wrapped height plus 2 pixels, or 0 without a notice. The buttons move
    // down by extra and the form grows by it. For example, a notice needing 30 pixels gives extra
    // 32, and the form becomes twipsToPixelsY(1695) + 32 pixels high.
    const int extra = withNotice ? lblNotice->heightForWidth(notice.width()) + 2 : 0;
    lblNotice->setGeometry(notice.x(), notice.y(), notice.width(), extra);
    lblNotice->setVisible(withNotice);
    // The button row starts at 1695 - 375 - 105 = 1215 twips. Cancel sits at left 5730 - 60 - 1095
    // = 4575 and OK at 5730 - 2 x 1155 = 3420. Both are built at top 0 and shifted to Check's row,
    // so all three line up.
    const QRect check =
        twipsRect(Margin, FormHeight - ButtonHeight - 105, ButtonWidth, ButtonHeight);
    cmdCheck->setGeometry(check.translated(0, extra));
    CancelButton->setGeometry(
        twipsRect(FormWidth - Margin - ButtonWidth, 0, ButtonWidth, ButtonHeight)
            .translated(0, check.y() + extra));
    OKButton->setGeometry(
        twipsRect(FormWidth - 2 * (Margin + ButtonWidth), 0, ButtonWidth, ButtonHeight)
            .translated(0, check.y() + extra));
    form.setFixedSize(twipsToPixelsX(FormWidth), twipsToPixelsY(FormHeight) + extra);
}

void frmChangeDBLogin::Private::setCaptions(frmChangeDBLogin& form)
{
    form.setWindowTitle(
        caption(QStringLiteral("FormDBAccessCaption"), QStringLiteral("DB Access logins")));
    // Each button falls back to the text build gave it.
    OKButton->setText(caption(QStringLiteral("FormDBAccessOKCaption"), OKButton->text()));
    CancelButton->setText(
        caption(QStringLiteral("FormDBAccessCancelCaption"), CancelButton->text()));
    cmdCheck->setText(caption(QStringLiteral("FormDBAccessCheckCaption"), cmdCheck->text()));
    lblNotice->setText(caption(QStringLiteral("MessagePasswordsForThisSessionOnly"),
                               QStringLiteral("Passwords are kept for this session only.")));
}

void frmChangeDBLogin::Private::fill()
{
    // The box is hidden first, without storing, so that an open edit cannot be written into a row
    // that is being replaced. The signals are blocked so that setRowCount and setItem do not fire
    // currentCellChanged in the middle of filling.
    hideWrapper();
    const QSignalBlocker blocker(flex);
    // Dropping to zero rows first discards every old item before the new rows are created.
    flex->setRowCount(0);
    flex->setRowCount(DataSourceLogins::count());
    for (int r = 0; r < DataSourceLogins::count(); ++r) {
        const DataSourceLogins::Row& row = DataSourceLogins::row(r);
        flex->setItem(r, DataSourceColumn, readOnlyItem(row.name));
        flex->setItem(r, LoginColumn, readOnlyItem(row.login));
        // The mask has the same length whatever the password, so the grid never shows how long a
        // password is.
        flex->setItem(r, PasswordColumn, readOnlyItem(MaskedPassword));
        flex->setItem(r, RealPasswordColumn, readOnlyItem(row.password));
    }
}

void frmChangeDBLogin::Private::showWrapper()
{
    const int row = flex->currentRow();
    const int column = flex->currentColumn();
    // Only the Login and Password columns are editable; any other column, or no current row, hides
    // the box.
    if (row < 0 || (column != LoginColumn && column != PasswordColumn)) {
        hideWrapper();
        return;
    }
    // visualRect is in viewport coordinates. The box is a child of the form, so the viewport's
    // offset inside the grid and the grid's own position are added to place it, then it is nudged
    // by 20 twips and widened by 10.
    const QRect cell = flex->visualRect(flex->model()->index(row, column));
    const QPoint cellOrigin = flex->viewport()->geometry().topLeft() + cell.topLeft();
    txtWrapper->setGeometry(flex->x() + cellOrigin.x() + twipsToPixelsX(20),
                            flex->y() + cellOrigin.y() + twipsToPixelsY(20),
                            cell.width() + twipsToPixelsX(10), cell.height());
    const bool password = column == PasswordColumn;
    txtWrapper->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    // For a password cell the box receives the clear text from the hidden column and shows it
    // masked through the echo mode.
    txtWrapper->setText(flex->item(row, password ? RealPasswordColumn : LoginColumn)->text());
    // The edited cell is remembered so that storeWrapper writes to it even after the current cell
    // has moved.
    editRow = row;
    editColumn = column;
    txtWrapper->show();
    txtWrapper->raise();
    txtWrapper->selectAll();
    txtWrapper->setFocus();
}

void frmChangeDBLogin::Private::storeWrapper()
{
    // This does nothing while the box is hidden, so the calls from focus loss, Enter and cell
    // changes store each edit only once.
    if (editRow < 0)
        return;
    const QString text = txtWrapper->text();
    if (editColumn == LoginColumn) {
        DataSourceLogins::setLogin(editRow, text);
        flex->item(editRow, LoginColumn)->setText(text);
    } else {
        DataSourceLogins::setPassword(editRow, text);
        flex->item(editRow, RealPasswordColumn)->setText(text);
    }
    hideWrapper();
}

void frmChangeDBLogin::Private::hideWrapper()
{
    // Cleared first: hiding moves the focus, which would store again.
    editRow = -1;
    editColumn = -1;
    // The box is hidden only when it is visible.
    if (txtWrapper->isVisible())
        txtWrapper->hide();
}

frmChangeDBLogin::frmChangeDBLogin(QWidget* parent)
    : QDialog(parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("frmChangeDBLogin"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    // build must come before setCaptions, because the button captions fall back to the texts build
    // gave them.
    d->build(*this);
    d->setCaptions(*this);
}

frmChangeDBLogin::~frmChangeDBLogin() = default;

void frmChangeDBLogin::ShowDialog(QWidget* owner)
{
    // When no data source is listed, an information box is shown and no dialog is built.
    if (!DataSourceLogins::anyListed()) {
        // Nothing to set is an answer, not an error.
        Dialogs::instance().messageBox(
            SystemText::get(QStringLiteral("MessageNoDataSourceLogins"),
                            QStringLiteral("This application uses no other data sources, so "
                                           "there are no database logins to set.")),
            SystemText::get(QStringLiteral("FormDBAccessCaption"),
                            QStringLiteral("DB Access logins")),
            vbOKOnly | vbInformation);
        return;
    }
    // The dialog lives on the stack for the modal run. Form_Load fills and lays it out before it
    // is shown.
    frmChangeDBLogin dialog(owner);
    dialog.Form_Load();
    Common::ShowModalForm(dialog);
}

void frmChangeDBLogin::Form_Load()
{
    trap(QStringLiteral("frmChangeDBLogin::Form_Load"), [this] {
        DataSourceLogins::Load();
        d->fill();
        // The notice row is added only when passwords are kept for this session only.
        d->layOut(*this, DataSourceLogins::passwordsAreSessionOnly());
    });
}

void frmChangeDBLogin::OKButton_Click()
{
    try {
        trap(QStringLiteral("frmChangeDBLogin::OKButton_Click"), [this] {
            // An edit still open in the box is stored first so that Save includes it. If storing
            // or saving raises, the error is shown and the dialog stays open; accept runs only
            // after a successful save.
            d->storeWrapper();
            DataSourceLogins::Save();
        });
    } catch (const Error& e) {
        Common::ShowError(e);
        return;
    }
    accept();
}

void frmChangeDBLogin::CancelButton_Click()
{
    reject();
}

void frmChangeDBLogin::reject()
{
    // Clearing the edit before closing means that the box's focus loss stores nothing, so an
    // unstored edit is discarded. The Cancel button, the Escape key on the dialog and closing the
    // window all end here.
    d->hideWrapper();
    QDialog::reject();
}

void frmChangeDBLogin::cmdCheck_Click()
{
    const int row = d->flex->currentRow();
    // With no current row, or a row outside the table, Check does nothing.
    if (row < 0 || row >= DataSourceLogins::count())
        return;
    QString name;
    try {
        trap(QStringLiteral("frmChangeDBLogin::cmdCheck_Click"), [&] {
            // The logins are saved before the test so that the test runs with what is on screen.
            // The name is captured inside the lambda so that the success message can append it.
            d->storeWrapper();
            DataSourceLogins::Save();
            name = DataSourceLogins::row(row).name;
            const auto service =
                Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
            if (!service)
                throw Error(ErrorNumber::SystemError,
                            QStringLiteral("The data service offers no connection test."));
            service->TestConnection(name);
        });
    } catch (const Error& e) {
        Common::ShowError(e);
        return;
    }
    // Reached only when no step raised; the message text is followed by the data source's name.
    Common::ShowError(Variant(Common::SystemString(QStringLiteral("MessageConnectionIsOK")) + name),
                      Variant(QStringLiteral("frmChangeDBLogin::cmdCheck_Click")), Message);
}

QTableWidget* frmChangeDBLogin::grid() const
{
    return d->flex;
}

QLineEdit* frmChangeDBLogin::txtWrapper() const
{
    return d->txtWrapper;
}

bool frmChangeDBLogin::eventFilter(QObject* watched, QEvent* event)
{
    // Only the box's events are handled here; all others go to the base filter.
    if (watched != d->txtWrapper)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter stores the edit and returns focus to the grid. The key is consumed so that the
        // dialog's default OK button does not fire.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            d->storeWrapper();
            d->flex->setFocus();
            return true;
        }
        // Escape drops the edit without storing it. The key is consumed so that it does not also
        // close the dialog.
        if (key == Qt::Key_Escape) {
            d->hideWrapper();
            d->flex->setFocus();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the box stores its text, so clicking elsewhere keeps the edit.
        d->storeWrapper();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kv
