#pragma once

#include "RowStore.h"

#include <QAbstractTableModel>
#include <QPixmap>

#include <vector>

namespace kv::detail {

/// The flat model behind FlexGrid. Grid row r is model row r - fixedRows; the fixed rows
/// (at most the header row) show in the horizontal header. While the grid does not redraw,
/// changes are made without per-row notifications and announced as one reset when
/// redrawing resumes.
class FlexGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        int dataType = 0;
        QString format;
        int alignment = 0;
        int fixedAlignment = 4;
    };

    explicit FlexGridModel(QObject* parent = nullptr);
    ~FlexGridModel() override;

    RowStore& store() { return m_store; }
    const RowStore& store() const { return m_store; }

    int gridRows() const { return m_store.count(); }
    void setGridRows(int rows);
    int gridCols() const { return int(m_columns.size()); }
    void setGridCols(int cols);
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int rows);

    void insertRow(int row, const QString& tabText);
    void insertRowUtf8(int row, std::string_view tabText);
    void removeGridRow(int row);
    /// Rewrites a row in place: views keep their current row and selection.
    void replaceRowUtf8(int row, std::string_view tabText);
    void setText(int row, int col, const QString& text);

    Column& column(int col) { return m_columns[std::size_t(col)]; }
    const Column& column(int col) const { return m_columns[std::size_t(col)]; }
    void columnChanged(int col);

    void setHeaderPicture(int col, const QPixmap& picture, int alignment);
    QPixmap headerPicture(int col) const;
    int headerPictureAlignment(int col) const;

    /// The text as the user sees it: numbers and dates per the column's type and format.
    QString displayText(int row, int col) const;

    /// Stops or resumes change notifications.
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }

    /// While on, rows added at the end reach the views only in batches: announceAppended
    /// shows those added since the last batch (so does turning it off and any other
    /// change). A long load shows its rows without a notification per row.
    void setAppending(bool on);
    bool isAppending() const { return m_appending; }
    void announceAppended();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    /// Announces a structural change unless suspended; while suspended the first change
    /// opens a reset that resuming closes.
    template <class Change> void structural(Change&& change);

    RowStore m_store;
    std::vector<Column> m_columns;
    std::vector<QPixmap> m_pictures;
    std::vector<int> m_pictureAlignments;
    int m_fixedRows = 0;
    bool m_suspended = false;
    bool m_resetOpen = false;
    bool m_appending = false;
    /// Rows at the end of the store the views do not know yet.
    int m_unannounced = 0;
};

/// Qt alignment flags of a grid alignment code (0 left-top ... 8 right-bottom).
Qt::Alignment alignmentOf(int flexAlignment);

} // namespace kv::detail
