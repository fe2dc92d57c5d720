/*
 * Builds and runs the find bar shown under a grid: a text box, previous, next and close buttons,
 * and a status label in one row. Typing, the buttons and the Escape and Enter keys caught from the
 * text box all lead to search. search asks the grid's findText for a cell starting from a given
 * row and, on a hit, moves the grid there with goToCell. showNotFound keeps m_notFound, the status
 * text and the text box's background colour in step. The bar starts hidden, and openBar and
 * closeBar emit shownChanged only when the visibility really changes.
 */
#include "GridFindBar.h"
#include "FlexGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace kv {

namespace {

// The icon comes from the parent's style. NoFocus keeps the focus in the text box when a button is
// clicked.
QToolButton* makeButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

GridFindBar::GridFindBar(FlexGrid& grid, QWidget* parent)
    : QWidget(parent)
    , m_grid(grid)
    , m_text(new QLineEdit(this))
    , m_previous(makeButton(this, "FindPrevious", QStyle::SP_ArrowUp))
    , m_next(makeButton(this, "FindNext", QStyle::SP_ArrowDown))
    , m_close(makeButton(this, "FindClose", QStyle::SP_TitleBarCloseButton))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("FindBar"));
    m_text->setObjectName(QStringLiteral("txtFind"));
    m_text->setClearButtonEnabled(true);
    // Lets eventFilter see the text box's key events before the box handles them.
    m_text->installEventFilter(this);
    m_status->setObjectName(QStringLiteral("lblFindStatus"));
    // Plain text, so a supplied message is never read as markup.
    m_status->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_status);
    layout->addStretch();
    layout->addWidget(m_close);
    // Typing refines the match in place: the search starts at the current row.
    connect(m_text, &QLineEdit::textEdited, this,
            [this] { search(std::max(m_grid.row(), m_grid.fixedRows()), true); });
    connect(m_previous, &QToolButton::clicked, this, &GridFindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &GridFindBar::findNext);
    connect(m_close, &QToolButton::clicked, this, &GridFindBar::closeBar);
    // Because the bar starts hidden, the first openBar counts as a change and emits
    // shownChanged(true).
    hide();
}

GridFindBar::~GridFindBar() = default;

void GridFindBar::setTexts(const Texts& texts)
{
    // Kept because showNotFound reads notFound from it later. Reapplying the current state puts
    // the new status text in place at once.
    m_texts = texts;
    m_text->setPlaceholderText(texts.placeholder);
    m_previous->setToolTip(texts.previous);
    m_next->setToolTip(texts.next);
    m_close->setToolTip(texts.close);
    showNotFound(m_notFound);
}

void GridFindBar::openBar()
{
    // Read before show() so the signal fires only on a real change from hidden to shown.
    const bool wasHidden = isHidden();
    show();
    if (wasHidden)
        Q_EMIT shownChanged(true);
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
    // A long list is indexed while the user starts typing, once the bar shows.
    QTimer::singleShot(0, this, [this] { m_grid.prepareFind(); });
}

void GridFindBar::closeBar()
{
    const bool wasShown = !isHidden();
    hide();
    if (wasShown)
        Q_EMIT shownChanged(false);
    // A closed bar forgets the last miss: the status text is cleared and the box returns to its
    // normal colour.
    showNotFound(false);
    m_grid.setFocus(Qt::OtherFocusReason);
}

void GridFindBar::findNext()
{
    // With no text to look for, the call only opens the bar and puts the focus in it.
    if (isHidden() || m_text->text().isEmpty()) {
        openBar();
        return;
    }
    // Starts one row past the current one, so a match in the current row is not found again.
    search(m_grid.row() + 1, true);
}

void GridFindBar::findPrevious()
{
    if (isHidden() || m_text->text().isEmpty()) {
        openBar();
        return;
    }
    // Starts one row above the current one, which mirrors findNext.
    search(m_grid.row() - 1, false);
}

QString GridFindBar::text() const
{
    return m_text->text();
}

void GridFindBar::setText(const QString& text)
{
    m_text->setText(text);
}

bool GridFindBar::notFound() const
{
    return m_notFound;
}

bool GridFindBar::search(int fromRow, bool forward)
{
    // Clearing the text also clears the not-found state, and no search is made.
    if (m_text->text().isEmpty()) {
        showNotFound(false);
        return false;
    }
    const FlexGrid::Cell cell = m_grid.findText(m_text->text(), fromRow, forward);
    // On a miss the grid's current cell is left untouched.
    showNotFound(cell.row < 0);
    if (cell.row < 0)
        return false;
    m_grid.goToCell(cell.row, cell.col);
    return true;
}

void GridFindBar::showNotFound(bool notFound)
{
    m_notFound = notFound;
    m_status->setText(notFound ? m_texts.notFound : QString());
    // The box's own palette is changed. The standard Base colour comes back when the search no
    // longer fails.
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Base, notFound ? QColor(0xff, 0xe0, 0xe0)
                                              : style()->standardPalette().color(QPalette::Base));
    m_text->setPalette(palette);
}

bool GridFindBar::eventFilter(QObject* watched, QEvent* event)
{
    // Events for any other watched object pass through unchanged.
    if (watched != m_text)
        return QWidget::eventFilter(watched, event);
    const auto type = event->type();
    // A key press arrives first as ShortcutOverride and then as KeyPress; both are handled, and
    // everything else passes through.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    // Only Escape, Return and Enter belong to the bar; other keys, including F3, pass through.
    const bool ours =
        key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!ours)
        return QWidget::eventFilter(watched, event);
    // The bar's keys win over the window's shortcuts (Escape closes an edit window).
    if (type == QEvent::ShortcutOverride) {
        // Accepting ShortcutOverride makes Qt deliver the key to the text box as a normal KeyPress
        // instead of firing a window shortcut.
        event->accept();
        return true;
    }
    // Shift together with Return or Enter searches backwards.
    if (key->key() == Qt::Key_Escape)
        closeBar();
    else if (shift)
        findPrevious();
    else
        findNext();
    // Consumed, so the text box does not also act on the key.
    return true;
}

} // namespace kv
