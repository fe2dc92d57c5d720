/*
 * Adds a find bar under the list's grid and the keys that drive it: Ctrl+F opens the bar, F3 and
 * Shift+F3 step to the next and previous match. createFindBar must run before localizeFindBar,
 * which uses the bar without a check. layOutFindBar does nothing until the bar exists and shows;
 * then it takes the bar's height off the grid's current geometry. Typing in the grid searches the
 * column the sort names.
 */
#include "GroupView_p.h"

#include "FlexGrid.h"
#include "GridFindBar.h"

#include <Common.h>

#include <QAction>

namespace kv {

namespace {

QString text(const char* key)
{
    return Common::SystemString(QLatin1String(key));
}

} // namespace

void GroupView::Private::createFindBar()
{
    findBar = new GridFindBar(*grid, frame);
    // The bar takes its room from the grid whenever it shows or hides.
    QObject::connect(findBar, &GridFindBar::shownChanged, q, [this] { layOut(); });
    grid->setTypeAheadColumn([this] { return typeAheadColumn(); });
    const struct
    {
        const char* name;
        QKeySequence keys;
        void (GridFindBar::*run)();
    } actions[] = {
        {"actFind", QKeySequence(Qt::CTRL | Qt::Key_F), &GridFindBar::openBar},
        {"actFindNext", QKeySequence(Qt::Key_F3), &GridFindBar::findNext},
        {"actFindPrevious", QKeySequence(Qt::SHIFT | Qt::Key_F3), &GridFindBar::findPrevious},
    };
    for (const auto& entry : actions) {
        auto* action = new QAction(q);
        action->setObjectName(QLatin1String(entry.name));
        action->setShortcut(entry.keys);
        // The keys act only while focus is in this control or its children, so two lists in one
        // window each keep their own.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(action, &QAction::triggered, findBar, entry.run);
        q->addAction(action);
    }
}

void GroupView::Private::localizeFindBar()
{
    findBar->setTexts({text("ListFindPlaceholder"), text("ListFindNextCaption"),
                       text("ListFindPreviousCaption"), text("ListFindCloseCaption"),
                       text("ListFindNotFound")});
}

void GroupView::Private::layOutFindBar()
{
    if (!findBar || findBar->isHidden())
        return;
    const int height = findBar->sizeHint().height();
    QRect area = grid->geometry();
    area.setHeight(std::max(0, area.height() - height));
    grid->setGeometry(area);
    // QRect's bottom is top + height - 1, hence the +1: a grid at y 30 shrunk to height 172 ends
    // at 201, and the bar starts at 202.
    findBar->setGeometry(area.left(), area.bottom() + 1, area.width(), height);
}

int GroupView::Private::typeAheadColumn() const
{
    // Typing searches the column the rows are sorted by, where a prefix finds its place.
    if (sortColumn.isEmpty() || sortColumn.isNull())
        return -1;
    return prv_GetColIndexByName(sortColumn.toString());
}

} // namespace kv
