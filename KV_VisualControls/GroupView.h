#pragma once

#include "EFilterAction.h"
#include "EGroupViewPopupObject.h"
#include "kv_visualcontrols_export.h"

#include <Variant.h>

#include <QWidget>

#include <memory>

namespace kv {

class FlexGrid;

/// The list control (ProgID "KV_VisualControls.GroupView"): the rows of one class view in
/// a grid, under a toolbar with a filter label and a row counter. It opens no windows:
/// adding, editing, viewing, deleting and filtering are requests to its host.
///
/// The host sets ClassViewName, then ClassName, optionally ClassViewParameters,
/// IsEditForm and IsReadOnly, calls LoadData, and calls UnloadData before it goes away.
/// Sort and visual settings are kept per user under the application title, in the
/// section of the class view.
class KV_VISUALCONTROLS_EXPORT GroupView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString ClassViewName READ ClassViewName WRITE setClassViewName)
    Q_PROPERTY(QString ClassName READ ClassName WRITE setClassName)
    Q_PROPERTY(bool IsReadOnly READ IsReadOnly WRITE setIsReadOnly)
    Q_PROPERTY(bool IsEditForm READ IsEditForm WRITE setIsEditForm)
    Q_PROPERTY(bool IsFilterSaved READ IsFilterSaved WRITE setIsFilterSaved)
    Q_PROPERTY(bool IsFilterVisible READ IsFilterVisible)
    Q_PROPERTY(QString FileterInString READ FileterInString WRITE setFileterInString)

public:
    explicit GroupView(QWidget* parent = nullptr);
    ~GroupView() override;

    QString ClassViewName() const;
    /// Reads the class view; a view with a filter mode gets its empty filter.
    void setClassViewName(const QString& sName);
    QString ClassName() const;
    /// Reads the class and, once the class view is set, the stored sort.
    void setClassName(const QString& sName);

    /// Removes the row of the identifier; nothing when there is none.
    void RemoveRow(const Variant& vID);
    /// Queries one object again: its row is rewritten, added before the empty row, or
    /// removed when the object no longer belongs to the view.
    void ReloadRow(const Variant& vID);
    /// Reads the rows again without a word to the user, for changes made elsewhere: the
    /// current row and column and the scroll position stay, nothing is logged, no filter
    /// is asked for. Nothing before the first load, and while a load runs it waits as
    /// ReloadRow does. True when what the list shows changed.
    bool RefreshShownRows();
    /// (Re)loads every row. False when the query did not run (the host cancelled the
    /// filter, or no rows came back); the rows then stay as they were. Asked for while a
    /// load runs (from its event processing), it runs once that load has ended, however
    /// often it was asked for, and returns True; ReloadRow and RemoveRow then wait the same.
    Q_INVOKABLE bool LoadData();
    /// True while a load runs: its event processing lets the user scroll and press keys
    /// meanwhile, so a host about to go away asks first.
    bool IsLoading() const;
    /// Ends a running load after the rows read so far (and drops loads asked for
    /// meanwhile), so that the host can close once the load has returned.
    void StopLoading();
    /// The identifier of the current row; Null on the empty row; the key name on the
    /// header row. Raises when column 1 is not the class's primary key.
    Variant GetCurrentObjectID();
    /// Fits the data columns to their texts, at most 5000 twips each.
    Q_INVOKABLE void AutosizeColumns();
    Q_INVOKABLE void DoAddObject();
    Q_INVOKABLE void DoEditObject();
    Q_INVOKABLE void DoViewObject();
    Q_INVOKABLE void DoDeleteObject();

    bool IsReadOnly() const;
    /// Enables or disables "Append", "Delete" and "Edit".
    void setIsReadOnly(bool bValue);
    bool IsFilterVisible() const;
    bool IsFilterSaved() const;
    void setIsFilterSaved(bool bValue);
    Variant ClassViewParameters() const;
    /// An object is kept by reference, anything else copied.
    void setClassViewParameters(const Variant& vValue);
    /// Saves the visual settings and the sort, and lets go of the shared services.
    Q_INVOKABLE void UnloadData();
    /// Back to the default widths, header height and no frozen columns; stored values are
    /// overwritten at the next save.
    Q_INVOKABLE void ClearVisualSettings();
    QString FileterInString() const;
    /// The filter label's text (and tooltip).
    void setFileterInString(const QString& sValue);
    /// The empty filter of the view; does not reload.
    Q_INVOKABLE void ClearFilter();
    bool EditAllowed() const;
    bool DeleteAllowed() const;
    bool AppendAllowed() const;
    bool ViewAllowed() const;
    bool IsEditForm() const;
    void setIsEditForm(bool bValue);
    /// Shows the identifier column, 500 twips wide.
    Q_INVOKABLE void ShowIDs();

    /// The grid, for hosts that print or export it.
    FlexGrid& grid() const;
    /// The statement of the last query.
    QString lastSQL() const;
    /// The number of objects shown.
    int objectCount() const;
    /// The width in pixels at which every visible column shows side by side, and the
    /// toolbar beside the counter.
    int preferredWidth() const;

Q_SIGNALS:
    void WantEditObject(const kv::Variant& vID, bool ReadOnly);
    /// Always with Null.
    void WantAddObject(const kv::Variant& vID);
    void WantDeleteObject(const kv::Variant& vID);
    /// The host performs the action and may set bCancel.
    void WantFilterAction(kv::EFilterAction& FilterAction, bool& bCancel);
    /// A right click; X and Y in the control's twips.
    void WantPopupMenu(int& Shift, double& X, double& Y, kv::EGroupViewPopupObject& PopupObject);
    /// Declared for hosts that listen; never raised.
    void DblClick(const kv::Variant& vID);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
