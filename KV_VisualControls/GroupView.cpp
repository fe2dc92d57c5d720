/*
 * Implements the list control: a framed FlexGrid with a toolbar, a clickable filter label, a
 * counter label and a find bar, registered for creation by ProgID. Public methods forward to the
 * Private object d, most of them running their body through d->trapped under the procedure's name.
 * Hosts set the class view name first, which fetches the MetaData and DataService references, and
 * the class name after it. Loads are guarded by the loading, loadPending and stopLoading flags: a
 * request that arrives during a load only sets loadPending, and LoadData runs another pass when
 * the current one ends. Row 0 is the header and column 1 holds the primary key.
 */
#include "GroupView.h"
#include "GroupView_p.h"

#include "FlexGrid.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <MetaData.h>
#include <MousePointerHelper.h>
#include <ObjectFactory.h>
#include <PlainText.h>
#include <Recordset.h>
#include <Twips.h>
#include <UserSettings.h>

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

/// The automation runtime's number for a missing object reference.
constexpr int ObjectVariableNotSet = 91;

// Registers the ProgID so the object factory can create a GroupView by that name.
const ProgIdRegistration registration{QStringLiteral("KV_VisualControls.GroupView"),
                                      [] { return std::make_shared<GroupView>(); }};

/// The filter label: a click asks the host for the filter dialog.
class FilterLabel : public QLabel
{
public:
    FilterLabel(QWidget* parent, std::function<void()> clicked)
        : QLabel(parent)
        , m_clicked(std::move(clicked))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Fires only for a left-button release over the label, so dragging off the label after
        // pressing cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

} // namespace

GroupView::Private::Private(GroupView* q)
    : q(q)
{}

QString GroupView::Private::source(const char* procedure) const
{
    // Builds "GroupView::<procedure>::<class view>": LoadData on view "Orders" gives
    // "GroupView::LoadData::Orders".
    return QStringLiteral("GroupView::") + QLatin1String(procedure) + QStringLiteral("::") +
           classViewName;
}

void GroupView::Private::createChildren()
{
    // The frame is made first because every other child is placed inside it.
    frame = new QFrame(q);
    frame->setFrameShape(QFrame::StyledPanel);
    createToolbar();
    grid = new FlexGrid(frame);
    lblFilterInString = new FilterLabel(
        frame, [this] { handle("lblFilterInString_Click", [&] { editFilter(); }); });
    lblFilterInString->setObjectName(QStringLiteral("lblFilterInString"));
    lblFilterInString->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Plain text, so filter text containing markup is shown as it is written.
    lblFilterInString->setTextFormat(Qt::PlainText);
    lblTotal = new QLabel(frame);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The grid's signals are connected only after the grid exists.
    connectGrid();
    createFindBar();
}

void GroupView::Private::connectGrid()
{
    QObject::connect(grid, &FlexGrid::gridDoubleClicked, q, [this] { onDoubleClick(); });
    QObject::connect(grid, &FlexGrid::gridKeyPressed, q,
                     [this](int key, Qt::KeyboardModifiers) { onKeyPress(key); });
    QObject::connect(grid, &FlexGrid::gridKeyReleased, q,
                     [this](int key, Qt::KeyboardModifiers) { onKeyUp(key); });
    QObject::connect(grid, &FlexGrid::gridMousePressed, q,
                     [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { onMouseDown(); });
    QObject::connect(grid, &FlexGrid::gridMouseReleased, q,
                     [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) {
                         onMouseUp(button, modifiers, pos);
                     });
    QObject::connect(grid, &FlexGrid::gridMouseMoved, q,
                     [this](Qt::MouseButtons, QPoint pos) { onMouseMove(pos); });
    QObject::connect(grid, &FlexGrid::headerClicked, q, [this](int col) {
        // A header click reloads the rows sorted by that column.
        handle("prv_LoadDataWithSort", [&] { prv_LoadDataWithSort(col); });
    });
    QObject::connect(grid, &FlexGrid::beforeUserResize, q, [](int, int col, bool& cancel) {
        // Column 0 cannot be resized by the user.
        if (col == 0)
            cancel = true;
    });
    // The key column keeps its place, whichever column is dragged.
    QObject::connect(grid, &FlexGrid::afterMoveColumn, q, [](int col, int& position) {
        // Column 1 stays at 1, and any other column lands at position 2 or later: dragging column
        // 4 to position 0 puts it at 2.
        position = col == 1 ? 1 : std::max(position, 2);
    });
}

void GroupView::Private::layOut()
{
    // Geometry in twips, as the control was designed.
    const auto px = [](double twips) { return twipsToPixelsX(twips); };
    const auto py = [](double twips) { return twipsToPixelsY(twips); };
    const double width = pixelsToTwipsX(q->width());
    const double height = pixelsToTwipsY(q->height());
    const double toolbarHeight = pixelsToTwipsY(toolbar->sizeHint().height());
    const double toolbarWidth = pixelsToTwipsX(toolbar->sizeHint().width());
    // The row height is 1.3 times the toolbar height, rounded: a 300-twip toolbar gives 390 twips.
    const double h = std::nearbyint(1.3 * toolbarHeight);
    frame->setGeometry(0, 0, q->width(), q->height());
    // The grid is inset 100 twips on each side, starts below the toolbar row, and never gets a
    // negative size.
    grid->setGeometry(px(100), py(150 + h), std::max(0, px(width - 200)),
                      std::max(0, py(height - 200 - h)));
    const double labelWidth = pixelsToTwipsX(lblTotal->sizeHint().width());
    // The counter is right-aligned, 200 twips from the right edge: a 5070-twip-wide control with a
    // 600-twip label puts it at 4270.
    const double counterLeft = width - labelWidth - 200;
    // A narrow list folds its last buttons into the toolbar's extension menu rather
    // than covering the counter.
    const double shownToolbarWidth = std::clamp(counterLeft - 150 - 100, 0.0, toolbarWidth);
    toolbar->setGeometry(px(100), py(180), px(shownToolbarWidth), py(toolbarHeight));
    lblTotal->setGeometry(px(counterLeft), toolbar->y(), px(labelWidth), py(h));
    const double toolbarRight = pixelsToTwipsX(toolbar->x()) + shownToolbarWidth;
    const double space = counterLeft - toolbarRight - 150;
    // The filter label takes what is left between the toolbar and the counter, less 150 twips, and
    // is hidden when nothing is left.
    lblFilterInString->setVisible(space > 0);
    if (space > 0)
        lblFilterInString->setGeometry(px(toolbarRight), toolbar->y(), px(space), py(h));
    layOutFindBar();
}

QString GroupView::Private::storedSetting(const QString& key, const QString& fallback) const
{
    // Settings are stored under the application title and the class view name, so each view keeps
    // its own.
    return UserSettings::get(Common::SystemValue(QStringLiteral("ApplicationTitle")), classViewName,
                             key, fallback);
}

void GroupView::Private::storeSetting(const QString& key, const QString& value) const
{
    storeSettings({{key, value}});
}

void GroupView::Private::storeSettings(const QList<std::pair<QString, QString>>& values) const
{
    UserSettings::saveAll(Common::SystemValue(QStringLiteral("ApplicationTitle")), classViewName,
                          values);
}

GroupView::GroupView(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    setObjectName(QStringLiteral("GroupView"));
    // Mouse tracking sends move events without a pressed button, so mouseMoveEvent records every
    // movement.
    setMouseTracking(true);
    d->createChildren();
    // The starting size is 5070 × 3285 twips.
    resize(twipsToPixelsX(5070), twipsToPixelsY(3285));
}

GroupView::~GroupView() = default;

QString GroupView::ClassViewName() const
{
    return d->classViewName;
}

void GroupView::setClassViewName(const QString& sName)
{
    d->trapped("ClassViewName", [&] {
        // Both references are read again on every set, since UnloadData drops them.
        d->metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
        d->dataService = Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
        // A missing MetaData reference raises error 91, the runtime's missing-object error.
        if (!d->metaData)
            throw Error(ObjectVariableNotSet,
                        QStringLiteral("Object variable or With block variable not set"));
        d->classViewName = sName;
        d->classView = d->metaData->GetClassViewProperties(sName);
        // A filter collection is created only for views that have a filter mode.
        if (d->classView.FilterMode != TFilterMode::None)
            d->prv_CreateEmptyFilterCollection();
    });
}

QString GroupView::ClassName() const
{
    return d->className;
}

void GroupView::setClassName(const QString& sName)
{
    d->trapped("ClassName", [&] {
        // The class view brings the shared services; hosts set it first.
        if (!d->metaData)
            throw Error(ObjectVariableNotSet,
                        QStringLiteral("Object variable or With block variable not set"));
        d->className = sName;
        d->classProperties = d->metaData->GetClassProperties(sName);
        // Stored settings are keyed by the class view name, so the sort can be read only once that
        // name is known.
        if (!d->classViewName.isEmpty())
            d->readStoredSort();
    });
}

void GroupView::RemoveRow(const Variant& vID)
{
    d->trapped("RemoveRow", [&] {
        // The rows are being rebuilt: the load after the running one shows the change.
        if (d->loading) {
            d->loadPending = true;
            return;
        }
        // Looks the ID up as text in key column 1; a result below 1 means no data row matched, and
        // nothing is done.
        const int row = d->grid->findRow(QString::number(vID.toLong()), 1, 1);
        if (row < 1)
            return;
        d->grid->removeItem(row);
        // Updates the counter to the rows that remain.
        d->setCounter(objectCount());
    });
}

void GroupView::ReloadRow(const Variant& vID)
{
    d->trapped("ReloadRow", [&] {
        if (d->loading) {
            d->loadPending = true;
            return;
        }
        d->reloadRow(vID);
    });
}

bool GroupView::RefreshShownRows()
{
    return d->trapped("RefreshShownRows", [&] {
        // Before the first load there is nothing to refresh; during a load the refresh is deferred
        // and reports no change.
        if (!d->loadedOnce)
            return false;
        if (d->loading) {
            d->loadPending = true;
            return false;
        }
        const QString before = d->shownText();
        const int top = d->grid->verticalScrollBar()->value();
        const int left = d->grid->horizontalScrollBar()->value();
        d->quiet = true;
        // The guard turns quiet off again even when LoadData raises an error.
        const auto done = qScopeGuard([this] { d->quiet = false; });
        LoadData();
        // Restores both scroll positions so the reload does not move the view.
        d->grid->verticalScrollBar()->setValue(top);
        d->grid->horizontalScrollBar()->setValue(left);
        // True only when the shown text differs from the text before the reload.
        return d->shownText() != before;
    });
}

bool GroupView::LoadData()
{
    // Refresh, F5 or a header click handled inside a running load's event processing must
    // not start a second load over the recordset the first one still reads.
    if (d->loading) {
        d->loadPending = true;
        return true;
    }
    d->loading = true;
    d->stopLoading = false;
    // The guard clears all three flags however the loop ends, including when a pass raises an
    // error.
    const auto done = qScopeGuard([this] {
        d->loading = false;
        d->loadPending = false;
        d->stopLoading = false;
    });
    bool loaded = d->loadGuarded();
    // Each request made during a pass causes one more pass, unless StopLoading was called; the
    // result is that of the last pass.
    while (d->loadPending && !d->stopLoading) {
        d->loadPending = false;
        loaded = d->loadGuarded();
    }
    return loaded;
}

bool GroupView::IsLoading() const
{
    return d->loading;
}

void GroupView::StopLoading()
{
    // Outside a load there is nothing to stop; during one, LoadData's loop runs no further pass.
    if (d->loading)
        d->stopLoading = true;
}

bool GroupView::Private::loadGuarded()
{
    // loadData advances step as it works, so the saved error records, after "##", how far it got.
    int step = 0;
    try {
        MousePointerHelper::Scope pointer;
        return loadData(step);
    } catch (...) {
        const Error error = currentError();
        Common::SaveLastError(error.description() + QStringLiteral("##") + QString::number(step),
                              source("LoadData"));
        // Drops the recordset and turns redraw back on so a failed load does not leave the grid
        // frozen.
        recordset.reset();
        grid->setRedraw(true);
        // A failure before the query finished clears the sort, so the next load runs without the
        // ordering it was using.
        if (!queryFinished) {
            sortColumn = Variant();
            classView.Query.OrderPart.clear();
        }
        // Passes the error on after recording it.
        Common::RaiseError();
    }
}

Variant GroupView::GetCurrentObjectID()
{
    return d->trapped("GetCurrentObjectID", [&] {
        Variant result = Variant::null();
        const int row = d->grid->row();
        // Null when the current row is out of range or the grid has no key column.
        if (row < 0 || row >= d->grid->rows() || d->grid->cols() <= 1)
            return result;
        const QString key = d->classProperties.PrimaryKeyName;
        // Column 1's header must be the primary key name; otherwise a UserCritical error names the
        // key that was expected.
        if (d->grid->textMatrix(0, 1) != key)
            Common::RaiseError(
                Common::SystemString(QStringLiteral("ErrorMessagePrimaryKeyIsNotFound")) + key,
                QStringLiteral("GroupView::GetCurrentObjectID"), true, UserCritical);
        const QString text = d->grid->textMatrix(row, 1);
        if (text.isEmpty())
            return result;
        const Variant value(text);
        // Numeric text in a data row becomes a long, as "42" gives 42; header rows and text that
        // is not numeric are returned as text.
        result = row >= d->grid->fixedRows() && value.isNumeric() ? Variant(value.toLong()) : value;
        d->lastObjectID = result;
        return result;
    });
}

void GroupView::AutosizeColumns()
{
    d->trapped("AutosizeColumns", [&] {
        // Autosizes from column 2 on; column 1, the key, keeps its width.
        d->grid->autoSize(2, d->grid->cols() - 1);
        for (int col = 1; col < d->grid->cols(); ++col) {
            // No column stays wider than 5000 after autosizing.
            if (d->grid->colWidth(col) > 5000)
                d->grid->setColWidth(col, 5000);
        }
    });
}

void GroupView::DoAddObject()
{
    d->trapped("DoAddObject", [&] {
        // Only when the Append button is enabled; the null ID asks for a new object.
        if (d->buttonEnabled(QStringLiteral("Append")))
            Q_EMIT WantAddObject(Variant::null());
    });
}

void GroupView::DoEditObject()
{
    d->trapped("DoEditObject", [&] {
        if (!d->buttonEnabled(QStringLiteral("Edit")))
            return;
        const Variant id = GetCurrentObjectID();
        // The view's read-only state is passed on with the ID.
        if (!id.isNull())
            Q_EMIT WantEditObject(id, d->isReadOnly);
    });
}

void GroupView::DoViewObject()
{
    d->trapped("DoViewObject", [&] {
        if (!d->buttonEnabled(QStringLiteral("View")))
            return;
        const Variant id = GetCurrentObjectID();
        if (!id.isNull())
            Q_EMIT WantEditObject(id, true);
    });
}

void GroupView::DoDeleteObject()
{
    d->trapped("DoDeleteObject", [&] {
        if (!d->buttonEnabled(QStringLiteral("Delete")))
            return;
        const Variant id = GetCurrentObjectID();
        if (!id.isNull())
            Q_EMIT WantDeleteObject(id);
    });
}

bool GroupView::IsReadOnly() const
{
    return d->isReadOnly;
}

void GroupView::setIsReadOnly(bool bValue)
{
    d->trapped("IsReadOnly", [&] {
        // Read-only only ever takes rights away: without it, each button is back to what
        // the permissions allow.
        const TAccessPermissions& allowed = d->allowed;
        d->buttons.value(QStringLiteral("Append"))->setEnabled(!bValue && allowed.AllowAdd);
        d->buttons.value(QStringLiteral("Delete"))->setEnabled(!bValue && allowed.AllowDelete);
        d->buttons.value(QStringLiteral("Edit"))->setEnabled(!bValue && allowed.AllowEdit);
        d->isReadOnly = bValue;
        // Refreshes the toolbar's texts after the change.
        d->prv_ToolbarLocalization();
    });
}

bool GroupView::IsFilterVisible() const
{
    return d->buttonVisible(QStringLiteral("Filter"));
}

bool GroupView::IsFilterSaved() const
{
    return d->isFilterSaved;
}

void GroupView::setIsFilterSaved(bool bValue)
{
    d->isFilterSaved = bValue;
}

Variant GroupView::ClassViewParameters() const
{
    return d->classViewParameters;
}

void GroupView::setClassViewParameters(const Variant& vValue)
{
    // Objects are shared references and arrays values: one assignment keeps both rules.
    d->classViewParameters = vValue;
}

void GroupView::UnloadData()
{
    d->trapped("UnloadData", [&] {
        // Visual settings are saved before the references are dropped.
        d->prv_SaveVisualSettings();
        d->metaData.reset();
        d->dataService.reset();
        // An empty sort column is stored as an empty string, and the direction as "True" or
        // "False".
        d->storeSettings({{QStringLiteral("OrderColName"),
                           d->sortColumn.isEmpty() ? QString() : d->sortColumn.toString()},
                          {QStringLiteral("OrderSortDirectionAsc"),
                           d->sortAscending ? QStringLiteral("True") : QStringLiteral("False")}});
    });
}

void GroupView::ClearVisualSettings()
{
    d->trapped("ClearVisualSettings", [&] { d->prv_LoadVisualSettings(true); });
}

QString GroupView::FileterInString() const
{
    return d->lblFilterInString->text();
}

void GroupView::setFileterInString(const QString& sValue)
{
    d->trapped("FileterInString", [&] {
        d->lblFilterInString->setText(sValue);
        // The tooltip repeats the filter text as plain text, so it can be read when the label is
        // too narrow.
        d->lblFilterInString->setToolTip(plainToolTip(sValue));
    });
}

void GroupView::ClearFilter()
{
    d->trapped("ClearFilter", [&] {
        // Empties the filter collection and the label together, so the two stay in agreement.
        d->prv_CreateEmptyFilterCollection();
        setFileterInString(QString());
    });
}

bool GroupView::EditAllowed() const
{
    return d->buttonEnabled(QStringLiteral("Edit"));
}

bool GroupView::DeleteAllowed() const
{
    return d->buttonEnabled(QStringLiteral("Delete"));
}

bool GroupView::AppendAllowed() const
{
    return d->buttonEnabled(QStringLiteral("Append"));
}

bool GroupView::ViewAllowed() const
{
    return d->buttonEnabled(QStringLiteral("View"));
}

bool GroupView::IsEditForm() const
{
    return d->isEditForm;
}

void GroupView::setIsEditForm(bool bValue)
{
    d->isEditForm = bValue;
}

void GroupView::ShowIDs()
{
    d->trapped("ShowIDs", [&] {
        // Widens key column 1 to 500 so the IDs can be seen.
        d->grid->setColWidth(1, 500);
        d->idsShown = true;
    });
}

FlexGrid& GroupView::grid() const
{
    return *d->grid;
}

QString GroupView::lastSQL() const
{
    return d->lastSQL;
}

int GroupView::objectCount() const
{
    // Rows less the header row and the empty last row: a grid of 5 rows holds 3 objects, and never
    // fewer than 0.
    return std::max(0, d->grid->rows() - 2);
}

int GroupView::preferredWidth() const
{
    const FlexGrid& grid = *d->grid;
    // Sums the visible columns plus both frame edges and the vertical scroll bar.
    int columns = 2 * grid.frameWidth() + grid.verticalScrollBar()->sizeHint().width();
    for (int col = 0; col < grid.cols(); ++col) {
        if (!grid.isColumnHidden(col))
            columns += grid.columnWidth(col);
    }
    // The toolbar row needs the toolbar, the counter and the 100, 150 and 200 twips of gaps that
    // layOut keeps.
    const int toolbar = d->toolbar->sizeHint().width() + d->lblTotal->sizeHint().width() +
                        twipsToPixelsX(100 + 150 + 200);
    // The wider of the two needs, plus 200 twips.
    return std::max(columns, toolbar) + twipsToPixelsX(200);
}

void GroupView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    try {
        d->layOut();
    } catch (...) {
        // Errors from layOut are removed from the error collection instead of being raised from
        // the resize event.
        Common::ClearErrorCollection();
    }
}

void GroupView::mouseMoveEvent(QMouseEvent* event)
{
    // Records the time of the movement before the default handling.
    Common::SaveLastMouseMoveTime();
    QWidget::mouseMoveEvent(event);
}

} // namespace kv
