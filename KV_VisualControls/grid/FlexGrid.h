#pragma once

#include "kv_visualcontrols_export.h"

#include <QByteArrayView>
#include <QTableView>

#include <functional>
#include <memory>

class QPixmap;

namespace kv {

/// The list grid: a table of plain texts with one fixed header row and fixed columns on
/// the left, rows added and removed as tab-separated text, per-column data type, format,
/// width (twips) and alignment. The grid never sorts itself: a header click is only
/// reported. Rows are stored compactly, so lists of 100,000 rows stay light.
///
/// Rows and columns are numbered as the user sees them: row 0 is the header row when
/// there is a fixed row, column 0 the first column.
class KV_VISUALCONTROLS_EXPORT FlexGrid : public QTableView
{
    Q_OBJECT

public:
    /// Column data types (the automation variant type numbers).
    enum DataType {
        TypeEmpty = 0,
        TypeLong = 3,
        TypeDate = 7,
        TypeString = 8,
        TypeOther = 13,
        TypeDecimal = 14
    };
    /// Alignments: 0 left-top, 1 left-centre, 2 left-bottom, 3 centre-top, 4 centre,
    /// 5 centre-bottom, 6 right-top, 7 right-centre, 8 right-bottom.
    enum Alignment { LeftTop = 0, LeftCenter = 1, CenterCenter = 4, RightTop = 6, RightCenter = 7 };

    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    // --- Shape and content ---------------------------------------------------------

    int rows() const;
    /// Adds empty rows at the end or drops rows from the end.
    void setRows(int rows);
    int cols() const;
    void setCols(int cols);
    int fixedRows() const;
    /// 0 or 1: with 1, row 0 is the header row.
    void setFixedRows(int rows);
    int fixedCols() const;
    void setFixedCols(int cols);
    /// Columns after the fixed ones that stay in place when the grid scrolls sideways.
    int frozenCols() const;
    void setFrozenCols(int cols);

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    /// The cell as displayed: numbers formatted by the column's format.
    QString displayText(int row, int col) const;
    /// Inserts a row from tab-separated cell texts before row (-1: at the end).
    void addItem(const QString& tabText, int row = -1);
    /// The same with the text in UTF-8, as the grid keeps it: long lists load faster.
    void addItemUtf8(QByteArrayView tabText, int row = -1);
    /// Rows inserted or removed above the current row move it with its object; removing
    /// the current row makes the next one current.
    void removeItem(int row);
    /// Rewrites a row from tab-separated UTF-8 text in place; the current row stays.
    void replaceItemUtf8(QByteArrayView tabText, int row);
    /// The first row from fromRow on whose cell in col equals value, or -1.
    int findRow(const QString& value, int fromRow, int col) const;

    // --- Columns -------------------------------------------------------------------

    int colDataType(int col) const;
    void setColDataType(int col, int type);
    QString colFormat(int col) const;
    void setColFormat(int col, const QString& format);
    /// Width in twips; 0 hides the column.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    int colAlignment(int col) const;
    void setColAlignment(int col, int alignment);
    /// Alignment of the column's header cell.
    int fixedAlignment(int col) const;
    void setFixedAlignment(int col, int alignment);
    /// Fits columns col1..col2 to their widest text, header included.
    void autoSize(int col1, int col2);
    /// Widens the shown columns among col1..col2 that are narrower than their widest value
    /// in the first rowCount data rows, to at most maxTwips; never narrows a column.
    void widenToValues(int col1, int col2, int rowCount, int maxTwips);
    /// The columns the user sees, in their order on screen.
    QList<int> visibleColumnsInOrder() const;
    /// Puts column col at the screen position.
    void moveColumn(int col, int position);
    int columnPosition(int col) const;

    /// Height of the header row in twips.
    int headerHeight() const;
    void setHeaderHeight(int twips);

    /// A picture in a header cell, drawn at alignment; a null picture removes it.
    void setHeaderPicture(int col, const QPixmap& picture, int alignment);
    QPixmap headerPicture(int col) const;

    // --- Current cell and selection --------------------------------------------------

    /// The current row and column (-1 when none).
    int row() const;
    void setRow(int row);
    int col() const;
    void setCol(int col);
    /// Selects rows from row() to rowSel across every column.
    void selectRows(int rowSel);
    /// Scrolls the cell into view.
    void showCell(int row, int col);
    /// The row and column under the mouse when it last moved or was pressed (-1 none).
    int mouseRow() const;
    int mouseCol() const;

    // --- Find ----------------------------------------------------------------------

    struct Cell
    {
        int row = -1;
        int col = -1;
    };
    /// The first data cell whose shown text contains text without regard to case, in the
    /// columns the user sees: from fromRow down (forward) or up, around the end once.
    /// {-1, -1} when there is none. The first search after a change of the rows indexes
    /// them; later ones only scan that index.
    Cell findText(const QString& text, int fromRow, bool forward) const;
    /// Indexes the rows for findText now, when it costs the user nothing.
    void prepareFind() const;
    /// The first data row from fromRow down, around the end once, whose shown text in col
    /// starts with text without regard to case; -1 when none.
    int findPrefix(const QString& text, int col, int fromRow) const;
    /// Makes the cell current, selects its row and scrolls it into view.
    void goToCell(int row, int col);
    /// The column that typing searches (type-ahead): column() of the provider, or the
    /// first column the user sees when it gives -1 or there is none.
    void setTypeAheadColumn(std::function<int()> column);
    /// Typing on the grid: the letters typed within the keyboard interval search the
    /// type-ahead column for the first row starting with them.
    void keyboardSearch(const QString& search) override;

    // --- Behaviour -----------------------------------------------------------------

    bool redraw() const;
    /// Off: changes are neither painted nor announced until it is switched on again.
    void setRedraw(bool on);
    /// Whether the user may resize and drag columns and click headers.
    void setUserColumnActions(bool on);
    /// On: rows added at the end show in batches, at showAppendedRows and when it is
    /// switched off, so that a long load can show and scroll its first rows cheaply.
    /// Switching it off also gives back the room the rows kept for more.
    void setAppendingRows(bool on);
    void showAppendedRows();

    /// Bytes held by the rows, for measurements.
    std::size_t rowMemoryBytes() const;

Q_SIGNALS:
    /// The user clicked a header cell; the grid itself does not sort.
    void headerClicked(int col);
    /// The user is resizing a column; setting cancel refuses it.
    void beforeUserResize(int row, int col, bool& cancel);
    /// The user dragged a column to position; the handler may change the position.
    void afterMoveColumn(int col, int& position);
    void gridDoubleClicked();
    void gridKeyPressed(int key, Qt::KeyboardModifiers modifiers);
    void gridKeyReleased(int key, Qt::KeyboardModifiers modifiers);
    /// Mouse positions are in the grid's pixels.
    void gridMousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void gridMouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void gridMouseMoved(Qt::MouseButtons buttons, QPoint pos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    class Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
