/*
 * A table model that serves FlexGrid rows kept in a RowStore. Grid rows below the fixed rows
 * become model rows, and the fixed row supplies the horizontal header. Each change goes through
 * one of three paths. Structural changes use a model reset, or while suspended one long-lived
 * reset. Single inserts, removals and cell edits send targeted notifications. Rows appended while
 * appending stay counted but hidden until announceAppended reports them as one batch.
 */
#include "FlexGridModel.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>

namespace kv::detail {

namespace {

// Matches FlexGrid's TypeDecimal.
constexpr int DecimalType = 14;

/// A number text in the application's locale formatted by a pattern such as "#,###.##":
/// grouping when the pattern has a comma, up to as many decimals as it has places after the
/// point, exactly as many when the pattern ends in 0.
QString formatNumber(const QString& text, const QString& pattern)
{
    const QLocale locale;
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok)
        return text;
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    // Example: "#,###.##" has its point at index 5 of 8 characters, so it gives 2 places.
    const int places = point < 0 ? 0 : int(pattern.size() - point - 1);
    QLocale shown = locale;
    shown.setNumberOptions(pattern.contains(QLatin1Char(',')) ? QLocale::DefaultNumberOptions
                                                              : QLocale::OmitGroupSeparator);
    QString result = shown.toString(value, 'f', places);
    // With 1234.5 and "#,###.##", toString gives "1,234.50" in an English locale. The pattern does
    // not end in 0, so this strips it to "1,234.5". "0.00" would keep "1234.50". A value like
    // 100.00 loses its zeros and then its point, giving "100".
    if (places > 0 && !pattern.endsWith(QLatin1Char('0'))) {
        const QString decimal = locale.decimalPoint();
        while (result.endsWith(QLatin1Char('0')))
            result.chop(1);
        if (result.endsWith(decimal))
            result.chop(decimal.size());
    }
    return result;
}

} // namespace

// The code is split into a horizontal part (code / 3) and a vertical part (code % 3). Example: 7
// gives right with vertical centre. Codes outside 0..8 fall back to left, vertically centred.
Qt::Alignment alignmentOf(int flexAlignment)
{
    static constexpr Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static constexpr Qt::Alignment vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    if (flexAlignment < 0 || flexAlignment > 8)
        return Qt::AlignLeft | Qt::AlignVCenter;
    return horizontal[flexAlignment / 3] | vertical[flexAlignment % 3];
}

FlexGridModel::FlexGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

FlexGridModel::~FlexGridModel() = default;

template <class Change> void FlexGridModel::structural(Change&& change)
{
    // Pending appended rows are reported first, so the views' row count matches the store before
    // the change.
    announceAppended();
    if (m_suspended) {
        // Only the first change while suspended opens the reset. Later changes join it, and
        // setSuspended(false) closes it once.
        if (!m_resetOpen) {
            beginResetModel();
            m_resetOpen = true;
        }
        change();
        return;
    }
    beginResetModel();
    change();
    endResetModel();
}

void FlexGridModel::setSuspended(bool suspended)
{
    announceAppended();
    m_suspended = suspended;
    if (suspended || !m_resetOpen)
        return;
    m_resetOpen = false;
    endResetModel();
}

void FlexGridModel::setAppending(bool on)
{
    if (!on)
        announceAppended();
    m_appending = on;
}

void FlexGridModel::announceAppended()
{
    if (m_unannounced == 0)
        return;
    // Example: fixedRows 1, 11 grid rows, 3 unannounced gives model rows 7..9.
    const int last = gridRows() - m_fixedRows - 1;
    const int first = last - m_unannounced + 1;
    beginInsertRows(QModelIndex(), first, last);
    // The counter is cleared between begin and end. beginInsertRows needs rowCount to report the
    // old count, and endInsertRows needs it to include the new rows.
    m_unannounced = 0;
    endInsertRows();
}

void FlexGridModel::setGridRows(int rows)
{
    rows = std::max(0, rows);
    if (rows == gridRows())
        return;
    structural([&] {
        // The store is truncated first, then padded with empty rows, so both growing and shrinking
        // reach exactly rows.
        m_store.truncate(std::min(rows, gridRows()));
        while (gridRows() < rows)
            m_store.insert(gridRows(), QStringView());
    });
}

void FlexGridModel::setGridCols(int cols)
{
    cols = std::max(0, cols);
    if (cols == gridCols())
        return;
    structural([&] {
        // The three per-column vectors are resized together, so column, picture and picture
        // alignment can be indexed by the same col.
        m_columns.resize(std::size_t(cols));
        m_pictures.resize(std::size_t(cols));
        m_pictureAlignments.resize(std::size_t(cols));
    });
}

void FlexGridModel::setFixedRows(int rows)
{
    if (rows == m_fixedRows)
        return;
    structural([&] { m_fixedRows = rows; });
}

void FlexGridModel::insertRow(int row, const QString& tabText)
{
    announceAppended();
    const int modelRow = row - m_fixedRows;
    // Inserting into the fixed rows changes the header and shifts every model row, so only a reset
    // describes it.
    if (m_suspended || modelRow < 0) {
        structural([&] { m_store.insert(row, tabText); });
        return;
    }
    beginInsertRows(QModelIndex(), modelRow, modelRow);
    m_store.insert(row, tabText);
    endInsertRows();
}

void FlexGridModel::insertRowUtf8(int row, std::string_view tabText)
{
    const int modelRow = row - m_fixedRows;
    // A fast path for an append while appending: the row is stored and counted but not announced.
    // rowCount keeps hiding it until announceAppended.
    if (m_appending && !m_suspended && modelRow >= 0 && row == gridRows()) {
        m_store.insertUtf8(row, tabText);
        ++m_unannounced;
        return;
    }
    // Any insert that is not a batched append must first flush the batch, or the positions in its
    // notification would not match the views.
    announceAppended();
    if (m_suspended || modelRow < 0) {
        structural([&] { m_store.insertUtf8(row, tabText); });
        return;
    }
    beginInsertRows(QModelIndex(), modelRow, modelRow);
    m_store.insertUtf8(row, tabText);
    endInsertRows();
}

void FlexGridModel::removeGridRow(int row)
{
    announceAppended();
    const int modelRow = row - m_fixedRows;
    if (m_suspended || modelRow < 0) {
        structural([&] { m_store.remove(row); });
        return;
    }
    beginRemoveRows(QModelIndex(), modelRow, modelRow);
    m_store.remove(row);
    endRemoveRows();
}

void FlexGridModel::replaceRowUtf8(int row, std::string_view tabText)
{
    announceAppended();
    m_store.replaceUtf8(row, tabText);
    // With no columns there is no valid index to report. While suspended, the open reset covers
    // the change.
    if (m_suspended || gridCols() == 0)
        return;
    // A rewritten fixed row is the header, so all header sections are refreshed instead of cells.
    if (row < m_fixedRows) {
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, gridCols() - 1);
        return;
    }
    Q_EMIT dataChanged(index(row - m_fixedRows, 0), index(row - m_fixedRows, gridCols() - 1));
}

void FlexGridModel::setText(int row, int col, const QString& text)
{
    announceAppended();
    m_store.setCell(row, col, text);
    if (m_suspended)
        return;
    if (row < m_fixedRows) {
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    const QModelIndex cell = index(row - m_fixedRows, col);
    Q_EMIT dataChanged(cell, cell);
}

void FlexGridModel::columnChanged(int col)
{
    // A change of format, type or alignment affects the header section and every cell of the
    // column.
    if (m_suspended || col < 0 || col >= gridCols())
        return;
    Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, col), index(rowCount() - 1, col));
}

void FlexGridModel::setHeaderPicture(int col, const QPixmap& picture, int alignment)
{
    // Expects col to be within the columns, since the vectors are indexed directly.
    m_pictures[std::size_t(col)] = picture;
    m_pictureAlignments[std::size_t(col)] = alignment;
    if (!m_suspended)
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
}

QPixmap FlexGridModel::headerPicture(int col) const
{
    return col >= 0 && col < gridCols() ? m_pictures[std::size_t(col)] : QPixmap();
}

int FlexGridModel::headerPictureAlignment(int col) const
{
    return col >= 0 && col < gridCols() ? m_pictureAlignments[std::size_t(col)] : 0;
}

QString FlexGridModel::displayText(int row, int col) const
{
    const QString text = m_store.cell(row, col);
    // Header texts and empty cells are shown as stored. Only decimal columns with a format are
    // reformatted.
    if (row < m_fixedRows || text.isEmpty())
        return text;
    const Column& c = column(col);
    if (c.dataType == DecimalType && !c.format.isEmpty())
        return formatNumber(text, c.format);
    return text;
}

int FlexGridModel::rowCount(const QModelIndex& parent) const
{
    // While a suspended reset is open, the model reports itself empty, so views read nothing from
    // the half-changed store.
    if (parent.isValid() || m_resetOpen)
        return 0;
    return std::max(0, gridRows() - m_fixedRows - m_unannounced);
}

int FlexGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_resetOpen)
        return 0;
    return gridCols();
}

QVariant FlexGridModel::data(const QModelIndex& index, int role) const
{
    // Model rows are offset by the fixed rows to address the store.
    const int row = index.row() + m_fixedRows;
    const int col = index.column();
    if (!index.isValid() || m_resetOpen || row >= gridRows() || col >= gridCols())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, col);
    case Qt::EditRole:
        return m_store.cell(row, col);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(column(col).alignment));
    default:
        return {};
    }
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= gridCols() || m_resetOpen)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The header text is cell text from grid row 0, and is empty when there is no fixed row.
        return m_fixedRows > 0 && gridRows() > 0 ? m_store.cell(0, section) : QString();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(column(section).fixedAlignment) | Qt::TextWordWrap);
    default:
        return {};
    }
}

Qt::ItemFlags FlexGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells can be selected but have no editable flag.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace kv::detail
