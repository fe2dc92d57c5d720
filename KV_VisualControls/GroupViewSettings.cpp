#include "GroupView_p.h"

#include "FlexGrid.h"
#include "GroupViewIcons.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorTrap.h>
#include <MetaData.h>

namespace kv {

namespace {

const QString HeadHeightKey = QStringLiteral("Head height");
const QString FrozenColsKey = QStringLiteral("Frozen cols");
const QString RememberFilterKey = QStringLiteral("Remember last filter");
constexpr int DefaultHeadHeight = 500;
/// Sound stored sizes in twips: a header lower than a line of text hides the headers
/// and with them sorting and resizing.
constexpr int MinHeadHeight = 150;
constexpr int MaxHeadHeight = 3000;
constexpr int MaxColWidth = 60000;

/// A stored sort column must stay a plain name inside the ORDER BY brackets.
bool isUsableColumnName(const QString& name)
{
    return !name.contains(QLatin1Char(']')) &&
           std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 32; });
}

} // namespace

void GroupView::Private::readStoredSort()
{
    const QString column = storedSetting(QStringLiteral("OrderColName"), QString());
    sortColumn = column.isEmpty() || !isUsableColumnName(column) ? Variant() : Variant(column);
    sortAscending = storedSetting(QStringLiteral("OrderSortDirectionAsc"), QStringLiteral("True"))
                        .compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
}

void GroupView::Private::applySortToQuery()
{
    if (sortColumn.isEmpty() || !classView.SortEnabled)
        return;
    const QString column = sortColumn.toString();
    if (!isUsableColumnName(column))
        return;
    classView.Query.OrderPart = QStringLiteral("ORDER BY [") + column + QStringLiteral("]") +
                                (sortAscending ? QStringLiteral(" asc") : QStringLiteral(" desc"));
}

void GroupView::Private::prv_LoadDataWithSort(int col)
{
    if (!classView.SortEnabled || col < 0 || col >= grid->cols())
        return;
    const QString header = grid->textMatrix(0, col);
    if (header.isEmpty())
        return;
    if (!sortColumn.isEmpty() && sortColumn.toString() == header) {
        sortAscending = !sortAscending;
    } else {
        sortColumn = header;
        sortAscending = true;
    }
    q->LoadData();
}

void GroupView::Private::prv_SetSortIndicator()
{
    trapped("prv_SetSortIndicator", [&] {
        const int row = grid->row();
        const int col = prv_GetColIndexByName(sortColumn.toString());
        if (col < 0)
            return;
        grid->setHeaderPicture(col, GroupViewIcons::sortArrow(sortAscending), FlexGrid::RightTop);
        grid->setRow(row);
    });
}

void GroupView::Private::prv_SaveVisualSettings()
{
    trapped("prv_SaveVisualSettings", [&] {
        // One write for the whole list, and none when the user changed nothing: lists are
        // reloaded far more often than their columns are touched.
        QList<std::pair<QString, QString>> values{
            {RememberFilterKey, isFilterSaved ? QStringLiteral("True") : QStringLiteral("False")}};
        // A list whose columns were never built (its first filter was cancelled) has
        // nothing sound to store: its header would be stored as 0 high.
        if (grid->rows() > 0 && grid->fixedRows() > 0 && grid->cols() >= 2) {
            for (int col = 0; col < grid->cols(); ++col) {
                const QString header = grid->textMatrix(0, col);
                if (!header.isEmpty())
                    values.append({header, QString::number(grid->colWidth(col))});
            }
            if (grid->headerHeight() >= MinHeadHeight)
                values.append({HeadHeightKey, QString::number(grid->headerHeight())});
            values.append({FrozenColsKey, QString::number(grid->frozenCols())});
        }
        storeSettings(values);
    });
}

int GroupView::Private::storedNumber(const QString& key, int fallback, int minimum,
                                     int maximum) const
{
    const QString text = storedSetting(key, QString::number(fallback)).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value >= minimum && value <= maximum)
        return value;
    // A value that does not fit would lock the list away on every opening: it is
    // replaced by the fallback, as window placement does.
    storeSetting(key, QString::number(fallback));
    return fallback;
}

void GroupView::Private::prv_LoadVisualSettings(bool clear)
{
    trapped("prv_LoadVisualSettings", [&] {
        for (int col = 0; col < grid->cols() && grid->rows() > 0; ++col) {
            const QString header = grid->textMatrix(0, col);
            if (header.isEmpty())
                continue;
            const int fallback =
                col < int(defaultWidths.size()) ? defaultWidths[std::size_t(col)] : 0;
            if (clear) {
                if (col != 1)
                    grid->setColWidth(col, fallback);
                grid->setFrozenCols(0);
                continue;
            }
            grid->setColWidth(col, storedNumber(header, fallback, 0, MaxColWidth));
        }
        if (clear) {
            grid->setHeaderHeight(DefaultHeadHeight);
        } else {
            grid->setHeaderHeight(
                storedNumber(HeadHeightKey, DefaultHeadHeight, MinHeadHeight, MaxHeadHeight));
            grid->setFrozenCols(
                storedNumber(FrozenColsKey, grid->frozenCols(), 0, std::max(0, grid->cols() - 2)));
        }
        if (idsShown)
            grid->setColWidth(1, 500);
        grid->setUserColumnActions(true);
    });
}

void GroupView::Private::prv_CreateEmptyFilterCollection()
{
    trapped("prv_CreateEmptyFilterCollection", [&] {
        classViewParameters = Variant(std::static_pointer_cast<QObject>(
            metaData->GetFilterAttributeCollection(classViewName)));
    });
}

} // namespace kv
