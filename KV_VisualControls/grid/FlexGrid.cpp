/*
 * A table view that keeps its cells in a FlexGridModel and numbers its rows as grid rows, where
 * model row = grid row - fixedRows() (0 or 1 fixed rows). A second table view, frozen, lies over
 * the left edge and shows the fixed and frozen columns. It shares the model and the selection
 * model, and it scrolls vertically in step with the grid. Column widths are kept in twips in
 * Private::widths and applied to both views. The programmaticResize and programmaticMove flags
 * keep the header signals from treating the code's own resizes and moves as the user's. Text
 * search goes through a GridTextIndex, which each row or cell change invalidates and the next
 * search builds again. Mouse events from the headers and from the frozen view reach the same grid
 * signals through one ForwardingFilter.
 */
#include "FlexGrid.h"
#include "FlexGridHeader.h"
#include "FlexGridModel.h"
#include "GridTextIndex.h"

#include <Twips.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace kv {

using detail::FlexGridHeader;
using detail::FlexGridModel;

// The grid's state, held behind its d pointer; q is the grid that owns it.
class FlexGrid::Private
{
public:
    explicit Private(FlexGrid* q)
        : q(q)
    {}

    void setUpViews();
    void setUpFrozenView();
    void applyWidth(int col);
    void applyFrozen();
    void updateFrozenGeometry();
    // Fixed plus frozen columns, capped at the column count: with fixedCols 1, frozenCols 2 and 2
    // columns, the frozen view covers 2.
    int frozenCount() const { return std::min(fixedCols + frozenCols, model->gridCols()); }
    void onSectionResized(int col, int oldSize, int newSize);
    void onSectionMoved(int col, int oldVisual, int newVisual);
    /// Makes row current again after rows changed around it (-1: none).
    void keepCurrent(int row);
    /// Grid row and column at a position of a view's viewport.
    std::pair<int, int> cellAt(QTableView* view, QPoint pos) const;
    void trackMouse(QTableView* view, QPoint viewportPos);
    void trackHeaderMouse(QHeaderView* header, QPoint pos);
    bool forwardMouse(QObject* watched, QEvent* event);

    FlexGrid* q;
    FlexGridModel* model = nullptr;
    QTableView* frozen = nullptr;
    // Width in twips per grid column; a width of 0 or less hides the column in both views.
    std::vector<int> widths;
    int fixedCols = 0;
    int frozenCols = 0;
    int headerTwips = 0;
    // Grid row and column of the current cell (fixed rows included), or -1 when there is none.
    int currentRow = -1;
    int currentCol = -1;
    // The grid cell under the mouse at its last event; the row is -1 off the rows.
    int mouseRow = -1;
    int mouseCol = -1;
    bool redraw = true;
    // Set around the code's own resizeSection calls so that onSectionResized ignores them.
    bool programmaticResize = false;
    // Set around the code's own moveSection calls so that onSectionMoved ignores them.
    bool programmaticMove = false;
    bool userColumnActions = true;
    // Mutable so that the const search methods can build it on first use.
    mutable detail::GridTextIndex textIndex;
    std::function<int()> typeAheadColumn;
    // Type-ahead text so far; keyboardSearch clears it after a pause longer than the keyboard
    // input interval.
    QString typed;
    QElapsedTimer typedTimer;
};

namespace {

/// Watches the header and the frozen columns, whose events do not reach the grid itself.
class ForwardingFilter : public QObject
{
public:
    // The parent owns the filter; every event of a watched object goes to handler.
    ForwardingFilter(QObject* parent, std::function<bool(QObject*, QEvent*)> handler)
        : QObject(parent)
        , m_handler(std::move(handler))
    {}
    // Returning true would swallow the event; forwardMouse always returns false, so the watched
    // widget still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override { return m_handler(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_handler;
};

} // namespace

void FlexGrid::Private::setUpViews()
{
    // The grid owns the model, which both views show.
    model = new FlexGridModel(q);
    q->setHorizontalHeader(new FlexGridHeader(q));
    q->setModel(model);
    q->verticalHeader()->hide();
    // One fixed row height, taken from the font, for every row; the frozen view copies it so that
    // its rows line up.
    q->verticalHeader()->setDefaultSectionSize(QFontMetrics(q->font()).height() + 6);
    q->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    q->setSelectionBehavior(QAbstractItemView::SelectRows);
    q->setSelectionMode(QAbstractItemView::SingleSelection);
    q->setEditTriggers(QAbstractItemView::NoEditTriggers);
    q->setSortingEnabled(false);
    q->setWordWrap(false);
    q->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    q->setMouseTracking(true);
    q->horizontalHeader()->setSectionsMovable(true);
    q->horizontalHeader()->setMinimumSectionSize(0);
    // A header click only reports; it neither sorts nor selects the column.
    QObject::disconnect(q->horizontalHeader(), &QHeaderView::sectionPressed, q, nullptr);
    QObject::disconnect(q->horizontalHeader(), &QHeaderView::sectionEntered, q, nullptr);
    QObject::connect(q->horizontalHeader(), &QHeaderView::sectionClicked, q,
                     [this](int col) { Q_EMIT q->headerClicked(col); });
    QObject::connect(q->horizontalHeader(), &QHeaderView::sectionResized, q,
                     [this](int col, int o, int n) { onSectionResized(col, o, n); });
    QObject::connect(q->horizontalHeader(), &QHeaderView::sectionMoved, q,
                     [this](int col, int o, int n) { onSectionMoved(col, o, n); });
    // Any change of the rows makes the next search index them again.
    const auto dropIndex = [this] { textIndex.invalidate(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, q, dropIndex);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, q, dropIndex);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, q, dropIndex);
    QObject::connect(model, &QAbstractItemModel::dataChanged, q, dropIndex);
    // One filter serves the grid header here and, once they exist, the frozen view and its header.
    auto* filter = new ForwardingFilter(
        q, [this](QObject* watched, QEvent* event) { return forwardMouse(watched, event); });
    q->horizontalHeader()->viewport()->installEventFilter(filter);
    // Must run before the reset connection below, so that on a reset the frozen view's own
    // handling comes first.
    setUpFrozenView();
    // After both views took the reset: a reset shows every column again at its default
    // width, and the narrow frozen view would show fragments of the data columns.
    QObject::connect(model, &QAbstractItemModel::modelReset, q, [this] {
        for (int col = 0; col < model->gridCols(); ++col)
            applyWidth(col);
        applyFrozen();
    });
    // Installed only now because frozen is created in setUpFrozenView.
    frozen->viewport()->installEventFilter(filter);
    frozen->horizontalHeader()->viewport()->installEventFilter(filter);
}

void FlexGrid::Private::setUpFrozenView()
{
    // A child of the grid placed over its left edge; updateFrozenGeometry sizes it.
    frozen = new QTableView(q);
    frozen->setHorizontalHeader(new FlexGridHeader(frozen));
    frozen->setModel(model);
    // One selection model for both views, so a row selected in either is highlighted across all
    // columns.
    frozen->setSelectionModel(q->selectionModel());
    frozen->setFocusPolicy(Qt::NoFocus);
    frozen->verticalHeader()->hide();
    frozen->verticalHeader()->setDefaultSectionSize(q->verticalHeader()->defaultSectionSize());
    // The user can't resize frozen columns; their widths follow the grid's through applyWidth,
    // applyFrozen and onSectionResized.
    frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen->horizontalHeader()->setMinimumSectionSize(0);
    frozen->setSelectionBehavior(QAbstractItemView::SelectRows);
    frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->setVerticalScrollMode(q->verticalScrollMode());
    frozen->setWordWrap(false);
    frozen->setMouseTracking(true);
    frozen->setFrameShape(QFrame::NoFrame);
    // The frozen columns never scroll sideways: following the current cell would slide
    // data columns into them.
    frozen->setAutoScroll(false);
    // Any sideways scroll that still happens is undone at once.
    QObject::connect(frozen->horizontalScrollBar(), &QAbstractSlider::valueChanged, frozen,
                     [this](int value) {
                         if (value != 0)
                             frozen->horizontalScrollBar()->setValue(0);
                     });
    // The frozen columns never take the focus; their selection must look like the rest.
    QPalette palette = frozen->palette();
    // The inactive highlight takes the active colours, because the frozen view never has the
    // focus.
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    frozen->setPalette(palette);
    // The frozen view paints above the grid's viewport.
    q->viewport()->stackUnder(frozen);
    // Vertical scrolling is linked both ways; setValue with an unchanged value emits nothing, so
    // the pair stops after one round.
    QObject::connect(frozen->verticalScrollBar(), &QAbstractSlider::valueChanged,
                     q->verticalScrollBar(), &QAbstractSlider::setValue);
    QObject::connect(q->verticalScrollBar(), &QAbstractSlider::valueChanged,
                     frozen->verticalScrollBar(), &QAbstractSlider::setValue);
    QObject::connect(frozen->horizontalHeader(), &QHeaderView::sectionClicked, q,
                     [this](int col) { Q_EMIT q->headerClicked(col); });
    // Hidden until applyFrozen finds at least one column to freeze.
    frozen->hide();
}

// Shows or hides one column from its stored twips, with at least one pixel when shown, in the grid
// and then in the frozen view. An index outside widths or the model's columns does nothing.
void FlexGrid::Private::applyWidth(int col)
{
    if (col < 0 || col >= int(widths.size()) || col >= model->gridCols())
        return;
    const int twips = widths[std::size_t(col)];
    programmaticResize = true;
    const bool hidden = twips <= 0;
    q->setColumnHidden(col, hidden);
    if (!hidden)
        q->horizontalHeader()->resizeSection(col, std::max(1, twipsToPixelsX(twips)));
    programmaticResize = false;
    if (frozen) {
        // Columns at or past frozenCount stay hidden in the frozen view, so it shows only the left
        // columns.
        frozen->setColumnHidden(col, hidden || col >= frozenCount());
        if (!hidden)
            frozen->horizontalHeader()->resizeSection(col, std::max(1, twipsToPixelsX(twips)));
        updateFrozenGeometry();
    }
}

// Rebuilds the frozen view's columns from the grid header's current pixel widths and shows the
// view only when there is a column to freeze.
void FlexGrid::Private::applyFrozen()
{
    const int count = frozenCount();
    for (int col = 0; col < model->gridCols(); ++col) {
        const bool hidden =
            col >= count || col >= int(widths.size()) || widths[std::size_t(col)] <= 0;
        frozen->setColumnHidden(col, hidden);
        if (!hidden)
            frozen->horizontalHeader()->resizeSection(col, q->horizontalHeader()->sectionSize(col));
    }
    frozen->setVisible(count > 0 && model->gridCols() > 0);
    updateFrozenGeometry();
}

// Makes the frozen view as wide as the shown grid columns with logical index below frozenCount,
// and as tall as the header plus the viewport. It does nothing while the view is hidden.
void FlexGrid::Private::updateFrozenGeometry()
{
    if (!frozen || frozen->isHidden())
        return;
    int width = 0;
    for (int col = 0; col < frozenCount(); ++col) {
        if (!q->isColumnHidden(col))
            width += q->columnWidth(col);
    }
    frozen->horizontalHeader()->setFixedHeight(q->horizontalHeader()->height());
    frozen->setGeometry(q->frameWidth(), q->frameWidth(), width,
                        q->viewport()->height() + q->horizontalHeader()->height());
}

// A user resize is first offered to beforeUserResize; a handler that sets cancel gets the old size
// restored under the flag. Otherwise the new width is stored in twips, rounded (1439.6 becomes
// 1440), and copied to a frozen column.
void FlexGrid::Private::onSectionResized(int col, int oldSize, int newSize)
{
    if (programmaticResize || col < 0 || col >= int(widths.size()))
        return;
    bool cancel = false;
    Q_EMIT q->beforeUserResize(0, col, cancel);
    if (cancel) {
        programmaticResize = true;
        q->horizontalHeader()->resizeSection(col, oldSize);
        programmaticResize = false;
        return;
    }
    widths[std::size_t(col)] = int(pixelsToTwipsX(newSize) + 0.5);
    if (frozen && col < frozenCount()) {
        frozen->horizontalHeader()->resizeSection(col, newSize);
        updateFrozenGeometry();
    }
}

// The new visual position is emitted with afterMoveColumn and then limited. A non-fixed column
// lands no further left than min(fixedCols, cols - 1); a fixed column goes back to its own index.
// With fixedCols 1, a column dropped at 0 goes to 1. The code moves the column again under
// programmaticMove, and each fixed column is put back at its own position.
void FlexGrid::Private::onSectionMoved(int col, int /*oldVisual*/, int newVisual)
{
    if (programmaticMove)
        return;
    int position = newVisual;
    Q_EMIT q->afterMoveColumn(col, position);
    // The fixed columns never leave the left edge.
    position = std::max(position, std::min(fixedCols, model->gridCols() - 1));
    if (col < fixedCols)
        position = col;
    q->moveColumn(col, position);
    for (int fixed = 0; fixed < fixedCols; ++fixed)
        q->moveColumn(fixed, fixed);
}

// Clamps row to the last grid row (-1 when there are none) and selects it when it is a data row. A
// fixed or -1 row is stored without selecting.
void FlexGrid::Private::keepCurrent(int row)
{
    currentRow = std::min(row, q->rows() - 1);
    if (currentRow >= q->fixedRows())
        q->setRow(currentRow);
}

// Off the rows the row is -1, but the column still comes from x. A model row is shifted by
// fixedRows to give the grid row.
std::pair<int, int> FlexGrid::Private::cellAt(QTableView* view, QPoint pos) const
{
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return {-1, view->columnAt(pos.x())};
    return {index.row() + model->fixedRows(), index.column()};
}

void FlexGrid::Private::trackMouse(QTableView* view, QPoint viewportPos)
{
    std::tie(mouseRow, mouseCol) = cellAt(view, viewportPos);
}

void FlexGrid::Private::trackHeaderMouse(QHeaderView* header, QPoint pos)
{
    // The header stands for grid row 0 when there is a fixed row.
    mouseRow = model->fixedRows() > 0 ? 0 : -1;
    mouseCol = header->logicalIndexAt(pos);
}

// Only the four mouse event types pass. A watched viewport whose parent is a QHeaderView is
// tracked as a header, any other as the frozen view. Positions are mapped to grid coordinates
// before the grid signals are emitted.
bool FlexGrid::Private::forwardMouse(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseMove && type != QEvent::MouseButtonDblClick)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    if (auto* header = qobject_cast<QHeaderView*>(widget->parentWidget()))
        trackHeaderMouse(header, pos);
    else
        trackMouse(frozen, pos);
    const QPoint gridPos = widget->mapTo(q, pos);
    switch (type) {
    case QEvent::MouseButtonPress:
        Q_EMIT q->gridMousePressed(mouse->button(), mouse->modifiers(), gridPos);
        break;
    case QEvent::MouseButtonRelease:
        Q_EMIT q->gridMouseReleased(mouse->button(), mouse->modifiers(), gridPos);
        break;
    case QEvent::MouseMove:
        Q_EMIT q->gridMouseMoved(mouse->buttons(), gridPos);
        break;
    default:
        // Only the frozen view's cells report a double click; a header double click emits nothing.
        if (widget == frozen->viewport())
            Q_EMIT q->gridDoubleClicked();
        break;
    }
    return false;
}

FlexGrid::FlexGrid(QWidget* parent)
    : QTableView(parent)
    , d(std::make_unique<Private>(this))
{
    d->setUpViews();
    // Keeps currentRow and currentCol in step with the shared selection model; an invalid index
    // leaves the last values.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid())
                    return;
                d->currentRow = current.row() + d->model->fixedRows();
                d->currentCol = current.column();
            });
}

FlexGrid::~FlexGrid() = default;

int FlexGrid::rows() const
{
    return d->model->gridRows();
}

// Drops the search index, and pulls the current row back to the last row when rows shrink.
void FlexGrid::setRows(int rows)
{
    d->textIndex.invalidate();
    d->model->setGridRows(rows);
    if (d->currentRow >= rows)
        d->currentRow = rows - 1;
}

int FlexGrid::cols() const
{
    return d->model->gridCols();
}

void FlexGrid::setCols(int cols)
{
    d->textIndex.invalidate();
    const int old = d->model->gridCols();
    // Negative counts give no columns; each added column starts at 960 twips, and only the added
    // ones are applied.
    d->widths.resize(std::size_t(std::max(0, cols)), 960);
    d->model->setGridCols(cols);
    for (int col = old; col < cols; ++col)
        d->applyWidth(col);
}

int FlexGrid::fixedRows() const
{
    return d->model->fixedRows();
}

void FlexGrid::setFixedRows(int rows)
{
    d->textIndex.invalidate();
    // Only 0 or 1 fixed row is kept.
    d->model->setFixedRows(std::clamp(rows, 0, 1));
}

int FlexGrid::fixedCols() const
{
    return d->fixedCols;
}

void FlexGrid::setFixedCols(int cols)
{
    // Negative values count as 0; the frozen view is rebuilt at once.
    d->fixedCols = std::max(0, cols);
    d->applyFrozen();
}

int FlexGrid::frozenCols() const
{
    return d->frozenCols;
}

void FlexGrid::setFrozenCols(int cols)
{
    d->frozenCols = std::max(0, cols);
    d->applyFrozen();
}

// The stored text, as against displayText, which goes through the model.
QString FlexGrid::textMatrix(int row, int col) const
{
    if (row < 0 || row >= rows() || col < 0 || col >= cols())
        return {};
    return d->model->store().cell(row, col);
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text)
{
    d->textIndex.invalidate();
    if (row < 0 || row >= rows() || col < 0 || col >= cols())
        return;
    d->model->setText(row, col, text);
}

QString FlexGrid::displayText(int row, int col) const
{
    if (row < 0 || row >= rows() || col < 0 || col >= cols())
        return {};
    return d->model->displayText(row, col);
}

// Out-of-range rows append. A current row at or below the insertion point moves down one: with
// current 5, inserting at 3 gives 6, and inserting at 7 leaves 5.
void FlexGrid::addItem(const QString& tabText, int row)
{
    d->textIndex.invalidate();
    if (row < 0 || row > rows())
        row = rows();
    const int current =
        d->currentRow >= row && d->currentRow >= 0 ? d->currentRow + 1 : d->currentRow;
    d->model->insertRow(row, tabText);
    d->keepCurrent(current);
}

void FlexGrid::addItemUtf8(QByteArrayView tabText, int row)
{
    d->textIndex.invalidate();
    if (row < 0 || row > rows())
        row = rows();
    const int current =
        d->currentRow >= row && d->currentRow >= 0 ? d->currentRow + 1 : d->currentRow;
    d->model->insertRowUtf8(row, std::string_view(tabText.data(), std::size_t(tabText.size())));
    // A row appended below the current one leaves it as it is.
    if (d->model->isAppending() && current == d->currentRow && current < row)
        return;
    d->keepCurrent(current);
}

void FlexGrid::replaceItemUtf8(QByteArrayView tabText, int row)
{
    if (row < 0 || row >= rows())
        return;
    d->textIndex.invalidate();
    d->model->replaceRowUtf8(row, std::string_view(tabText.data(), std::size_t(tabText.size())));
}

// A removed row above the current one moves the current row up one. Removing the current row
// itself keeps the number, so the next row (clamped to the last) becomes current.
void FlexGrid::removeItem(int row)
{
    d->textIndex.invalidate();
    if (row < 0 || row >= rows())
        return;
    const int current = row < d->currentRow ? d->currentRow - 1 : d->currentRow;
    d->model->removeGridRow(row);
    d->keepCurrent(current);
}

// Exact byte match of the UTF-8 text against the stored cell, from max(0, fromRow) on, fixed rows
// included; -1 when none matches.
int FlexGrid::findRow(const QString& value, int fromRow, int col) const
{
    if (col < 0 || col >= cols())
        return -1;
    const QByteArray wanted = value.toUtf8();
    const std::string_view key(wanted.constData(), std::size_t(wanted.size()));
    for (int row = std::max(0, fromRow); row < rows(); ++row) {
        if (d->model->store().cellBytes(row, col) == key)
            return row;
    }
    return -1;
}

int FlexGrid::colDataType(int col) const
{
    return col >= 0 && col < cols() ? d->model->column(col).dataType : 0;
}

void FlexGrid::setColDataType(int col, int type)
{
    d->textIndex.invalidate();
    if (col < 0 || col >= cols())
        return;
    d->model->column(col).dataType = type;
    d->model->columnChanged(col);
}

QString FlexGrid::colFormat(int col) const
{
    return col >= 0 && col < cols() ? d->model->column(col).format : QString();
}

void FlexGrid::setColFormat(int col, const QString& format)
{
    d->textIndex.invalidate();
    if (col < 0 || col >= cols())
        return;
    d->model->column(col).format = format;
    d->model->columnChanged(col);
}

int FlexGrid::colWidth(int col) const
{
    // Read from widths, so a hidden column reports its stored 0.
    return col >= 0 && col < int(d->widths.size()) ? d->widths[std::size_t(col)] : 0;
}

void FlexGrid::setColWidth(int col, int twips)
{
    if (col < 0 || col >= cols())
        return;
    // Negative widths are stored as 0, which hides the column.
    d->widths[std::size_t(col)] = std::max(0, twips);
    d->applyWidth(col);
}

int FlexGrid::colAlignment(int col) const
{
    return col >= 0 && col < cols() ? d->model->column(col).alignment : 0;
}

void FlexGrid::setColAlignment(int col, int alignment)
{
    if (col < 0 || col >= cols())
        return;
    d->model->column(col).alignment = alignment;
    d->model->columnChanged(col);
}

int FlexGrid::fixedAlignment(int col) const
{
    return col >= 0 && col < cols() ? d->model->column(col).fixedAlignment : 0;
}

void FlexGrid::setFixedAlignment(int col, int alignment)
{
    if (col < 0 || col >= cols())
        return;
    d->model->column(col).fixedAlignment = alignment;
    d->model->columnChanged(col);
}

// Header text is measured in the header font and values in the grid font, with 12 pixels of
// padding. Grid rows past the 2000th are not measured.
void FlexGrid::autoSize(int col1, int col2)
{
    const QFontMetrics metrics(font());
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    // Very long lists are measured on their first rows: what the user sees first.
    const int lastRow = std::min(rows(), 2000);
    for (int col = std::max(0, col1); col <= std::min(col2, cols() - 1); ++col) {
        int widest = fixedRows() > 0 ? headerMetrics.horizontalAdvance(textMatrix(0, col)) : 0;
        for (int row = fixedRows(); row < lastRow; ++row)
            widest = std::max(widest, metrics.horizontalAdvance(displayText(row, col)));
        setColWidth(col, int(pixelsToTwipsX(widest + 12) + 0.5));
    }
}

// Only widens shown columns, measuring at most rowCount data rows and capping at maxTwips; a
// column never narrows here.
void FlexGrid::widenToValues(int col1, int col2, int rowCount, int maxTwips)
{
    const QFontMetrics metrics(font());
    const int lastRow = std::min(rows(), fixedRows() + rowCount);
    for (int col = std::max(0, col1); col <= std::min(col2, cols() - 1); ++col) {
        if (colWidth(col) <= 0)
            continue;
        int widest = 0;
        for (int row = fixedRows(); row < lastRow; ++row)
            widest = std::max(widest, metrics.horizontalAdvance(displayText(row, col)));
        const int needed = std::min(maxTwips, int(pixelsToTwipsX(widest + 12) + 0.5));
        if (needed > colWidth(col))
            setColWidth(col, needed);
    }
}

// Logical columns in their on-screen order, without zero-width ones.
QList<int> FlexGrid::visibleColumnsInOrder() const
{
    QList<int> columns;
    for (int position = 0; position < cols(); ++position) {
        const int col = horizontalHeader()->logicalIndex(position);
        if (col >= 0 && colWidth(col) > 0)
            columns << col;
    }
    return columns;
}

// Moves the section in both headers so that the frozen view keeps the same order; programmaticMove
// keeps onSectionMoved out.
void FlexGrid::moveColumn(int col, int position)
{
    if (col < 0 || col >= cols())
        return;
    position = std::clamp(position, 0, cols() - 1);
    const int from = horizontalHeader()->visualIndex(col);
    if (from == position)
        return;
    d->programmaticMove = true;
    horizontalHeader()->moveSection(from, position);
    d->frozen->horizontalHeader()->moveSection(d->frozen->horizontalHeader()->visualIndex(col),
                                               position);
    d->programmaticMove = false;
}

int FlexGrid::columnPosition(int col) const
{
    return horizontalHeader()->visualIndex(col);
}

int FlexGrid::headerHeight() const
{
    // The explicit height when one was set, otherwise the header's size hint in twips.
    return d->headerTwips > 0 ? d->headerTwips
                              : int(pixelsToTwipsY(horizontalHeader()->sizeHint().height()) + 0.5);
}

void FlexGrid::setHeaderHeight(int twips)
{
    d->headerTwips = std::max(0, twips);
    horizontalHeader()->setFixedHeight(twipsToPixelsY(d->headerTwips));
    // Lets the frozen view's header follow the new height.
    d->updateFrozenGeometry();
}

void FlexGrid::setHeaderPicture(int col, const QPixmap& picture, int alignment)
{
    if (col < 0 || col >= cols())
        return;
    d->model->setHeaderPicture(col, picture, alignment);
    // Both headers repaint, as either may show the picture.
    horizontalHeader()->viewport()->update();
    d->frozen->horizontalHeader()->viewport()->update();
}

QPixmap FlexGrid::headerPicture(int col) const
{
    return d->model->headerPicture(col);
}

int FlexGrid::row() const
{
    return d->currentRow;
}

void FlexGrid::setRow(int row)
{
    // Shows pending appended rows first so that rowCount covers them.
    d->model->announceAppended();
    // The row is stored even when it can't be selected yet (a fixed row, or redraw off);
    // setRedraw(true) selects it later.
    d->currentRow = row < rows() ? row : -1;
    const int modelRow = row - fixedRows();
    if (modelRow < 0 || modelRow >= d->model->rowCount() || d->model->isSuspended())
        return;
    // A current column of -1 selects column 0.
    const int column = std::clamp(d->currentCol, 0, std::max(0, cols() - 1));
    selectionModel()->setCurrentIndex(d->model->index(modelRow, column),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
    // Set again after setCurrentIndex, whose currentChanged handler also writes it.
    d->currentRow = row;
}

int FlexGrid::col() const
{
    return d->currentCol;
}

void FlexGrid::setCol(int col)
{
    // Only stored; it takes effect at the next setRow or goToCell.
    d->currentCol = col;
}

void FlexGrid::selectRows(int rowSel)
{
    d->model->announceAppended();
    // Selects every column of the rows between the current row and rowSel, in either order; fixed
    // or missing rows select nothing.
    const int first = std::min(d->currentRow, rowSel) - fixedRows();
    const int last = std::max(d->currentRow, rowSel) - fixedRows();
    if (first < 0 || last >= d->model->rowCount() || cols() == 0)
        return;
    selectionModel()->select(
        QItemSelection(d->model->index(first, 0), d->model->index(last, cols() - 1)),
        QItemSelectionModel::ClearAndSelect);
}

void FlexGrid::showCell(int row, int col)
{
    d->model->announceAppended();
    const int modelRow = row - fixedRows();
    if (modelRow < 0 || modelRow >= d->model->rowCount() || col < 0 || col >= cols())
        return;
    scrollTo(d->model->index(modelRow, col));
}

namespace {

// Tabs become spaces, line breaks go, and the case is folded before matching.
QByteArray foldedNeedle(const QString& text)
{
    QString needle = text;
    needle.replace(QLatin1Char('\t'), QLatin1Char(' '));
    needle.remove(QLatin1Char('\n'));
    needle.remove(QLatin1Char('\r'));
    return needle.toCaseFolded().toUtf8();
}

} // namespace

FlexGrid::Cell FlexGrid::findText(const QString& text, int fromRow, bool forward) const
{
    const QByteArray needle = foldedNeedle(text);
    // An empty needle, or a grid with no data rows, finds nothing and gives the default Cell.
    if (needle.isEmpty() || rows() <= fixedRows())
        return {};
    prepareFind();
    // Only non-fixed columns that are shown with a width above 0 are searched.
    const auto seen = [this](int col) {
        return col >= d->fixedCols && col < cols() && colWidth(col) > 0 && !isColumnHidden(col);
    };
    const detail::GridTextIndex::Match match = d->textIndex.find(needle, fromRow, forward, seen);
    return {match.row, match.col};
}

void FlexGrid::prepareFind() const
{
    // Builds the index only when it is stale and there are data rows.
    if (!d->textIndex.isBuilt() && rows() > fixedRows())
        d->textIndex.build(*d->model, fixedRows());
}

int FlexGrid::findPrefix(const QString& text, int col, int fromRow) const
{
    const QString prefix = text.toCaseFolded();
    const int first = fixedRows();
    const int count = rows() - first;
    if (prefix.isEmpty() || count <= 0 || col < 0 || col >= cols())
        return -1;
    // The search wraps from the start row back round to it. With fixed row 1, rows 11 and fromRow
    // 8, it tries rows 8 to 10 and then 1 to 7. A fromRow outside the data rows starts at the
    // first one.
    const int start = fromRow < first || fromRow >= rows() ? 0 : fromRow - first;
    for (int k = 0; k < count; ++k) {
        const int row = first + (start + k) % count;
        if (displayText(row, col).toCaseFolded().startsWith(prefix))
            return row;
    }
    return -1;
}

void FlexGrid::goToCell(int row, int col)
{
    if (row < fixedRows() || row >= rows())
        return;
    // An invalid column keeps the current column.
    if (col >= 0 && col < cols())
        d->currentCol = col;
    setRow(row);
    showCell(row, std::max(0, d->currentCol));
}

void FlexGrid::setTypeAheadColumn(std::function<int()> column)
{
    d->typeAheadColumn = std::move(column);
}

void FlexGrid::keyboardSearch(const QString& search)
{
    if (search.isEmpty())
        return;
    // After a pause longer than the keyboard interval the typed text starts over.
    if (!d->typedTimer.isValid() || d->typedTimer.elapsed() > QApplication::keyboardInputInterval())
        d->typed.clear();
    d->typedTimer.start();
    // A space alone opens the row (the host's key); it never starts a search.
    if (d->typed.isEmpty() && search.trimmed().isEmpty())
        return;
    d->typed += search;
    // The host's column when it names a shown one; otherwise the first non-fixed column in screen
    // order.
    int col = d->typeAheadColumn ? d->typeAheadColumn() : -1;
    if (col < 0 || col >= cols() || colWidth(col) <= 0) {
        const QList<int> shown = visibleColumnsInOrder();
        const auto data =
            std::find_if(shown.begin(), shown.end(), [this](int c) { return c >= d->fixedCols; });
        col = data == shown.end() ? -1 : *data;
    }
    // The search starts at the current row, so a longer prefix that still matches stays on it.
    const int found = findPrefix(d->typed, col, std::max(row(), fixedRows()));
    if (found >= 0)
        goToCell(found, col);
}

int FlexGrid::mouseRow() const
{
    return d->mouseRow;
}

int FlexGrid::mouseCol() const
{
    return d->mouseCol;
}

bool FlexGrid::redraw() const
{
    return d->redraw;
}

void FlexGrid::setRedraw(bool on)
{
    if (on == d->redraw)
        return;
    d->redraw = on;
    // While off, the model is suspended and painting stops. Turning it on selects the stored
    // current row again, since setRow skipped selection meanwhile.
    d->model->setSuspended(!on);
    setUpdatesEnabled(on);
    if (on) {
        if (d->currentRow >= fixedRows())
            setRow(d->currentRow);
        viewport()->update();
    }
}

void FlexGrid::setUserColumnActions(bool on)
{
    d->userColumnActions = on;
    // Resizing, moving and clicking the headers are switched together.
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(on);
    horizontalHeader()->setSectionsClickable(on);
}

void FlexGrid::setAppendingRows(bool on)
{
    d->model->setAppending(on);
    // The row store gives back its spare room once appending ends.
    if (!on)
        d->model->store().shrinkToFit();
}

void FlexGrid::showAppendedRows()
{
    d->model->announceAppended();
}

std::size_t FlexGrid::rowMemoryBytes() const
{
    return d->model->store().memoryBytes();
}

void FlexGrid::keyPressEvent(QKeyEvent* event)
{
    // The signal goes out before the view handles the key.
    Q_EMIT gridKeyPressed(event->key(), event->modifiers());
    QTableView::keyPressEvent(event);
}

void FlexGrid::keyReleaseEvent(QKeyEvent* event)
{
    Q_EMIT gridKeyReleased(event->key(), event->modifiers());
    QTableView::keyReleaseEvent(event);
}

void FlexGrid::mousePressEvent(QMouseEvent* event)
{
    // The mouse cell is updated before the view handles the press, and the signal goes out after
    // it, when the current row has already changed.
    d->trackMouse(this, event->position().toPoint());
    QTableView::mousePressEvent(event);
    Q_EMIT gridMousePressed(event->button(), event->modifiers(),
                            viewport()->mapTo(this, event->position().toPoint()));
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* event)
{
    d->trackMouse(this, event->position().toPoint());
    QTableView::mouseReleaseEvent(event);
    Q_EMIT gridMouseReleased(event->button(), event->modifiers(),
                             viewport()->mapTo(this, event->position().toPoint()));
}

void FlexGrid::mouseMoveEvent(QMouseEvent* event)
{
    d->trackMouse(this, event->position().toPoint());
    QTableView::mouseMoveEvent(event);
    Q_EMIT gridMouseMoved(event->buttons(), viewport()->mapTo(this, event->position().toPoint()));
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    d->trackMouse(this, event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);
    Q_EMIT gridDoubleClicked();
}

bool FlexGrid::viewportEvent(QEvent* event)
{
    // The grid shows one tooltip of its own, which its owner sets as the mouse moves.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (toolTip().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), toolTip(), viewport());
        return true;
    }
    return QTableView::viewportEvent(event);
}

void FlexGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // Each change of the grid's size or scroll refits the frozen overlay.
    d->updateFrozenGeometry();
}

void FlexGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    d->updateFrozenGeometry();
}

void FlexGrid::updateGeometries()
{
    QTableView::updateGeometries();
    d->updateFrozenGeometry();
}

} // namespace kv
