#include "GroupView_p.h"

#include "FlexGrid.h"
#include "RowTextBuilder.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <MetaData.h>
#include <Permissions.h>
#include <Recordset.h>
#include <SystemEvents.h>
#include <Twips.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

namespace kv {

namespace {

Q_LOGGING_CATEGORY(lcList, "kv")

const QString ReloadKey = QStringLiteral("KeyConditionNameForReload");
/// The rows a list shows on opening, more than fit any window.
constexpr int FirstScreenRows = 100;
/// How often a long load shows its progress and answers the user, and how often its grid
/// takes in the rows read meanwhile (milliseconds).
constexpr int LoadEventInterval = 30;
constexpr int ShowRowsInterval = 300;
/// The widest a column is made on its own, as AutosizeColumns does.
constexpr int MaxAutoWidth = 5000;

/// Whole or single-precision numbers: the types an object identifier may have.
bool isIdentifierType(int type)
{
    static constexpr int types[] = {20, 3, 4, 2, 19, 21, 18, 17};
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

struct ColumnLayout
{
    int dataType;
    QString format;
    int alignment; // -1: as the preceding column
    bool widthBySize;
};

/// "#,##0.00" for two decimals: grouped, exactly scale decimals.
QString scaleFormat(int scale)
{
    return QStringLiteral("#,##0.") + QString(scale, QLatin1Char('0'));
}

ColumnLayout layoutOf(int fieldType, int scale)
{
    // An exact number with decimals shows all of them, as its column declares.
    if ((fieldType == 131 || fieldType == 14) && scale > 0)
        return {FlexGrid::TypeDecimal, scaleFormat(std::min(scale, 10)), FlexGrid::RightCenter,
                false};
    switch (fieldType) {
    case 3:
    case 131:
        return {FlexGrid::TypeLong, {}, FlexGrid::RightCenter, false};
    // Money always with its two decimals.
    case 6:
        return {FlexGrid::TypeDecimal, QStringLiteral("#,##0.00"), FlexGrid::RightCenter, false};
    case 4:
    case 5:
    case 14:
        return {FlexGrid::TypeDecimal, QStringLiteral("#,###.##"), FlexGrid::RightCenter, false};
    case 7:
    case 133:
    case 134:
    case 135:
        return {FlexGrid::TypeDate, {}, FlexGrid::RightCenter, false};
    // Besides the fixed-length and wide texts, the unbounded text types of the engines.
    case 8:
    case 129:
    case 130:
    case 200:
    case 201:
    case 202:
    case 203:
        return {FlexGrid::TypeString, {}, FlexGrid::LeftCenter, true};
    default:
        return {FlexGrid::TypeOther, {}, -1, false};
    }
}

/// The date format of cell texts: the application's short format with a four-digit year.
QString shortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

bool GroupView::Private::loadData(int& step)
{
    step = 1;
    classView.BasedClass = className;
    prepareAutomaticView();
    step = 3;
    grid->setRedraw(false);
    step = 4;
    prv_LoadPermissions();
    step = 5;
    if (loadedOnce) {
        prv_SaveVisualSettings();
    } else {
        prv_SetToolbarProperties();
        prv_ToolbarLocalization();
    }
    step = 6;
    const int previousRow = grid->row();
    const int previousCol = grid->col();
    const Variant previousID = q->GetCurrentObjectID();
    step = 7;
    grid->setRows(0);
    grid->setRows(2);
    step = 8;
    int maxRowCount = 0;
    recordset = prv_LoadDataFromDB(Variant::missing(), maxRowCount);
    step = 9;
    if (!recordset) {
        grid->setRedraw(true);
        return false;
    }
    step = 10;
    checkIdentifierField(*recordset);
    step = 11;
    buildColumns(*recordset);
    step = 13;
    if (prv_GetColIndexByName(sortColumn.isEmpty() ? QString() : sortColumn.toString()) > 0)
        prv_SetSortIndicator();
    step = 14;
    QCoreApplication::processEvents();
    prv_LoadVisualSettings(false);
    step = 12;
    // After the stored widths: the hierarchy column never shows, whatever was stored.
    hideHierarchyColumn();
    step = 15;
    if (!classProperties.CustomIDGenerate)
        grid->setColWidth(1, 0);
    step = 16;
    int rememberedRow = -1;
    bool userMoved = false;
    const int count = fillRows(*recordset, previousID, rememberedRow, userMoved);
    step = 17;
    recordset.reset();
    setCounter(count);
    step = 18;
    if (maxRowCount != 0 && count == maxRowCount && !quiet)
        Common::ShowError(Common::SystemString(QStringLiteral("MessageMaximumRowCount")),
                          source("LoadData"), Message);
    step = 19;
    // No value of the first screenful is cut short ("17,06..." for a total of thousands).
    if (!grid->redraw())
        grid->widenToValues(2, grid->cols() - 1, FirstScreenRows, MaxAutoWidth);
    // Repainting first: the grid can only scroll the current row into view once it shows.
    grid->setRedraw(true);
    // Where the user went while the rows came in, the list stays.
    if (!userMoved)
        restoreCurrentRow(rememberedRow, previousRow, previousCol);
    step = 20;
    if (!isEditForm && !quiet)
        logViewList();
    layOut();
    QCoreApplication::processEvents();
    return true;
}

void GroupView::Private::logViewList()
{
    // Reading never depends on writing the log: a read-only database file or another
    // program holding the write lock must still show the list.
    try {
        SystemEvents::RegisterSystemEventInternal(QStringLiteral("ViewList"), classViewName);
    } catch (...) {
        qCWarning(lcList).noquote() << "The event ViewList of" << classViewName
                                    << "was not logged:" << currentError().description();
        Common::ClearErrorCollection();
    }
}

void GroupView::Private::prepareAutomaticView()
{
    const bool automatic = classView.Type == TClassViewType::FullAutomatic ||
                           classView.Type == TClassViewType::AutomaticWithCustomFilter;
    if (!automatic || metaData->IsFilterExist(classViewName))
        return;
    if (classView.Type == TClassViewType::FullAutomatic &&
        classView.FilterMode != TFilterMode::None)
        Common::BuildFilterAutomatically(classView);
    classView = metaData->GetClassViewProperties(classViewName);
    classView.BasedClass = className;
}

void GroupView::Private::prv_LoadPermissions()
{
    trapped("prv_LoadPermissions", [&] {
        userPermissions = Permissions()
                              .GetCurrentUserAccessPermissions(className, 1)
                              .toRecord<TAccessPermissions>();
    });
}

int GroupView::Private::effectiveMaxRowCount() const
{
    const Variant setting(metaData->GetSetting(QStringLiteral("DefaultMaxRowCount"),
                                               QStringLiteral("Setting"), QStringLiteral("Value")));
    int count =
        setting.isNumeric() && !setting.toString().trimmed().isEmpty() ? setting.toLong() : 10000;
    if (classView.MaxRowCount > 0)
        count = classView.MaxRowCount;
    if (!classView.AutoLoad && !loadedOnce)
        count = 0;
    return count;
}

std::shared_ptr<Recordset> GroupView::Private::prv_LoadDataFromDB(const Variant& vID,
                                                                  int& maxRowCount)
{
    bool createdParameters = false;
    const bool reload = !vID.isMissing();
    try {
        queryFinished = true;
        applySortToQuery();
        bool bCancel = false;
        if (!loadedOnce && classViewParameters.isObject() && isFilterSaved) {
            EFilterAction action = EApplySavedFilterAction;
            Q_EMIT q->WantFilterAction(action, bCancel);
        }
        if (classView.FilterMode == TFilterMode::ShowOnStart && !loadedOnce) {
            EFilterAction action = EEditFilterAction;
            Q_EMIT q->WantFilterAction(action, bCancel);
        }
        if (bCancel)
            return nullptr;
        if (reload)
            addReloadCondition(vID, createdParameters);
        maxRowCount = effectiveMaxRowCount();
        loadedOnce = true;
        queryFinished = false;
        auto rs = queryRows(maxRowCount);
        lastSQL = Common::SystemValue(QStringLiteral("LastSQL"));
        queryFinished = true;
        if (reload)
            removeReloadCondition(createdParameters);
        return rs;
    } catch (...) {
        const Error error = currentError();
        Common::SaveLastError(error.description(), source("prv_LoadDataFromDB"));
        if (reload) {
            try {
                removeReloadCondition(createdParameters);
            } catch (...) {
            }
        }
        storeSetting(QStringLiteral("OrderColName"), QString());
        Common::RaiseError();
    }
}

std::shared_ptr<Recordset> GroupView::Private::queryRows(int maxRowCount)
{
    const bool sorted = !sortColumn.isEmpty() && classView.SortEnabled;
    try {
        return dataService->GetClassViewRecordset(classView, classViewParameters, maxRowCount);
    } catch (...) {
        if (!sorted)
            throw;
    }
    // A stored sort column the view no longer has: the rows come unsorted, and the
    // remembered filter, which the failure of the opening would delete, is kept.
    Common::ClearErrorCollection();
    sortColumn = Variant();
    storeSetting(QStringLiteral("OrderColName"), QString());
    classView.Query.OrderPart = metaData->GetClassViewProperties(classViewName).Query.OrderPart;
    return dataService->GetClassViewRecordset(classView, classViewParameters, maxRowCount);
}

void GroupView::Private::addReloadCondition(const Variant& vID, bool& createdParameters)
{
    // Positional parameters (a detail list's head object) cannot take a named one beside
    // them; such a list is read whole and the object picked from it (reloadRow).
    if (classViewParameters.isArray())
        return;
    TWhereCondition condition;
    condition.AttributeName = ReloadKey;
    // Applied to the view's statement as a derived table (the query builder wraps it), so
    // it names the key column of the list, not a table the statement may have aliased.
    condition.Value = QStringLiteral("( [") + classProperties.PrimaryKeyName +
                      QStringLiteral("] = @") + ReloadKey + QStringLiteral(")");
    if (!classView.Query.WhereConditions)
        classView.Query.WhereConditions = std::make_shared<CollectionW>();
    if (classView.Query.WhereConditions->Exist(ReloadKey))
        classView.Query.WhereConditions->Remove(ReloadKey);
    classView.Query.WhereConditions->Add(Variant::fromRecord(condition), ReloadKey);
    if (!classViewParameters.isObject() || !classViewParameters.toObject<CollectionW>()) {
        classViewParameters =
            Variant(std::static_pointer_cast<QObject>(std::make_shared<CollectionW>()));
        createdParameters = true;
    }
    TClassAttribute parameter;
    parameter.Name = ReloadKey;
    parameter.Value = vID;
    auto parameters = classViewParameters.toObject<CollectionW>();
    if (parameters->Exist(ReloadKey))
        parameters->Remove(ReloadKey);
    parameters->Add(Variant::fromRecord(parameter), ReloadKey);
}

void GroupView::Private::removeReloadCondition(bool createdParameters)
{
    if (classView.Query.WhereConditions && classView.Query.WhereConditions->Exist(ReloadKey))
        classView.Query.WhereConditions->Remove(ReloadKey);
    if (classViewParameters.isObject()) {
        if (auto parameters = classViewParameters.toObject<CollectionW>();
            parameters && parameters->Exist(ReloadKey))
            parameters->Remove(ReloadKey);
    }
    if (createdParameters)
        classViewParameters = Variant();
}

void GroupView::Private::checkIdentifierField(Recordset& rs) const
{
    if (rs.FieldCount() > 0 && isIdentifierType(rs.Fields(0).Type()))
        return;
    throw Error(ErrorNumber::SystemError,
                Common::SystemString(QStringLiteral("ErrorMessageIdentifierIsNotFound")),
                QStringLiteral("LoadData"));
}

void GroupView::Private::buildColumns(Recordset& rs)
{
    grid->setCols(2);
    grid->setCols(rs.FieldCount() + 1);
    grid->setColWidth(0, 200);
    grid->setFixedRows(0);
    grid->setFixedCols(0);
    grid->setRows(2);
    prv_FillColumnsHeaders(rs);
    prv_SetColumnTypeAndWidthByRecordSet(rs);
    grid->setFixedRows(1);
    grid->setFixedCols(1);
}

void GroupView::Private::prv_FillColumnsHeaders(Recordset& rs)
{
    trapped("prv_FillColumnsHeaders", [&] {
        QString header;
        for (int i = 0; i < rs.FieldCount(); ++i)
            header += QLatin1Char('\t') + rs.Fields(i).Name();
        grid->addItem(header, 0);
    });
}

void GroupView::Private::prv_SetColumnTypeAndWidthByRecordSet(Recordset& rs)
{
    trapped("prv_SetColumnTypeAndWidthByRecordSet", [&] {
        const double letter =
            pixelsToTwipsX(QFontMetrics(grid->font()).horizontalAdvance(QLatin1Char('A')));
        defaultWidths.assign(std::size_t(rs.FieldCount() + 1), 0);
        const int dateWidth = int(
            pixelsToTwipsX(QFontMetrics(grid->font())
                               .horizontalAdvance(QDate(2000, 12, 28).toString(shortDateFormat())) +
                           12) +
            0.5);
        int previousAlignment = FlexGrid::LeftTop;
        for (int i = 0; i < rs.FieldCount(); ++i) {
            Field& field = rs.Fields(i);
            const int col = i + 1;
            const ColumnLayout layout = layoutOf(field.Type(), field.NumericScale());
            int width = 1500;
            if (layout.dataType != FlexGrid::TypeOther)
                width = int(10 * letter + 0.5);
            // Ten letters fit a numeric date; a locale that names the month needs more.
            if (layout.dataType == FlexGrid::TypeDate)
                width = std::max(width, dateWidth);
            if (layout.widthBySize)
                width = int(std::clamp(field.DefinedSize(), 2, 25) * letter + 0.5);
            const int alignment = layout.alignment < 0 ? previousAlignment : layout.alignment;
            grid->setColDataType(col, layout.dataType);
            grid->setColFormat(col, layout.format);
            grid->setColAlignment(col, alignment);
            grid->setFixedAlignment(col, FlexGrid::CenterCenter);
            grid->setColWidth(col, width);
            defaultWidths[std::size_t(col)] = width;
            previousAlignment = alignment;
        }
    });
}

void GroupView::Private::hideHierarchyColumn()
{
    if (classView.HierarchyAttributeName.trimmed().isEmpty())
        return;
    const int col = prv_GetColIndexByName(classView.HierarchyAttributeName);
    if (col > 0)
        grid->setColWidth(col, 0);
}

int GroupView::Private::prv_GetColIndexByName(const QString& name) const
{
    if (name.isEmpty() || grid->rows() == 0)
        return -1;
    for (int col = 0; col < grid->cols(); ++col) {
        if (grid->textMatrix(0, col) == name)
            return col;
    }
    return -1;
}

int GroupView::Private::fillRows(Recordset& rs, const Variant& rememberedID, int& rememberedRow,
                                 bool& userMoved)
{
    const QString wanted = rememberedID.isNull() ? QString() : rememberedID.toString();
    detail::RowTextBuilder builder;
    rowTexts = &builder;
    // The rows are appended after the header; the list's empty last row follows them.
    grid->setRows(grid->fixedRows());
    const auto done = qScopeGuard([this] {
        rowTexts = nullptr;
        grid->addItem(QString(), grid->rows());
        grid->setAppendingRows(false);
    });
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    QElapsedTimer sinceShown;
    sinceShown.start();
    int count = 0;
    int shownRow = -1;
    while (!rs.IsEOF() && !stopLoading) {
        prv_SetRowValueFromDB(rs, grid->rows(), true);
        rs.MoveNext();
        ++count;
        if (!wanted.isEmpty() && rememberedRow < 0 &&
            grid->textMatrix(grid->rows() - 1, 1) == wanted)
            rememberedRow = grid->rows() - 1;
        if (shownRow < 0 && count == FirstScreenRows) {
            shownRow = showFirstRows(count);
            sinceEvents.restart();
        } else if (count % 64 == 0 && sinceEvents.elapsed() >= LoadEventInterval) {
            // A long load shows how far it is and answers the user meanwhile: scrolling
            // and moving through the rows shown.
            if (shownRow < 0)
                shownRow = showFirstRows(count);
            setCounter(count);
            QCoreApplication::processEvents();
            // Taking in new rows costs the view more the longer the list: not at every
            // turn, and with a turn of its own after it.
            if (sinceShown.elapsed() >= ShowRowsInterval) {
                grid->showAppendedRows();
                QCoreApplication::processEvents();
                sinceShown.restart();
            }
            sinceEvents.restart();
        }
    }
    userMoved = shownRow >= 0 && grid->row() != shownRow;
    return count;
}

int GroupView::Private::showFirstRows(int count)
{
    grid->widenToValues(2, grid->cols() - 1, FirstScreenRows, MaxAutoWidth);
    grid->setAppendingRows(true);
    grid->setRedraw(true);
    grid->setRow(grid->fixedRows());
    grid->selectRows(grid->fixedRows());
    const int shown = grid->row();
    setCounter(count);
    QCoreApplication::processEvents();
    return shown;
}

void GroupView::Private::prv_SetRowValueFromDB(Recordset& rs, int row, bool newRow)
{
    trapped("prv_SetRowValueFromDB", [&] {
        if (rs.IsEOF()) {
            if (row != -1)
                grid->removeItem(row);
            return;
        }
        std::optional<detail::RowTextBuilder> single;
        if (!rowTexts)
            single.emplace();
        const QByteArray& text = (rowTexts ? *rowTexts : *single).rowText(rs);
        // A changed object is rewritten where it stands, so it stays current if it was.
        if (!newRow && row >= 0) {
            grid->replaceItemUtf8(text, row);
            return;
        }
        if (row == -1)
            row = grid->rows() - 1;
        grid->addItemUtf8(text, row);
    });
}

void GroupView::Private::restoreCurrentRow(int rememberedRow, int previousRow, int previousCol)
{
    grid->setCol(0);
    // The object that was current, else the same place, else the first row (the empty
    // row when there are no objects).
    int row = grid->fixedRows();
    if (rememberedRow > 0)
        row = rememberedRow;
    else if (previousRow >= grid->fixedRows() && previousRow < grid->rows())
        row = previousRow;
    grid->setRow(row);
    grid->selectRows(row);
    try {
        grid->showCell(row, std::max(0, previousCol));
    } catch (...) {
        Common::ClearErrorCollection();
    }
}

void GroupView::Private::setCounter(int count)
{
    lblTotal->setText(QStringLiteral(": ") + QString::number(count));
    lblTotal->adjustSize();
    layOut();
}

QString GroupView::Private::shownText() const
{
    QString text;
    for (int row = 0; row < grid->rows(); ++row) {
        for (int col = 0; col < grid->cols(); ++col)
            text += grid->textMatrix(row, col) + u'\t';
        text += u'\n';
    }
    return text;
}

void GroupView::Private::reloadRow(const Variant& vID)
{
    int maxRowCount = 0;
    auto rs = prv_LoadDataFromDB(vID, maxRowCount);
    if (!rs)
        return;
    // The object's own record; further records only come from a list read whole.
    const QString id = vID.toString();
    while (!rs->IsEOF() && rs->Fields(0).Value().toString() != id)
        rs->MoveNext();
    const int row = grid->findRow(id, 1, 1);
    prv_SetRowValueFromDB(*rs, row, row < 0);
    rs->Close();
    setCounter(q->objectCount());
}

} // namespace kv
