#pragma once

#include "GroupView.h"

#include <Common.h>
#include <ErrorTrap.h>
#include <MetaDataRecords.h>

#include <QMap>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QToolBar;

namespace kv {

class CollectionW;
class FlexGrid;
class GridFindBar;
class IDataService;
class MetaData;
class Recordset;
namespace detail {
class RowTextBuilder;
}

class GroupView::Private
{
public:
    explicit Private(GroupView* q);

    /// "GroupView::" + procedure + "::" + class view name.
    QString source(const char* procedure) const;
    /// Runs a procedure's body; a failure is recorded under the procedure's source and
    /// passed on. The source text is only made when needed: some bodies run per row.
    template <class Body> decltype(auto) trapped(const char* procedure, Body&& body)
    {
        try {
            return std::forward<Body>(body)();
        } catch (...) {
            recordAndRaiseCurrent(source(procedure));
        }
    }
    /// Runs an event handler's body; a failure is shown, never passed on.
    template <class Body> void handle(const char* procedure, Body&& body)
    {
        try {
            trapped(procedure, std::forward<Body>(body));
        } catch (...) {
            Common::ShowError(currentError());
        }
    }

    // --- Set-up (GroupView.cpp) ----------------------------------------------------
    void createChildren();
    void connectGrid();
    void layOut();
    QString storedSetting(const QString& key, const QString& fallback) const;
    void storeSetting(const QString& key, const QString& value) const;
    void storeSettings(const QList<std::pair<QString, QString>>& values) const;

    // --- Loading (GroupViewLoad.cpp) -----------------------------------------------
    bool loadData(int& step);
    bool loadGuarded();
    void prepareAutomaticView();
    void logViewList();
    void prv_LoadPermissions();
    std::shared_ptr<Recordset> prv_LoadDataFromDB(const Variant& vID, int& maxRowCount);
    int effectiveMaxRowCount() const;
    /// The view's rows; a sorted query that fails is run once more unsorted.
    std::shared_ptr<Recordset> queryRows(int maxRowCount);
    void addReloadCondition(const Variant& vID, bool& createdParameters);
    void removeReloadCondition(bool createdParameters);
    void checkIdentifierField(Recordset& rs) const;
    void buildColumns(Recordset& rs);
    void prv_FillColumnsHeaders(Recordset& rs);
    void prv_SetColumnTypeAndWidthByRecordSet(Recordset& rs);
    void hideHierarchyColumn();
    /// Reads the rows into the grid; userMoved tells whether the user moved the current
    /// row while they came in.
    int fillRows(Recordset& rs, const Variant& rememberedID, int& rememberedRow, bool& userMoved);
    /// Shows the rows read so far while the rest loads; the current row it selected.
    int showFirstRows(int count);
    void prv_SetRowValueFromDB(Recordset& rs, int row, bool newRow);
    void restoreCurrentRow(int rememberedRow, int previousRow, int previousCol);
    void setCounter(int count);
    void reloadRow(const Variant& vID);
    /// Every cell text, to tell whether a refresh changed anything.
    QString shownText() const;
    int prv_GetColIndexByName(const QString& name) const;

    // --- Sort and visual settings (GroupViewSettings.cpp) ---------------------------
    void readStoredSort();
    void applySortToQuery();
    void prv_LoadDataWithSort(int col);
    void prv_SetSortIndicator();
    void prv_SaveVisualSettings();
    void prv_LoadVisualSettings(bool clear);
    /// A stored whole number within minimum..maximum; else fallback, which is stored.
    int storedNumber(const QString& key, int fallback, int minimum, int maximum) const;
    void prv_CreateEmptyFilterCollection();

    // --- Toolbar, filter label, pop-up (GroupViewToolbar.cpp) ------------------------
    void createToolbar();
    void prv_SetToolbarProperties();
    void prv_ToolbarLocalization();
    void toolbarButtonClick(const QString& key);
    void runToolbarAction(const QString& key);
    void editFilter();
    void printGrid();
    void prv_ExportToExcel();
    void onDoubleClick();
    void onKeyPress(int key);
    void onKeyUp(int key);
    void onMouseDown();
    void onMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void onMouseMove(QPoint pos);
    bool buttonEnabled(const QString& key) const;

    // --- Find (GroupViewFind.cpp) ----------------------------------------------------
    void createFindBar();
    void localizeFindBar();
    void layOutFindBar();
    int typeAheadColumn() const;
    bool buttonVisible(const QString& key) const;

    GroupView* q;
    FlexGrid* grid = nullptr;
    QFrame* frame = nullptr;
    QToolBar* toolbar = nullptr;
    QMap<QString, QAction*> buttons;
    QLabel* lblFilterInString = nullptr;
    QLabel* lblTotal = nullptr;
    GridFindBar* findBar = nullptr;

    std::shared_ptr<MetaData> metaData;
    std::shared_ptr<IDataService> dataService;

    QString classViewName;
    QString className;
    TClassView classView;
    TClassProperties classProperties;
    TAccessPermissions userPermissions;
    Variant classViewParameters;
    bool isReadOnly = false;
    bool isEditForm = false;
    bool isFilterSaved = false;
    Variant sortColumn;
    bool sortAscending = true;
    bool loadedOnce = false;
    bool queryFinished = false;
    /// A load is running; loads asked for meanwhile (from its event processing) wait.
    bool loading = false;
    /// A load was asked for while one ran: it runs once that one ends.
    bool loadPending = false;
    /// The host goes away: the running load stops after the current row.
    bool stopLoading = false;
    /// The load refreshes for changes made elsewhere: it logs nothing and shows no
    /// messages.
    bool quiet = false;
    /// What the permissions allow (everything until the first load reads them);
    /// IsReadOnly never enables more than this.
    TAccessPermissions allowed;
    QString lastSQL;
    std::vector<int> defaultWidths;
    bool idsShown = false;
    Variant lastObjectID = Variant::null();
    std::shared_ptr<Recordset> recordset;
    /// The cell texts of the load in progress.
    detail::RowTextBuilder* rowTexts = nullptr;
};

} // namespace kv
