#pragma once

#include "ObjectEdit.h"

#include <MetaDataRecords.h>
#include <Variant.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabBar;
class QToolBar;

namespace kv {

class CollectionW;
class DataCache;
class IDataObject;

/// What kind of input an attribute gets.
enum class ObjectEditKind {
    Text,
    Numeric,
    EnumCombo,
    MasterCombo,
    Date,
    Time,
    Check,
    EnumSet,
    MasterSet
};

/// One generated input with its caption. Geometry is kept in twips as placed for its
/// group, so hidden groups still count for the panel's size.
struct ObjectEditControl
{
    QString attribute;
    ObjectEditKind kind = ObjectEditKind::Text;
    int index = 0;
    QString group;
    QPointer<QWidget> widget;
    QPointer<QLabel> caption;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double captionTop = 0;
};

class ObjectEdit::Private
{
public:
    explicit Private(ObjectEdit* q);

    // --- State -------------------------------------------------------------------------
    ObjectEdit* const q;
    QString className;
    int source = 0;
    Variant id = Variant::null();
    bool isNew = false;
    bool readOnly = false;
    bool dataChanged = false;
    bool valuesLoaded = false;
    bool suppressChange = false;
    double captionWidth = 0;
    QStringList groups;
    std::map<QString, double> groupBottoms;
    std::shared_ptr<CollectionW> printForms;
    QString masterHelpText;
    std::shared_ptr<QObject> dataObject;
    std::unique_ptr<DataCache> cache;
    std::shared_ptr<QObject> dataService;
    std::vector<ObjectEditControl> controls;

    // Re-entrancy guards.
    bool saving = false;
    bool toolbarClicking = false;
    bool masterClicking = false;
    bool dateChanging = false;

    // --- Widgets -------------------------------------------------------------------------
    QTabBar* tabBar = nullptr;
    QFrame* frame = nullptr;
    QToolBar* toolbar = nullptr;
    std::map<QString, QAction*> buttons;
    QLabel* preparedIdLabel = nullptr;
    QLineEdit* preparedId = nullptr;

    // --- Helpers -------------------------------------------------------------------------
    QString source_(const QString& routine) const;
    IDataObject& data();
    const IDataObject& data() const;
    DataCache& masterCache();
    void takeReferences();
    void ensureDataObject();
    /// Takes back an object a handler left in place of the data object.
    void takeBack(const std::shared_ptr<QObject>& returned);
    TClassAttribute attribute(const QString& name) const;
    ObjectEditControl* find(const QString& attributeName);
    const ObjectEditControl* find(const QString& attributeName) const;
    ObjectEditControl* find(const QWidget* widget);
    /// Runs a handler of user input: errors are shown, never raised.
    void handle(const QString& routine, const std::function<void()>& body);
    /// Runs an entry point: errors are recorded and raised.
    void entry(const QString& routine, const std::function<void()>& body);

    // --- Build (ObjectEditBuild.cpp) ----------------------------------------------------
    void createChrome();
    void localizeToolbar();
    void buildForm();
    void loadHeadReferenceLists();
    void loadCaption(int index, const TClassAttribute& attribute);
    void loadControlByType(int index, const TClassAttribute& attribute, const Variant& value,
                           bool create);
    QWidget* createControl(ObjectEditKind kind, const TClassAttribute& attribute);
    void connectControl(ObjectEditControl& control);
    void place(ObjectEditControl& control, const TClassAttribute& attribute);
    void loadComboValues(QComboBox& combo, const TClassAttribute& attribute);
    void setEnumSelection(QComboBox& combo, const TClassAttribute& attribute, const Variant& value);
    void loadEnumSetValues(QListWidget& list, const TClassAttribute& attribute,
                           const Variant& value);
    void loadMasterValues(QComboBox& combo, const TClassAttribute& attribute);
    // A list that asks for a filter is read when the user first wants it, not on opening:
    // until then its combo holds the stored master alone.
    static bool masterListPending(const QComboBox& combo);
    void loadPendingMasters(QComboBox& combo, const TClassAttribute& attribute,
                            const QString& filter);
    void loadMasterSetValues(QListWidget& list, const TClassAttribute& attribute,
                             const Variant& value);
    void setMasterValue(QComboBox& combo, const TClassAttribute& attribute, const Variant& value);
    void setMasterValueToCombo(QComboBox& combo, const TClassAttribute& attribute,
                               const Variant& value);
    void showPreparedId();
    void applyTab();
    void layoutControl();
    void toolbarState();
    void focusFirstInput();

    // --- Values (ObjectEdit.cpp) ---------------------------------------------------------
    void putAndReadBack(ObjectEditControl& control, const Variant& newValue);
    void textChanged(ObjectEditControl& control);
    void enumClicked(ObjectEditControl& control);
    void enumTyped(ObjectEditControl& control);
    void enumLeft(ObjectEditControl& control);
    void masterClicked(ObjectEditControl& control);
    void masterTyped(ObjectEditControl& control);
    void masterDropDown(ObjectEditControl& control);
    void masterLeft(ObjectEditControl& control);
    void dateChanged(ObjectEditControl& control);
    void boxChanged(ObjectEditControl& control, const QString& routine);
    void checkClicked(ObjectEditControl& control);
    void setItemChecked(ObjectEditControl& control);
    void preparedIdChanged();
    void controlLeft(ObjectEditControl& control);
    void callLostFocusForMasters();
    /// A filter keeps text that names no list item in sight until OK refuses it: cleared,
    /// it would silently drop the condition.
    bool keepsUnmatchedText(const QComboBox& combo) const;
    /// Restores a box's stored value over text it cannot read, and refuses that text.
    void refuseUnreadable(ObjectEditControl& control);
    /// Takes what is typed but not yet left: matches the text of a list box as leaving it
    /// would, and refuses text no list item or box can read.
    void putTypedTexts();
    void checkNullable();
    void toolbarClick(const QString& key);
    void doSaveObject();
};

/// The name of a data type in messages ("String", "File", ...).
QString ObjectEditTypeName(TAttributeDataType type);
/// The value of a numeric or date/time box: Null when empty, a Date for dates and times.
Variant ObjectEditBoxValue(const QWidget& box);
void ObjectEditSetBoxValue(QWidget& box, const Variant& value, bool isDate);
/// Text of a single-line field: tabs become blanks, line breaks go.
QString ObjectEditFixTextValue(const QString& text);
/// True when both are Null, false when one is, else the values compared.
bool ObjectEditNullCompare(const Variant& a, const Variant& b);

} // namespace kv
