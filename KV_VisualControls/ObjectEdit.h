#pragma once

#include "kv_visualcontrols_export.h"

#include <Variant.h>

#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QTabBar;

namespace kv {

/// The edit panel (ProgID "KV_VisualControls.ObjectEdit"): edits one object, or one set
/// of report parameters or filter values, through input controls generated from the
/// attributes its data object ("KV_DataObject.DataObject") reports. Attribute groups
/// become tabs; the data object is the authority for values: every change is put into it
/// and read back, and a value it refuses is shown back as the value it kept. Text that does
/// not fit a field, that a box cannot read or that names no list item is refused with a
/// message and never stored as something else (an empty value included). The numeric and
/// date/time boxes are made by their ProgIDs, or by this library when none is registered.
///
/// A host sets ClassName, calls exactly one of the four entry points on a fresh panel,
/// and asks DoCheckSaveObject before closing. Entry points raise their errors (recorded
/// in the error collection); handlers of user input show theirs.
class KV_VISUALCONTROLS_EXPORT ObjectEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString ClassName READ ClassName WRITE setClassName)
    Q_PROPERTY(bool IsReadOnly READ IsReadOnly)
    Q_PROPERTY(bool DataIsChanged READ DataIsChanged WRITE setDataIsChanged)

public:
    explicit ObjectEdit(QWidget* parent = nullptr);
    ~ObjectEdit() override;

    QString ClassName() const;
    void setClassName(const QString& name);
    bool IsReadOnly() const;
    bool DataIsChanged() const;
    void setDataIsChanged(bool changed);

    /// A new object of ClassName; lHeadID, when given and not Null, is the head object of
    /// a detail.
    void DoCreateObject(const Variant& lHeadID = Variant::missing());
    void DoEditObject(const Variant& ID);
    void DoViewObject(const Variant& ID);
    /// ClassPropertiesSource 1: the parameters of the report ClassName; 2: the filter of
    /// the class view ClassName.
    void DoEditQueryParameters(int ClassPropertiesSource, const Variant& ID = Variant::null());
    /// Refuses typed text that no box or list can read, checks the mandatory values, then
    /// saves an object (raising BeforeSaveObject and ObjectSaved, logging the event as
    /// "AddObject" for the first save of a new object, else "EditObject") or keeps a filter
    /// (raising WantSaveFilter). A call made while a save is in progress returns at once.
    Q_INVOKABLE void DoSaveObject();
    /// Asks whether to save unsaved changes; true means the host must not close.
    Q_INVOKABLE bool DoCheckSaveObject();
    /// Shows the data object's values again: of one attribute, or of all for "".
    Q_INVOKABLE void UploadObjectValuesToForm(const QString& sAttributeName = QString());
    Q_INVOKABLE void UnloadData();
    std::shared_ptr<QObject> DataObject() const;
    /// The text the control of an attribute shows; "" when it has none.
    Q_INVOKABLE QString GetFrendlyAttrbiuteValue(const QString& sName) const;
    /// The extent of the generated controls in twips, with room for the tabs.
    void GetControlsMaxSize(int& lHight, int& lWeight) const;

    /// The input control of an attribute; nullptr when it has none.
    QWidget* control(const QString& attributeName) const;
    /// The caption label of an attribute; nullptr when it has none.
    QLabel* caption(const QString& attributeName) const;
    QTabBar* tabs() const;
    /// "Save", "SaveAndClose", "Print", "Preview" or "MainMenu".
    QAction* toolbarButton(const QString& key) const;
    QLineEdit* preparedIdBox() const;

Q_SIGNALS:
    void WantCloseForm();
    /// The handler may replace the data object; the panel takes back what it leaves.
    void BeforeSaveObject(std::shared_ptr<QObject>& dataObject);
    void ObjectSaved(std::shared_ptr<QObject>& dataObject);
    void WantPrintObject(std::shared_ptr<QObject>& dataObject, bool& bPreviewBefore);
    void WantSaveFilter(std::shared_ptr<QObject>& dataObject);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    /// The Change signal of a numeric or date/time box, connected by name.
    void prv_BoxChange();

private:
    class Private;
    friend class Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
