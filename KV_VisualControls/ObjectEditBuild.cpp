// The edit panel's generation: chrome, build sequence, controls by type, lists, layout.

#include "ObjectEdit_p.h"

#include "ControlWidthLimit.h"
#include "ObjectEditComboBox.h"

#include <CollectionW.h>
#include <Common.h>
#include <DataCache.h>
#include <DateTimeBox.h>
#include <ErrorTrap.h>
#include <IBusinessObject.h>
#include <IDataObject.h>
#include <MetaData.h>
#include <NumericBox.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <PlainText.h>
#include <Twips.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>

#include <cmath>

namespace kv {

namespace {

/// A host that takes the panel as a child owns it from then on.
std::shared_ptr<QObject> createPanel()
{
    auto* panel = new ObjectEdit;
    // The QPointer turns null once the panel is destroyed elsewhere, for instance by a parent that
    // took it, so the deleter below never touches a panel that is already gone.
    QPointer<QObject> guard(panel);
    return std::shared_ptr<QObject>(panel, [guard](QObject*) {
        // The deleter deletes only a panel that still exists and has no parent. A panel that was
        // given a parent is left for that parent to destroy.
        if (guard && !guard->parent())
            delete guard.data();
    });
}

// Pairs the panel's ProgID with createPanel, so that the panel can be made by name like the
// numeric and date/time boxes.
const ProgIdRegistration registration{QStringLiteral("KV_VisualControls.ObjectEdit"), createPanel};

const QString DateTimeBoxProgId = QStringLiteral("NQ_DateTimeBox.DateTimeBox");
/// Where the controls of the groups not shown wait, far off to the left.
constexpr double Away = -777777;

// Designed heights in twips.
constexpr double TextHeight = 285;
// TextHeight, BoxHeight and CheckHeight are minimums: place takes the larger of each and the
// widget's size hint converted to twips.
constexpr double BoxHeight = 315;
constexpr double CheckHeight = 225;

// Chooses the kind of control that loadControlByType builds for an attribute type; one kind can
// serve several types, as Long and Float both get a numeric box.
ObjectEditKind kindOf(const TClassAttribute& attribute)
{
    switch (attribute.Type) {
    case TAttributeDataType::String:
        return ObjectEditKind::Text;
    case TAttributeDataType::Long:
    case TAttributeDataType::Float:
        return ObjectEditKind::Numeric;
    case TAttributeDataType::Enum:
        return ObjectEditKind::EnumCombo;
    case TAttributeDataType::Reference:
        return ObjectEditKind::MasterCombo;
    case TAttributeDataType::Date:
    case TAttributeDataType::DateTime:
        return ObjectEditKind::Date;
    case TAttributeDataType::Time:
        return ObjectEditKind::Time;
    case TAttributeDataType::EnumSet:
        return ObjectEditKind::EnumSet;
    case TAttributeDataType::ReferenceSet:
        return ObjectEditKind::MasterSet;
    case TAttributeDataType::Boolean:
        return ObjectEditKind::Check;
    // File has no control kind. It breaks out to the error below, as does any type value this
    // switch does not list, so no control is ever made for it.
    case TAttributeDataType::File:
        break;
    }
    // The message carries the type's name from ObjectEditTypeName, or its number when the name
    // list has no entry for it.
    throw Error(ErrorNumber::SystemError,
                Common::SystemString(QStringLiteral("ErrorMessageDataTypeNotSupported")) +
                    QStringLiteral(" <") + ObjectEditTypeName(attribute.Type) +
                    QStringLiteral("> "));
}

// Looks the system object up again on each call and throws when it is missing. takeReferences
// calls it only for this check and drops the result.
std::shared_ptr<MetaData> metaData()
{
    auto store = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    if (!store)
        throw Error(ErrorNumber::SystemError, Common::SystemString(QStringLiteral(
                                                  "ErrorMessageRequiredSystemObjectNotFound")) +
                                                  QStringLiteral("MetaData"));
    return store;
}

/// The value's type must be one of the names, unless it is Null.
void checkValueDataType(const TClassAttribute& attribute, const Variant& value,
                        const QStringList& allowed)
{
    // Null passes every check, whatever the allowed names are.
    if (value.isNull())
        return;
    // The type name is matched without regard to case, so a value whose typeName is "long" passes
    // a check that allows "Long".
    if (allowed.contains(value.typeName(), Qt::CaseInsensitive))
        return;
    throw Error(ErrorNumber::SystemError,
                Common::SystemString(QStringLiteral("ErrorMessageWrongValueType")) +
                    QStringLiteral(" <") + attribute.Name + u'>');
}

/// Enum and Reference values arrive as numbers of any kind; they are checked as Long.
Variant asLong(const Variant& value)
{
    // Null and strings pass through unchanged. A string keeps its type, so the Long check at the
    // combos refuses it instead of converting it.
    if (value.isNull() || value.isString())
        return value;
    // Any other number is converted, so a value of type Integer holding 3 is checked as a Long 3.
    return Variant(value.toLong());
}

/// A box made by its ProgID, so that an application may register a box of its own; else
/// our own box. It becomes parent's child, which owns it from then on (the creator's
/// reference lets go of a box that has a parent).
template <class Box> QWidget* createBox(const QString& progId, QWidget* parent)
{
    // An application's registered box wins. A registered ProgID whose object is not a widget falls
    // back to the library's own box below.
    if (ObjectFactory::isRegistered(progId)) {
        const std::shared_ptr<QObject> created = ObjectFactory::create(progId);
        if (auto* widget = qobject_cast<QWidget*>(created.get())) {
            widget->setParent(parent);
            return widget;
        }
    }
    return new Box(parent);
}

/// The text that names a master object, read from the object itself; its identifier when
/// it cannot be read (deleted meanwhile).
QString masterText(const TClassAttribute& attribute, const Variant& id)
{
    // Reading the master may throw; the error is caught and the error collection cleared, so a
    // failed lookup leaves nothing recorded and the identifier is shown instead.
    try {
        const auto created = Common::CreateObjectSmart(QStringLiteral("KV_DataObject.DataObject"));
        auto* master = dynamic_cast<IDataObject*>(created.get());
        // Without a master class name nothing is loaded, and the identifier text is returned.
        if (master && !attribute.MasterClassName.trimmed().isEmpty()) {
            master->Initialize(0, attribute.MasterClassName.trimmed());
            master->setID(id);
            std::int32_t mode = 1;
            master->Load(mode);
            const QString text = master->GetCaptionAttributeValue();
            // A blank caption also falls back to the identifier.
            if (!text.trimmed().isEmpty())
                return text;
        }
    } catch (const Error&) {
        Common::ClearErrorCollection();
    }
    return id.toString();
}

/// The item of a stored master that the list lacks (a master list read before the master
/// was made, or one that leaves it out): added past the list, carrying its identifier.
int storedMasterItem(QComboBox& combo, const TClassAttribute& attribute, const Variant& id)
{
    // Items carry the master identifier as a Long in their data, so an identifier of 42 already
    // listed at index 3 returns 3 and nothing is added.
    const int found = combo.findData(id.toLong());
    if (found >= 0)
        return found;
    // Otherwise the master is appended with its caption text and data 42, and its new index, the
    // last one, is returned.
    combo.addItem(masterText(attribute, id), id.toLong());
    return combo.count() - 1;
}

// Name of a dynamic combo property. loadControlByType sets it true on a filtered master combo left
// empty, and loadPendingMasters sets it false once the list has been read.
const char* const MasterListPending = "MasterListPending";

/// A reference shown in a combo whose list asks for a filter.
bool isFilteredMasterCombo(const TClassAttribute& attribute)
{
    // Head references never count as filtered, whatever their view type, so their lists are always
    // read on opening.
    return attribute.Type == TAttributeDataType::Reference && !attribute.IsHeadRef &&
           attribute.MasterViewType == TMasterViewType::WithFilter;
}

/// The attributes whose master lists are read on opening: a filtered list, which may be
/// large, waits until the user types or drops it down.
std::shared_ptr<CollectionW> withoutFilteredMasters(const CollectionW& attributes)
{
    // The result is a new collection keyed by attribute name; the attributes passed in are not
    // changed.
    auto kept = std::make_shared<CollectionW>();
    for (const Variant& item : attributes) {
        const auto& attribute = item.toRecord<TClassAttribute>();
        if (!isFilteredMasterCombo(attribute))
            kept->Add(item, Variant(attribute.Name));
    }
    return kept;
}

// Uses the desktop theme's icon when there is one, else the style's standard pixmap.
QIcon icon(const QString& themeName, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(themeName, QApplication::style()->standardIcon(fallback));
}

/// A printer, or a page under a magnifying glass, for desktops without an icon theme.
QIcon drawnIcon(bool preview)
{
    // The 32 by 32 pixmap is scaled by 2, so the drawing below is laid out on a 16 by 16 grid, the
    // toolbar's icon size.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    const QPen outline(QColor(0x40, 0x40, 0x40), 1);
    painter.setPen(outline);
    // The printer: a paper sheet above a grey body, with a printed sheet below it.
    if (!preview) {
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(4.5, 1.5, 7, 5));
        painter.setBrush(QColor(0x70, 0x70, 0x78));
        painter.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(4.5, 9.5, 7, 5));
        painter.drawLine(QPointF(6, 11.5), QPointF(10, 11.5));
        painter.drawLine(QPointF(6, 13), QPointF(9, 13));
        return QIcon(pixmap);
    }
    // The preview: a page with two text lines, under a lens with a handle.
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(1.5, 0.5, 9, 13));
    painter.drawLine(QPointF(3.5, 3.5), QPointF(8.5, 3.5));
    painter.drawLine(QPointF(3.5, 5.5), QPointF(7.5, 5.5));
    painter.setPen(QPen(QColor(0x1d, 0x5f, 0xb0), 1.6));
    painter.setBrush(QColor(0xd8, 0xe8, 0xfa));
    painter.drawEllipse(QPointF(9.5, 9.5), 3.2, 3.2);
    painter.setPen(QPen(QColor(0x1d, 0x5f, 0xb0), 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12, 12), QPointF(14.8, 14.8));
    return QIcon(pixmap);
}

// The width of an "A" in the widget's font, in twips. place multiplies it by FieldWight + 1 to get
// the width of a control.
double textWidthA(const QWidget& widget)
{
    return pixelsToTwipsX(QFontMetrics(widget.font()).horizontalAdvance(u'A'));
}

// One line's height in the widget's font, in twips. place uses it for list and multi-line text
// heights.
double textHeightA(const QWidget& widget)
{
    return pixelsToTwipsY(QFontMetrics(widget.font()).height());
}

} // namespace

QString ObjectEditTypeName(TAttributeDataType type)
{
    // The list is indexed by the enum's integer value, so its order follows the numbering of
    // TAttributeDataType.
    static const QStringList names = {
        QStringLiteral("String"),       QStringLiteral("Long"),      QStringLiteral("Float"),
        QStringLiteral("Enum"),         QStringLiteral("Reference"), QStringLiteral("Date"),
        QStringLiteral("DateTime"),     QStringLiteral("Time"),      QStringLiteral("EnumSet"),
        QStringLiteral("ReferenceSet"), QStringLiteral("File"),      QStringLiteral("Boolean")};
    const int code = int(type);
    // A value outside the list shows as its number, so 12 gives "12".
    return code >= 0 && code < names.size() ? names.at(code) : QString::number(code);
}

// Flattens text for a one-line box: tabs become spaces, and carriage returns and line feeds are
// removed, so "a\tb\r\nc" becomes "a bc".
QString ObjectEditFixTextValue(const QString& text)
{
    QString fixed = text;
    fixed.replace(u'\t', u' ');
    fixed.remove(u'\r');
    fixed.remove(u'\n');
    return fixed;
}

Variant ObjectEditBoxValue(const QWidget& box)
{
    // Reads the box's "Value" property. An invalid or null value reads as Null.
    const QVariant value = box.property("Value");
    if (!value.isValid() || value.isNull())
        return Variant::null();
    // Dates and date-times come back as OLE date numbers, the form the data object is given.
    if (value.typeId() == QMetaType::QDateTime)
        return Variant::fromDate(toOleDate(value.toDateTime()));
    if (value.typeId() == QMetaType::QDate)
        return Variant::fromDate(toOleDate(value.toDate()));
    // A blank or whitespace-only text reads as Null; any other text is returned trimmed.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        return text.isEmpty() ? Variant::null() : Variant(text);
    }
    // Anything else must convert to a double; a value that does not convert reads as Null.
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? Variant(number) : Variant::null();
}

void ObjectEditSetBoxValue(QWidget& box, const Variant& value, bool isDate)
{
    // Null or Empty clears the box by setting an invalid QVariant.
    if (value.isNull() || value.isEmpty()) {
        box.setProperty("Value", QVariant());
        return;
    }
    if (isDate) {
        // A date box is given the OLE date number converted back to a date-time.
        box.setProperty("Value", fromOleDate(value.toDate()));
        return;
    }
    // A numeric box is given the value as a double.
    box.setProperty("Value", value.toDouble());
}

// --- Private: references and helpers ----------------------------------------------------

ObjectEdit::Private::Private(ObjectEdit* owner)
    : q(owner)
{}

// Names an error source: routine "prv_BuildForm" with class "Client" gives
// "ObjectEdit::prv_BuildForm::Client".
QString ObjectEdit::Private::source_(const QString& routine) const
{
    return QStringLiteral("ObjectEdit::") + routine + QStringLiteral("::") + className;
}

IDataObject& ObjectEdit::Private::data()
{
    // Throws when there is no data object or when it is not an IDataObject, so every use of data()
    // either reaches a real data object or raises.
    auto* object = dynamic_cast<IDataObject*>(dataObject.get());
    if (!object)
        throw Error(ErrorNumber::SystemError, Common::SystemString(QStringLiteral(
                                                  "ErrorMessageRequiredSystemObjectNotFound")) +
                                                  QStringLiteral("DataObject"));
    return *object;
}

const IDataObject& ObjectEdit::Private::data() const
{
    return const_cast<Private*>(this)->data();
}

DataCache& ObjectEdit::Private::masterCache()
{
    // The master cache is created on first use and then kept for the panel's life.
    if (!cache)
        cache = std::make_unique<DataCache>();
    return *cache;
}

void ObjectEdit::Private::takeReferences()
{
    // The data service is taken, the metadata store's presence is checked, and then a data object
    // is made if there is none. Any of these steps may throw.
    dataService = Common::SystemReference(QStringLiteral("DataService"));
    metaData();
    ensureDataObject();
}

void ObjectEdit::Private::ensureDataObject()
{
    // An existing data object, for instance one set by the host, is kept; the data() call after
    // this throws if the object is not an IDataObject.
    if (!dataObject)
        dataObject = Common::CreateObjectSmart(QStringLiteral("KV_DataObject.DataObject"));
    data();
}

void ObjectEdit::Private::takeBack(const std::shared_ptr<QObject>& returned)
{
    // A handler's replacement is taken only when it is non-null, different and an IDataObject.
    // Clearing the pointer or passing back another kind of object leaves the current data object
    // in place.
    if (returned && returned != dataObject && dynamic_cast<IDataObject*>(returned.get()))
        dataObject = returned;
}

TClassAttribute ObjectEdit::Private::attribute(const QString& name) const
{
    // Attribute properties are read from the data object by name on each call.
    return data().AttributeProperties(Variant(name));
}

ObjectEditControl* ObjectEdit::Private::find(const QString& attributeName)
{
    for (ObjectEditControl& control : controls) {
        // Names match without regard to case, and the first matching record wins.
        if (control.attribute.compare(attributeName, Qt::CaseInsensitive) == 0)
            return &control;
    }
    return nullptr;
}

const ObjectEditControl* ObjectEdit::Private::find(const QString& attributeName) const
{
    return const_cast<Private*>(this)->find(attributeName);
}

ObjectEditControl* ObjectEdit::Private::find(const QWidget* widget)
{
    for (ObjectEditControl& control : controls) {
        // A record matches its widget or any widget inside it, so a line edit inside a combo box
        // leads back to that combo's record.
        if (control.widget && (control.widget == widget || control.widget->isAncestorOf(widget)))
            return &control;
    }
    return nullptr;
}

void ObjectEdit::Private::handle(const QString& routine, const std::function<void()>& body)
{
    // Only Error is caught here, and it is shown to the user. entry below lets the same errors
    // reach the caller.
    try {
        trap(source_(routine), body);
    } catch (const Error& error) {
        Common::ShowError(error);
    }
}

void ObjectEdit::Private::entry(const QString& routine, const std::function<void()>& body)
{
    trap(source_(routine), body);
}

// --- Chrome -------------------------------------------------------------------------------

void ObjectEdit::Private::createChrome()
{
    q->setObjectName(QStringLiteral("ObjectEdit"));
    // The tab bar sits under the frame with its tabs facing down. It stays hidden until
    // layoutControl finds two or more groups.
    tabBar = new QTabBar(q);
    tabBar->setObjectName(QStringLiteral("Tabs"));
    tabBar->setShape(QTabBar::RoundedSouth);
    tabBar->setExpanding(false);
    tabBar->hide();
    // The frame holds the toolbar, the prepared-ID box and every generated caption and control, so
    // all of them move with it.
    frame = new QFrame(q);
    frame->setObjectName(QStringLiteral("Frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    toolbar = new QToolBar(frame);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Button keys with their icons. The keys double as object names, as indexes into buttons and
    // as the argument passed to toolbarClick.
    const struct
    {
        const char* key;
        QIcon icon;
    } buttonsMade[] = {
        {"Save", icon(QStringLiteral("document-save"), QStyle::SP_DialogSaveButton)},
        {"SaveAndClose", icon(QStringLiteral("dialog-ok-apply"), QStyle::SP_DialogApplyButton)},
        {"Print", QIcon::fromTheme(QStringLiteral("document-print"), drawnIcon(false))},
        {"Preview", QIcon::fromTheme(QStringLiteral("document-print-preview"), drawnIcon(true))},
        {"MainMenu", icon(QStringLiteral("go-home"), QStyle::SP_DirHomeIcon)},
    };
    for (const auto& made : buttonsMade) {
        const QString key = QString::fromLatin1(made.key);
        QAction* action = toolbar->addAction(made.icon, key);
        action->setObjectName(key);
        // Each button is stored by key, and its click passes that key to toolbarClick.
        buttons[key] = action;
        QObject::connect(action, &QAction::triggered, q, [this, key] { toolbarClick(key); });
    }
    // Nothing answers the main-menu button on this platform.
    buttons[QStringLiteral("MainMenu")]->setVisible(false);
    toolbar->adjustSize();
    // The toolbar's offset is given in twips, like every other position on the panel.
    toolbar->move(twipsToPixelsX(105), twipsToPixelsY(60));

    preparedIdLabel = new QLabel(QStringLiteral("ID"), frame);
    preparedIdLabel->setObjectName(QStringLiteral("lPreparedID"));
    preparedId = new QLineEdit(frame);
    preparedId->setObjectName(QStringLiteral("PreparedID"));
    // The box is 1.5 times 735 twips wide and keeps its size hint's height.
    preparedId->resize(twipsToPixelsX(735 * 1.5), preparedId->sizeHint().height());
    // The box starts at 1770 twips, or 40 pixels past the toolbar's right edge when the toolbar
    // reaches further.
    const int idLeft = std::max(twipsToPixelsX(1770), toolbar->x() + toolbar->width() + 40);
    preparedIdLabel->adjustSize();
    // The label is right-aligned 6 pixels left of the box and centred on the toolbar's height, as
    // the box is.
    preparedIdLabel->move(idLeft - preparedIdLabel->width() - 6,
                          toolbar->y() + (toolbar->height() - preparedIdLabel->height()) / 2);
    preparedId->move(idLeft, toolbar->y() + (toolbar->height() - preparedId->height()) / 2);
    // Both stay hidden until showPreparedId finds that the class generates custom IDs.
    preparedIdLabel->hide();
    preparedId->hide();
    // Edits of the prepared ID go to preparedIdChanged.
    QObject::connect(preparedId, &QLineEdit::textChanged, q, [this] { preparedIdChanged(); });
    preparedId->installEventFilter(q);
    // With mouse tracking on, the event filter also receives mouse moves over the panel, frame and
    // toolbar made while no button is pressed.
    for (QWidget* watched :
         {static_cast<QWidget*>(q), static_cast<QWidget*>(frame), static_cast<QWidget*>(toolbar)}) {
        watched->setMouseTracking(true);
        watched->installEventFilter(q);
    }
    // Switching tabs moves each control in or out of view through applyTab.
    QObject::connect(tabBar, &QTabBar::currentChanged, q, [this] { applyTab(); });
}

void ObjectEdit::Private::localizeToolbar()
{
    const std::pair<const char*, const char*> tips[] = {
        {"Save", "EditFormSaveActionMenuName"},
        {"SaveAndClose", "EditFormSaveAndCloseActionMenuName"},
        {"Print", "ReportEditFormPrintActionMenuName"},
        {"Preview", "ReportEditFormPrintAndPreviewActionMenuName"},
    };
    for (const auto& [key, stringKey] : tips) {
        const QString text = Common::SystemString(QString::fromLatin1(stringKey));
        // An empty localized string keeps the key as the button's text and leaves its tooltip as
        // it was.
        if (!text.isEmpty()) {
            buttons[QString::fromLatin1(key)]->setToolTip(text);
            buttons[QString::fromLatin1(key)]->setText(text);
        }
    }
    // This runs after the loop, so " (Ctrl+S)" is appended to the localized text, or to the key
    // "Save" when there is none.
    buttons[QStringLiteral("Save")]->setToolTip(buttons[QStringLiteral("Save")]->text() +
                                                QStringLiteral(" (Ctrl+S)"));
}

// --- Build sequence -----------------------------------------------------------------------

void ObjectEdit::Private::buildForm()
{
    trap(source_(QStringLiteral("prv_BuildForm")), [&] {
        IDataObject& object = data();
        // The data object is initialized with the source and class before anything below reads its
        // attributes, groups or values.
        object.Initialize(source, className);
        if (isNew) {
            // For a new object, an existing business object may prepare or replace the data object
            // before any control reads it.
            if (object.IsBusinessObjectExist()) {
                auto* business = dynamic_cast<IBusinessObject*>(object.BusinessObject().get());
                std::shared_ptr<QObject> passed = dataObject;
                std::shared_ptr<QObject> reserved;
                if (business)
                    business->BeforeAddObject(passed, dataService, reserved);
                // A data object replaced by the business object becomes the panel's own.
                takeBack(passed);
            }
        } else {
            data().setID(id);
            std::int32_t mode = source != 0 ? 0 : 1;
            // An existing object is loaded by its ID before its business object is consulted.
            data().Load(mode);
            if (data().IsBusinessObjectExist()) {
                auto* business = dynamic_cast<IBusinessObject*>(data().BusinessObject().get());
                std::shared_ptr<QObject> passed = dataObject;
                if (business)
                    business->BeforeEditObject(passed, dataService, readOnly);
                takeBack(passed);
            }
        }
        // Master lists are read for every attribute except filtered reference combos, which wait
        // until their list is wanted.
        masterCache().LoadMasterValues(className, withoutFilteredMasters(*data().Attributes()),
                                       dataObject.get());
        loadHeadReferenceLists();
        // captionWidth is reset so that loadCaption can grow it from the captions of this build.
        captionWidth = 0;
        if (!data().IsParameterObject())
            printForms = metaData()->GetClassPrintFormReferences(className);
        // Each group of the data object becomes a tab, in the order of the group keys.
        groups = data().Groups()->Keys();
        while (tabBar->count() > 0)
            tabBar->removeTab(0);
        for (const QString& group : groups) {
            tabBar->addTab(group);
            // try_emplace leaves an existing bottom as it is. A group still at 0 makes place put
            // its first control just under the toolbar.
            groupBottoms.try_emplace(group, 0.0);
        }
        // Captions are made in a first pass so that captionWidth is final before place computes
        // any control's left edge from it.
        const int count = data().AttributeCount();
        for (int i = 0; i < count; ++i) {
            // Attributes are numbered from 1 in the data object.
            const TClassAttribute attribute = data().AttributeProperties(Variant(i + 1));
            if (attribute.Visible)
                loadCaption(i, attribute);
        }
        for (int i = 0; i < count; ++i) {
            const TClassAttribute attribute = data().AttributeProperties(Variant(i + 1));
            if (attribute.Visible)
                loadControlByType(i, attribute, data().Value(attribute.Name), true);
        }
        // Filling the controls made no user change, so after valuesLoaded is set the changed flag
        // starts out false.
        valuesLoaded = true;
        showPreparedId();
        dataChanged = false;
        // The first tab is selected before layout, so applyTab shows the first group.
        if (tabBar->count() > 0)
            tabBar->setCurrentIndex(0);
        // Layout comes first because it decides whether tabs are used; applyTab then places the
        // controls and focusFirstInput picks the first one still visible.
        layoutControl();
        applyTab();
        focusFirstInput();
    });
}

void ObjectEdit::Private::loadHeadReferenceLists()
{
    // The cache leaves head references out, but a visible one still needs its list to
    // show which head the object belongs to.
    auto heads = std::make_shared<CollectionW>();
    // Only visible head references of type Reference or ReferenceSet are collected here.
    for (const Variant& item : *data().Attributes()) {
        TClassAttribute attribute = item.toRecord<TClassAttribute>();
        const bool reference = attribute.Type == TAttributeDataType::Reference ||
                               attribute.Type == TAttributeDataType::ReferenceSet;
        if (!attribute.IsHeadRef || !attribute.Visible || !reference)
            continue;
        // IsHeadRef is cleared on the copy so that the cache loads the list; the data object's own
        // attribute is not changed.
        attribute.IsHeadRef = false;
        const Variant key(attribute.Name);
        heads->Add(Variant::fromRecord(std::move(attribute)), key);
    }
    if (heads->Count() > 0)
        masterCache().LoadMasterValues(className, heads, dataObject.get());
}

void ObjectEdit::Private::loadCaption(int index, const TClassAttribute& attribute)
{
    trap(source_(QStringLiteral("prv_LoadCaption")), [&] {
        // The caption is a label in the frame. A mandatory attribute (not Nullable) gets " *"
        // after its caption.
        auto* label = new QLabel(frame);
        label->setText(attribute.FieldCaption +
                       (attribute.Nullable ? QString() : QStringLiteral(" *")));
        label->setProperty("Tag", attribute.Name);
        label->adjustSize();
        label->installEventFilter(q);
        label->show();
        ObjectEditControl control;
        control.attribute = attribute.Name;
        control.index = index;
        control.group = attribute.Group;
        control.caption = label;
        // The record made here is found again by name when loadControlByType adds its control.
        controls.push_back(control);
        // captionWidth becomes the widest label plus 200 twips, so a 1200-twip label makes it at
        // least 1400.
        captionWidth = std::max(captionWidth, 200 + pixelsToTwipsX(label->width()));
    });
}

QWidget* ObjectEdit::Private::createControl(ObjectEditKind kind, const TClassAttribute& attribute)
{
    switch (kind) {
    case ObjectEditKind::Text:
        // FieldHight of 2 or more gives a multi-line box in which Tab moves the focus on instead
        // of typing a tab.
        if (attribute.FieldHight >= 2) {
            auto* text = new QPlainTextEdit;
            text->setTabChangesFocus(true);
            return text;
        }
        return new QLineEdit;
    case ObjectEditKind::Numeric: {
        // These settings are defaults; loadControlByType sets the rounding and decimals again to
        // suit Long or Float.
        QWidget* box = createBox<NumericBox>(QString::fromLatin1(NumericBoxProgId), frame);
        box->setProperty("DecimalStr", QStringLiteral("."));
        box->setProperty("RoundPattern", 3);
        box->setProperty("Decimals", 10);
        return box;
    }
    case ObjectEditKind::EnumCombo:
    case ObjectEditKind::MasterCombo:
        // The combo is made without a parent here; loadControlByType parents it to the frame.
        return new ObjectEditComboBox;
    case ObjectEditKind::Date:
        return createBox<DateTimeBox>(DateTimeBoxProgId, frame);
    case ObjectEditKind::Time: {
        QWidget* box = createBox<DateTimeBox>(DateTimeBoxProgId, frame);
        // Mode 1 is set on boxes made for Time attributes.
        box->setProperty("Mode", 1);
        return box;
    }
    case ObjectEditKind::Check:
        return new QCheckBox;
    case ObjectEditKind::EnumSet:
    case ObjectEditKind::MasterSet:
        return new QListWidget;
    }
    // Reached only by a kind that none of the cases above lists.
    return nullptr;
}

void ObjectEdit::Private::loadControlByType(int index, const TClassAttribute& attribute,
                                            const Variant& value, bool create)
{
    trap(source_(QStringLiteral("prv_LoadControlByType")), [&] {
        // kindOf throws for File before any record or control is made.
        const ObjectEditKind kind = kindOf(attribute);
        ObjectEditControl* control = find(attribute.Name);
        // On creation the caption's record is reused; an attribute without a caption gets a new
        // record.
        if (create) {
            if (!control) {
                ObjectEditControl made;
                made.attribute = attribute.Name;
                made.index = index;
                made.group = attribute.Group;
                controls.push_back(made);
                control = &controls.back();
            }
            control->kind = kind;
            QWidget* widget = createControl(kind, attribute);
            widget->setParent(frame);
            widget->setProperty("Tag", attribute.Name);
            control->widget = widget;
        }
        // When reloading, an attribute without a control, such as an invisible one, is passed
        // over.
        if (!control || !control->widget)
            return;
        // valuesLoaded is false while the control is filled and restored afterwards, so handlers
        // that read it can tell this fill from user input.
        const bool wasLoaded = valuesLoaded;
        valuesLoaded = false;
        QWidget* widget = control->widget;
        switch (kind) {
        case ObjectEditKind::Text: {
            QString text;
            // Text for a one-line box is flattened; multi-line text is kept as it is.
            if (!value.isNull())
                text = attribute.FieldHight < 2 ? ObjectEditFixTextValue(value.toString())
                                                : value.toString();
            // No length limit on the box: it would cut a paste short, even inside a
            // surrogate pair; the change handler refuses over-long text with a message.
            if (auto* line = qobject_cast<QLineEdit*>(widget)) {
                line->setText(text);
                // The cursor goes back to 0 so the start of a long text stays in view.
                line->setCursorPosition(0);
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
                plain->setPlainText(text);
            }
            widget->setToolTip(plainToolTip(text));
            break;
        }
        case ObjectEditKind::Numeric: {
            const bool isFloat = attribute.Type == TAttributeDataType::Float;
            // Float uses round pattern 3 with 10 decimals; Long uses pattern 1 with none.
            widget->setProperty("RoundPattern", isFloat ? 3 : 1);
            widget->setProperty("Decimals", isFloat ? 10 : 0);
            if (!value.isNull() &&
                Variant(1.1).toString().contains(u',') /* the user's decimal comma */)
                widget->setProperty("DecimalStr", QStringLiteral(","));
            ObjectEditSetBoxValue(*widget, value, false);
            const QString shown = value.isNull() ? QString() : value.toString();
            widget->setProperty("ToolTipText", shown);
            widget->setToolTip(plainToolTip(shown));
            break;
        }
        case ObjectEditKind::EnumCombo: {
            // Enum values are checked as Long or Integer after asLong has converted other numbers.
            const Variant id = asLong(value);
            checkValueDataType(attribute, id, {QStringLiteral("Long"), QStringLiteral("Integer")});
            auto& combo = static_cast<QComboBox&>(*widget);
            if (create) {
                // suppressChange is set while the edit text is cleared, so the change this makes
                // is not taken for a user edit.
                suppressChange = true;
                combo.setEditText(QString());
                suppressChange = false;
                loadComboValues(combo, attribute);
            }
            setEnumSelection(combo, attribute, id);
            break;
        }
        case ObjectEditKind::MasterCombo: {
            const Variant id = asLong(value);
            checkValueDataType(attribute, id, {QStringLiteral("Long")});
            auto& combo = static_cast<QComboBox&>(*widget);
            // A filtered combo starts empty and marked pending; setMasterValue below then adds
            // only the stored master.
            if (create && isFilteredMasterCombo(attribute)) {
                const QSignalBlocker blocker(combo);
                combo.clear();
                combo.setProperty(MasterListPending, true);
            } else if (create) {
                loadMasterValues(combo, attribute);
            }
            setMasterValue(combo, attribute, id);
            // An empty filtered combo shows the help text in its edit field.
            if (attribute.MasterViewType == TMasterViewType::WithFilter &&
                combo.currentText().isEmpty())
                combo.setEditText(masterHelpText);
            break;
        }
        case ObjectEditKind::Date: {
            checkValueDataType(attribute, value, {QStringLiteral("Date")});
            if (!value.isNull()) {
                const QString text = value.toString();
                // The date delimiter follows the value's text form, and a backslash wins over a
                // slash when both appear.
                if (text.contains(u'/'))
                    widget->setProperty("DateDelimiter", QStringLiteral("/"));
                if (text.contains(u'\\'))
                    widget->setProperty("DateDelimiter", QStringLiteral("\\"));
            }
            ObjectEditSetBoxValue(
                *widget, value.isNull() ? value : Variant::fromDate(std::floor(value.toDate())),
                true);
            break;
        }
        case ObjectEditKind::Time:
            checkValueDataType(attribute, value, {QStringLiteral("Date")});
            // Time keeps the full value, fraction of the day included.
            ObjectEditSetBoxValue(*widget, value, true);
            break;
        case ObjectEditKind::EnumSet:
            checkValueDataType(attribute, value, {QStringLiteral("String")});
            loadEnumSetValues(static_cast<QListWidget&>(*widget), attribute, value);
            break;
        case ObjectEditKind::MasterSet:
            checkValueDataType(attribute, value, {QStringLiteral("String")});
            loadMasterSetValues(static_cast<QListWidget&>(*widget), attribute, value);
            break;
        case ObjectEditKind::Check: {
            checkValueDataType(attribute, value,
                               {QStringLiteral("Boolean"), QStringLiteral("Integer")});
            auto& check = static_cast<QCheckBox&>(*widget);
            // A stored state is 0, 1 or 2; a Boolean true counts as 1.
            int state = 0;
            if (value.typeName() == QLatin1String("Boolean"))
                state = value.toBool() ? 1 : 0;
            else if (!value.isNull())
                state = value.toInteger();
            check.setTristate(state == 2);
            // A stored 1 becomes Qt::Checked and a stored 2 becomes partially checked, which needs
            // tristate; 0 and any other value give unchecked.
            check.setCheckState(Qt::CheckState(state == 2 ? 1 : state == 1 ? 2 : 0));
            break;
        }
        }
        valuesLoaded = wasLoaded;
        // Placing and connecting happen only on creation, so reloading a value neither moves a
        // control nor connects it twice.
        if (create) {
            place(*control, attribute);
            connectControl(*control);
        }
    });
}

// --- Lists ----------------------------------------------------------------------------------

void ObjectEdit::Private::loadComboValues(QComboBox& combo, const TClassAttribute& attribute)
{
    trap(source_(QStringLiteral("prv_LoadComboValues")), [&] {
        // An enum without a name cannot list values, so the attribute's name is reported in the
        // error.
        if (attribute.EnumName.trimmed().isEmpty())
            throw Error(ErrorNumber::SystemError,
                        Common::SystemString(QStringLiteral("ErrorMessageEnumNameIsEmpty")) +
                            attribute.Name);
        const QSignalBlocker blocker(combo);
        combo.clear();
        // A Nullable enum gets a blank first item, which moves every value down by one;
        // setEnumSelection allows for it.
        if (attribute.Nullable)
            combo.addItem(QString());
        combo.addItems(metaData()->GetEnumValues(attribute.EnumName));
    });
}

void ObjectEdit::Private::setEnumSelection(QComboBox& combo, const TClassAttribute& attribute,
                                           const Variant& value)
{
    // The enum index is 1-based. Index 3 selects item 3 when a blank item leads the list, and item
    // 2 when none does.
    const Variant idx = metaData()->GetEnumIDIndex(attribute.EnumName, value);
    int listIndex = 0;
    // Null selects the blank item, or no item with an empty edit text when the attribute is
    // mandatory.
    if (idx.isNull())
        listIndex = attribute.Nullable ? 0 : -1;
    else
        listIndex = idx.toLong() - 1 + (attribute.Nullable ? 1 : 0);
    const QSignalBlocker blocker(combo);
    combo.setCurrentIndex(listIndex);
    if (listIndex < 0)
        combo.setEditText(QString());
}

void ObjectEdit::Private::loadEnumSetValues(QListWidget& list, const TClassAttribute& attribute,
                                            const Variant& value)
{
    trap(source_(QStringLiteral("prv_LoadEnumSetValues")), [&] {
        // Captions and IDs are parallel lists, matched by position.
        const QStringList captions = metaData()->GetEnumValues(attribute.EnumName);
        const QStringList ids = metaData()->GetEnumIDValues(attribute.EnumName);
        // The value is a comma-separated list of IDs, such as "2,5"; empty parts are skipped.
        const QStringList ticked =
            value.isNull() ? QStringList() : value.toString().split(u',', Qt::SkipEmptyParts);
        const QSignalBlocker blocker(list);
        // Values loaded again (a filter reopened, an object reloaded) tick the items in
        // place: the list may be the one whose click led here.
        const bool refill = list.count() != captions.size();
        if (refill)
            list.clear();
        for (int k = 0; k < captions.size(); ++k) {
            QListWidgetItem* item =
                refill ? new QListWidgetItem(captions.at(k), &list) : list.item(k);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Item k is ticked when the trimmed ID at position k is in the value; a caption
            // without an ID is never ticked.
            const bool on = k < ids.size() && ticked.contains(ids.at(k).trimmed());
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    });
}

void ObjectEdit::Private::loadMasterValues(QComboBox& combo, const TClassAttribute& attribute)
{
    trap(source_(QStringLiteral("prv_LoadMasterValues")), [&] {
        // The master list comes from the cache. setMasterValueToCombo counts positions in the same
        // list, so the two must keep the same order.
        const auto masters = masterCache().GetMasterValues(attribute, dataObject.get());
        const QSignalBlocker blocker(combo);
        combo.clear();
        // A Nullable reference gets a blank first item, which moves the masters down by one.
        if (attribute.Nullable)
            combo.addItem(QString());
        for (const Variant& item : *masters) {
            const auto& master = item.toRecord<TMasterValue>();
            // A master without a caption cannot be shown, so the whole load fails with the
            // attribute's name.
            if (master.Value.isNull())
                throw Error(ErrorNumber::SystemError, Common::SystemString(QStringLiteral(
                                                          "ErrorMessageMasterValueCantBeNull")) +
                                                          u'<' + attribute.Name + u'>');
            // Each item carries its master's identifier as data.
            combo.addItem(master.Value.toString(), master.ID);
        }
    });
}

bool ObjectEdit::Private::masterListPending(const QComboBox& combo)
{
    return combo.property(MasterListPending).toBool();
}

void ObjectEdit::Private::loadPendingMasters(QComboBox& combo, const TClassAttribute& attribute,
                                             const QString& filter)
{
    // An empty filter is passed as a Long -1; any other filter is passed as text.
    masterCache().ReloadMasterWithFilter(className, attribute, dataObject.get(),
                                         filter.isEmpty() ? Variant(std::int32_t(-1))
                                                          : Variant(filter));
    // The flag is cleared before the list is read, so later value settings search the full list.
    combo.setProperty(MasterListPending, false);
    loadMasterValues(combo, attribute);
}

void ObjectEdit::Private::loadMasterSetValues(QListWidget& list, const TClassAttribute& attribute,
                                              const Variant& value)
{
    trap(source_(QStringLiteral("prv_LoadMasterSetValues")), [&] {
        // This list is asked for without the data object, unlike the combo lists.
        const auto masters = masterCache().GetMasterValues(attribute, nullptr);
        const QStringList ticked =
            value.isNull() ? QStringList() : value.toString().split(u',', Qt::SkipEmptyParts);
        const QSignalBlocker blocker(list);
        // As with enum sets, the items are rebuilt only when their count differs from the master
        // list's.
        const bool refill = list.count() != masters->Count();
        if (refill)
            list.clear();
        int k = 0;
        for (const Variant& entry : *masters) {
            const auto& master = entry.toRecord<TMasterValue>();
            if (master.Value.isNull())
                throw Error(ErrorNumber::SystemError, Common::SystemString(QStringLiteral(
                                                          "ErrorMessageMasterValueCantBeNull")) +
                                                          u'<' + attribute.Name + u'>');
            QListWidgetItem* item =
                refill ? new QListWidgetItem(master.Value.toString(), &list) : list.item(k);
            ++k;
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // An item is ticked when its master's identifier, as text such as "7", is in the
            // value.
            const bool on = ticked.contains(QString::number(master.ID));
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    });
}

void ObjectEdit::Private::setMasterValue(QComboBox& combo, const TClassAttribute& attribute,
                                         const Variant& value)
{
    trap(source_(QStringLiteral("prv_SetMasterValue")), [&] {
        // A Dynamic master list is read again each time a value is set.
        if (attribute.MasterViewType == TMasterViewType::Dynamic)
            loadMasterValues(combo, attribute);
        setMasterValueToCombo(combo, attribute, value);
    });
}

void ObjectEdit::Private::setMasterValueToCombo(QComboBox& combo, const TClassAttribute& attribute,
                                                const Variant& value)
{
    try {
        const QSignalBlocker blocker(combo);
        if (value.isNull()) {
            // The index is cleared only when the combo has items.
            if (combo.count() > 0)
                combo.setCurrentIndex(-1);
            combo.setEditText(QString());
            return;
        }
        // The stored master alone, read by its identifier, until the list is wanted.
        if (masterListPending(combo)) {
            combo.setCurrentIndex(storedMasterItem(combo, attribute, value));
            return;
        }
        const auto masters = masterCache().GetMasterValues(attribute, dataObject.get());
        const QString wanted = value.toString();
        int k = -1;
        int position = 0;
        for (const Variant& item : *masters) {
            // When an identifier is listed twice, the last match wins.
            if (QString::number(item.toRecord<TMasterValue>().ID) == wanted)
                k = position;
            ++position;
        }
        // Position 2 in a Nullable list selects index 3, one past the blank item. A master that is
        // not listed is appended and selected.
        combo.setCurrentIndex(k < 0 ? storedMasterItem(combo, attribute, value)
                                    : k + (attribute.Nullable ? 1 : 0));
    } catch (...) {
        // A list that cannot show the value shows none.
    }
}

// --- Placement ------------------------------------------------------------------------------

void ObjectEdit::Private::place(ObjectEditControl& control, const TClassAttribute& attribute)
{
    QWidget& widget = *control.widget;
    // Every control starts 100 twips right of the widest caption.
    control.left = captionWidth + 100;
    switch (control.kind) {
    case ObjectEditKind::Text:
    case ObjectEditKind::EnumSet:
    case ObjectEditKind::MasterSet:
        // Height is FieldHight lines at 1.3 times the line height, so 3 lines of 195 twips give
        // 760.5.
        control.height = attribute.FieldHight * textHeightA(widget) * 1.3;
        if (control.kind == ObjectEditKind::Text && attribute.FieldHight < 2)
            control.height = std::max(TextHeight, pixelsToTwipsY(widget.sizeHint().height()));
        break;
    case ObjectEditKind::Check:
        control.height = std::max(CheckHeight, pixelsToTwipsY(widget.sizeHint().height()));
        break;
    default:
        control.height = std::max(BoxHeight, pixelsToTwipsY(widget.sizeHint().height()));
        break;
    }
    const double bottom = groupBottoms[attribute.Group];
    const double toolbarHeight = pixelsToTwipsY(toolbar->height());
    // A group's first control goes 50 twips under the toolbar, at 640 for a 390-twip toolbar; each
    // later one goes 20 twips below the previous bottom.
    control.top = bottom == 0 ? 200 + toolbarHeight + 50 : bottom + 20;
    // Width is FieldWight + 1 letter widths, so 10 characters at 120 twips give 1320.
    control.width = (attribute.FieldWight + 1) * textWidthA(widget);
    if (control.kind == ObjectEditKind::Check)
        control.width = std::max(645.0, pixelsToTwipsX(widget.sizeHint().width()));
    control.width = ControlWidthLimit::cap(widget, control.left, control.width);
    double reached = control.top + control.height;
    if (control.caption) {
        // A list or a text of several lines is usually shorter than its size hint: its
        // caption goes beside its first line, not halfway down the hint, where it would
        // stand beside the next field. A one-line box has its caption centred on it.
        const bool severalLines =
            control.kind == ObjectEditKind::EnumSet || control.kind == ObjectEditKind::MasterSet ||
            (control.kind == ObjectEditKind::Text && attribute.FieldHight >= 2);
        const double captionHeight = pixelsToTwipsY(control.caption->height());
        // A one-line caption is centred: a 225-twip caption beside a 315-twip box starts 45 twips
        // down. A several-line control's caption starts 40 twips down.
        control.captionTop =
            control.top + (severalLines ? 40 : std::max(0.0, (control.height - captionHeight) / 2));
        // A caption of several lines keeps the next field below it.
        reached = std::max(reached, control.captionTop + captionHeight);
    }
    // The lower of the control's bottom and its caption's bottom is where the group's next control
    // starts.
    groupBottoms[attribute.Group] = reached;
    widget.setGeometry(twipsToPixelsX(control.left), twipsToPixelsY(control.top),
                       twipsToPixelsX(control.width), twipsToPixelsY(control.height));
    // A control is locked when its attribute is disabled or the whole panel is read-only.
    const bool locked = !attribute.Enabled || readOnly;
    switch (control.kind) {
    case ObjectEditKind::Check:
    case ObjectEditKind::EnumSet:
    case ObjectEditKind::MasterSet:
        widget.setEnabled(!locked);
        break;
    case ObjectEditKind::EnumCombo:
    case ObjectEditKind::MasterCombo:
        widget.setEnabled(!locked);
        break;
    case ObjectEditKind::Text:
        if (auto* line = qobject_cast<QLineEdit*>(&widget))
            line->setReadOnly(locked);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(&widget))
            plain->setReadOnly(locked);
        break;
    default:
        // Numeric and date/time boxes are locked through their Locked property instead of being
        // disabled.
        widget.setProperty("Locked", locked);
        break;
    }
    widget.show();
}

void ObjectEdit::Private::showPreparedId()
{
    // The prepared-ID box shows only for objects (source 0) whose class generates custom IDs.
    const bool custom = source == 0 && data().ClassProperties().CustomIDGenerate;
    preparedIdLabel->setVisible(custom);
    preparedId->setVisible(custom);
    if (!custom)
        return;
    // A new object's box stays editable and empty. An existing one shows its ID, disabled, with
    // signals blocked so preparedIdChanged is not called.
    if (!isNew) {
        preparedId->setEnabled(false);
        const QSignalBlocker blocker(preparedId);
        preparedId->setText(data().ID().isNull() ? QString() : data().ID().toString());
    }
}

void ObjectEdit::Private::applyTab()
{
    // Groups are matched by the text of the current tab.
    const QString current =
        tabBar->count() > 0 ? tabBar->tabText(tabBar->currentIndex()) : QString();
    QWidget* previous = nullptr;
    for (ObjectEditControl& control : controls) {
        // With fewer than two groups every control is shown.
        const bool shown = groups.size() < 2 || control.group == current;
        if (control.caption) {
            // A hidden caption moves to Away at its control's top; a shown one sits 200 twips from
            // the left at its own top.
            control.caption->move(twipsToPixelsX(shown ? 200 : Away),
                                  twipsToPixelsY(shown ? control.captionTop : control.top));
            control.caption->setVisible(shown);
        }
        if (!control.widget)
            continue;
        control.widget->move(twipsToPixelsX(shown ? control.left : Away),
                             twipsToPixelsY(control.top));
        // Controls far off to the left must not take the focus either.
        control.widget->setVisible(shown);
        // The tab order follows the record order over the shown controls only.
        if (shown) {
            if (previous)
                QWidget::setTabOrder(previous, control.widget);
            previous = control.widget;
        }
    }
}

void ObjectEdit::Private::layoutControl()
{
    try {
        const QRect all = q->rect();
        // A single group needs no tabs, so the frame fills the whole panel.
        if (groups.size() < 2) {
            tabBar->hide();
            frame->setGeometry(all);
            return;
        }
        tabBar->show();
        tabBar->adjustSize();
        const int tabHeight = tabBar->sizeHint().height();
        // The frame is inset and leaves the tab bar's height free at the bottom.
        frame->setGeometry(twipsToPixelsX(60), twipsToPixelsY(20),
                           all.width() - twipsToPixelsX(100),
                           all.height() - twipsToPixelsY(20) - tabHeight);
        // The tab bar starts one pixel above the frame's bottom edge, so the two meet without a
        // gap.
        tabBar->setGeometry(twipsToPixelsX(60), frame->geometry().bottom() - 1,
                            all.width() - twipsToPixelsX(100), tabHeight);
    } catch (...) {
    }
}

void ObjectEdit::Private::toolbarState()
{
    buttons[QStringLiteral("Save")]->setEnabled(!readOnly);
    buttons[QStringLiteral("SaveAndClose")]->setEnabled(!readOnly);
    // Printing and previewing need at least one print form; parameter objects never load any.
    const bool printable = printForms && printForms->Count() > 0;
    buttons[QStringLiteral("Print")]->setEnabled(printable);
    // Previewing needs a print form just as printing does.
    buttons[QStringLiteral("Preview")]->setEnabled(printable);
}

void ObjectEdit::Private::focusFirstInput()
{
    for (const ObjectEditControl& control : controls) {
        // The first visible, enabled control in record order becomes the panel's focus proxy and
        // takes the focus. Controls hidden by applyTab are passed over.
        if (control.widget && control.widget->isVisibleTo(q) && control.widget->isEnabled()) {
            q->setFocusProxy(control.widget);
            control.widget->setFocus();
            return;
        }
    }
}

} // namespace kv
