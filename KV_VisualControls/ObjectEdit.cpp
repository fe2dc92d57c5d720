/*
 * Edits one data object through a panel of generated controls, one per visible attribute, with a
 * toolbar for saving, printing and closing. The Do* entry points set the mode in the private part
 * `d`, take references and build the form. `connectControl` routes each control's signals to
 * `Private` handlers. Each handler writes into the data object, reads the value back and reloads
 * the control when the stored value differs. `valuesLoaded` is cleared while the form writes into
 * its own controls, and the handlers ignore signals while it is off. Saving first turns typed
 * combo and box text into values, then checks required fields and saves. Guard flags stop re-entry
 * into saving, toolbar clicks, master clicks and date changes.
 */
#include "ObjectEdit.h"

#include "ObjectEditComboBox.h"
#include "ObjectEdit_p.h"

#include <CollectionW.h>
#include <Common.h>
#include <DataCache.h>
#include <Dialogs.h>
#include <ErrorTrap.h>
#include <IDataObject.h>
#include <MetaData.h>
#include <MousePointerHelper.h>
#include <PlainText.h>
#include <SystemEvents.h>
#include <Twips.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QToolBar>

namespace kv {

namespace {

// Looks up the system reference named "MetaData". If it is absent, throws a SystemError naming it,
// so callers never receive a null pointer.
std::shared_ptr<MetaData> metaDataReference()
{
    auto store = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
    if (!store)
        throw Error(ErrorNumber::SystemError, Common::SystemString(QStringLiteral(
                                                  "ErrorMessageRequiredSystemObjectNotFound")) +
                                                  QStringLiteral("MetaData"));
    return store;
}

/// Sets a flag for the lifetime of a scope.
class Guard
{
public:
    // Sets the flag on construction and clears it on destruction, also when an exception leaves
    // the scope. It always clears to false rather than to the earlier value, so each caller checks
    // the flag and returns before building a second guard on it.
    explicit Guard(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~Guard() { m_flag = false; }
    // Not copyable, so exactly one destructor clears the referenced flag.
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool& m_flag;
};

// Gives the text of a QLineEdit or QPlainTextEdit. Any other widget gives an empty string.
QString textOf(const QWidget& widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget))
        return line->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return plain->toPlainText();
    return {};
}

// The two edit types report their own read-only state. Any other widget is locked only when its
// dynamic "Locked" property is true; a missing property reads as false.
bool isLocked(const QWidget& widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget))
        return line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return plain->isReadOnly();
    return widget.property("Locked").toBool();
}

// Collects the texts of the checked items in list order; an empty list gives an empty result.
QStringList tickedTexts(const QListWidget& list)
{
    QStringList texts;
    for (int k = 0; k < list.count(); ++k) {
        if (list.item(k)->checkState() == Qt::Checked)
            texts << list.item(k)->text();
    }
    return texts;
}

/// Typed text no longer names the chosen item: the combo keeps the text, without a choice.
void keepTypedTextOnly(QComboBox& combo)
{
    // With no chosen item there is nothing to drop.
    if (combo.currentIndex() < 0)
        return;
    const QString typed = combo.currentText();
    // Signals are blocked so that clearing the index does not reach the combo handlers. The typed
    // text is then put back, because clearing the index also empties the edit text.
    const QSignalBlocker blocker(combo);
    combo.setCurrentIndex(-1);
    combo.setEditText(typed);
}

// True for the three kinds whose value is read with ObjectEditBoxValue and that fire the
// meta-object "Change()" signal.
bool isBox(ObjectEditKind kind)
{
    return kind == ObjectEditKind::Numeric || kind == ObjectEditKind::Date ||
           kind == ObjectEditKind::Time;
}

/// Text standing in a box that the box cannot read as a value ("-" alone in a numeric box).
bool hasUnreadableText(const QWidget& box)
{
    // A widget without a "Text" property gives an invalid QVariant and so counts as readable.
    // Blank text also counts as readable; only non-blank text that yields a null value is
    // unreadable.
    const QVariant text = box.property("Text");
    return text.isValid() && !text.toString().trimmed().isEmpty() &&
           ObjectEditBoxValue(box).isNull();
}

/// A message for the user about one field, raised as a refusal.
[[noreturn]] void refuse(const char* key, const QString& fieldCaption, const QString& detail = {})
{
    // The key is looked up as a system string. A non-empty detail fills its first placeholder, as
    // the maximum length does for "ErrorMessageTextTooLong".
    QString text = Common::SystemString(QString::fromLatin1(key));
    if (!detail.isEmpty())
        text = text.arg(detail);
    // The field caption is appended in angle brackets, and the error carries UserCritical
    // severity.
    throw Error(ErrorNumber::SystemError, text + QStringLiteral(" <") + fieldCaption + u'>',
                QString(), UserCritical);
}

bool holdsTabOrLineBreak(const QString& text)
{
    return text.contains(u'\t') || text.contains(u'\r') || text.contains(u'\n');
}

/// The values of the attributes that have a box, by name.
std::vector<std::pair<QString, Variant>> visibleValues(IDataObject& object)
{
    // Attributes are numbered from 1 to AttributeCount, and the pairs keep that order. These
    // values are the snapshot that doSaveObject compares with after saving.
    std::vector<std::pair<QString, Variant>> values;
    const int count = object.AttributeCount();
    for (int i = 1; i <= count; ++i) {
        const TClassAttribute attribute = object.AttributeProperties(Variant(i));
        if (attribute.Visible)
            values.emplace_back(attribute.Name, object.Value(attribute.Name));
    }
    return values;
}

} // namespace

// Two nulls are equal, and a null never equals a value. For example, null against 0 gives false,
// so clearing a box that held 0 counts as a change.
bool ObjectEditNullCompare(const Variant& a, const Variant& b)
{
    if (a.isNull() && b.isNull())
        return true;
    if (a.isNull() || b.isNull())
        return false;
    return a.equals(b);
}

// --- Construction -------------------------------------------------------------------------

ObjectEdit::ObjectEdit(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    // The frame and toolbar are created first; the help text and toolbar captions are set on them
    // afterwards.
    d->createChrome();
    d->masterHelpText = Common::SystemString(QStringLiteral("HelpMessageForMasterWithFilter"));
    d->localizeToolbar();
    // The default size is given in twips and converted per axis.
    resize(twipsToPixelsX(4920), twipsToPixelsY(3615));
}

// Generated controls go before the frame that holds them.
ObjectEdit::~ObjectEdit() = default;

QString ObjectEdit::ClassName() const
{
    return d->className;
}

void ObjectEdit::setClassName(const QString& name)
{
    d->className = name;
}

bool ObjectEdit::IsReadOnly() const
{
    return d->readOnly;
}

bool ObjectEdit::DataIsChanged() const
{
    return d->dataChanged;
}

void ObjectEdit::setDataIsChanged(bool changed)
{
    d->dataChanged = changed;
}

// --- Entry points -------------------------------------------------------------------------

void ObjectEdit::DoCreateObject(const Variant& lHeadID)
{
    // Every entry point runs its body through `d->entry`, under the routine name given.
    d->entry(QStringLiteral("DoCreateObject"), [&] {
        d->source = ClassSource;
        d->takeReferences();
        d->isNew = true;
        d->id = Variant::null();
        // A head id that is missing or null leaves the head unset.
        const bool hasHead = !lHeadID.isMissing() && !lHeadID.isNull();
        if (hasHead)
            d->data().setHeadID(lHeadID.toLong());
        d->buildForm();
        // The head id is written again after buildForm, so the object holds it whatever building
        // wrote.
        if (hasHead)
            d->data().setHeadID(lHeadID.toLong());
        d->toolbarState();
    });
}

void ObjectEdit::DoEditObject(const Variant& ID)
{
    d->entry(QStringLiteral("DoEditObject"), [&] {
        // ClassSource makes doSaveObject save the object and raise AddObject or EditObject events.
        d->source = ClassSource;
        d->readOnly = false;
        d->takeReferences();
        d->id = ID;
        d->isNew = false;
        d->buildForm();
        d->toolbarState();
    });
}

void ObjectEdit::DoViewObject(const Variant& ID)
{
    d->entry(QStringLiteral("DoViewObject"), [&] {
        // With readOnly set, doSaveObject returns before saving a ClassSource object, and
        // DoCheckSaveObject never asks.
        d->readOnly = true;
        d->takeReferences();
        d->id = ID;
        d->isNew = false;
        d->buildForm();
        d->toolbarState();
    });
}

void ObjectEdit::DoEditQueryParameters(int ClassPropertiesSource, const Variant& ID)
{
    d->entry(QStringLiteral("DoEditQueryParameters"), [&] {
        MousePointerHelper::SetDefault();
        d->id = ID;
        d->source = ClassPropertiesSource;
        auto& buttons = d->buttons;
        // Report parameters cannot be saved, only printed or previewed. A view filter is applied
        // through SaveAndClose alone, and its tooltip is replaced with the filter caption.
        if (ClassPropertiesSource == ReportParametersSource) {
            buttons[QStringLiteral("Save")]->setVisible(false);
            buttons[QStringLiteral("SaveAndClose")]->setVisible(false);
            buttons[QStringLiteral("Print")]->setVisible(true);
            buttons[QStringLiteral("Preview")]->setVisible(true);
        } else if (ClassPropertiesSource == ClassViewFilterSource) {
            buttons[QStringLiteral("Save")]->setVisible(false);
            buttons[QStringLiteral("SaveAndClose")]->setToolTip(
                Common::SystemString(QStringLiteral("FilterEditFormSaveActionMenuName")));
            buttons[QStringLiteral("Print")]->setVisible(false);
            buttons[QStringLiteral("Preview")]->setVisible(false);
        }
        // The main-menu button is hidden for every query source, and toolbarState is not run on
        // this path.
        buttons[QStringLiteral("MainMenu")]->setVisible(false);
        d->takeReferences();
        d->isNew = false;
        d->buildForm();
    });
}

// --- Saving -------------------------------------------------------------------------------

void ObjectEdit::DoSaveObject()
{
    // A save already running makes this call a no-op. This covers Ctrl+S or a toolbar click raised
    // from inside a save hook.
    if (d->saving)
        return;
    d->entry(QStringLiteral("DoSaveObject"), [&] { d->doSaveObject(); });
}

void ObjectEdit::Private::checkNullable()
{
    // An empty result means every required attribute is set; otherwise the returned text is raised
    // as a user error.
    const QString missing = data().CheckNullable();
    if (!missing.isEmpty())
        Common::RaiseError(Variant(missing),
                           Variant(QStringLiteral("ObjectEdit::prv_CheckNullable")), true,
                           UserCritical);
}

void ObjectEdit::Private::doSaveObject()
{
    // The flag stays set for the whole save, including hooks and errors, and DoSaveObject checks
    // it.
    const Guard guard(saving);
    // Enter or Ctrl+S in a list box saves without leaving it: its typed text counts too.
    putTypedTexts();
    // Required values are checked before the source is tested, so filters and report parameters
    // are checked as well.
    checkNullable();
    if (source == ClassSource) {
        // Read-only objects pass the typed-text and required checks but are never saved.
        if (readOnly)
            return;
        // When the class generates custom IDs, saving needs a non-blank prepared ID.
        if (data().ClassProperties().CustomIDGenerate && preparedId->text().trimmed().isEmpty())
            Common::RaiseError(
                Variant(Common::SystemString(QStringLiteral("MessageShouldBeSetIDValue"))),
                Variant(source_(QStringLiteral("DoSaveObject"))), true, UserCritical);
        // Values are taken before Save, so that afterwards only the boxes whose stored value moved
        // are reloaded.
        const auto shown = visibleValues(data());
        // Handlers get a copy of the shared pointer. takeBack is then given whatever a handler
        // left in it.
        std::shared_ptr<QObject> passed = dataObject;
        Q_EMIT q->BeforeSaveObject(passed);
        takeBack(passed);
        std::int32_t mode = 1;
        data().Save(mode);
        passed = dataObject;
        Q_EMIT q->ObjectSaved(passed);
        takeBack(passed);
        dataChanged = false;
        // `added` is read before isNew is cleared, so the event is AddObject only for the save
        // that created the object.
        const bool added = isNew;
        // From now on the object exists: a later save edits it.
        isNew = false;
        SystemEvents::RegisterSystemEventInternal(added ? QStringLiteral("AddObject")
                                                        : QStringLiteral("EditObject"),
                                                  className, data().ID());
        // The save and its hooks may change values (a number taken inside the
        // transaction): the boxes show what was stored. Only changed boxes load again, so
        // the others keep their lists, the focus and the caret.
        for (const auto& [name, value] : shown) {
            if (!ObjectEditNullCompare(data().Value(name), value))
                q->UploadObjectValuesToForm(name);
        }
        return;
    }
    // For any other source, ReportParametersSource included, the save only commits typed text and
    // checks required values.
    if (source == ClassViewFilterSource) {
        std::int32_t mode = 0;
        data().Save(mode);
        std::shared_ptr<QObject> passed = dataObject;
        Q_EMIT q->WantSaveFilter(passed);
        takeBack(passed);
    }
}

bool ObjectEdit::DoCheckSaveObject()
{
    // Gives true only when the user answers Cancel. Nothing changed, read-only, Yes after saving,
    // and No all give false.
    bool cancel = false;
    d->entry(QStringLiteral("DoCheckSaveObject"), [&] {
        if (!d->dataChanged || d->readOnly)
            return;
        const MsgBoxResult answer = Dialogs::instance().messageBox(
            Common::SystemString(QStringLiteral("MessageDoYouWantToSaveNotSavedValues")),
            Common::SystemString(QStringLiteral("ApplicationCaption")), vbYesNoCancel | vbQuestion);
        if (answer == vbYes) {
            DoSaveObject();
            // The flag is cleared after the save so that the close that follows asks nothing.
            d->dataChanged = false;
            return;
        }
        cancel = answer == vbCancel;
    });
    return cancel;
}

void ObjectEdit::Private::toolbarClick(const QString& key)
{
    // A second click while one is being handled is dropped.
    if (toolbarClicking)
        return;
    const Guard guard(toolbarClicking);
    // The hourglass pointer lasts for the whole click.
    const MousePointerHelper::Scope hourglass;
    handle(QStringLiteral("Toolbar_ButtonClick"), [&] {
        if (key == QLatin1String("Save")) {
            q->DoSaveObject();
        } else if (key == QLatin1String("SaveAndClose")) {
            // Typed texts are committed and master combos matched before saving. Afterwards
            // valuesLoaded is cleared, so signals raised while the form closes write nothing.
            putTypedTexts();
            callLostFocusForMasters();
            q->DoSaveObject();
            valuesLoaded = false;
            Q_EMIT q->WantCloseForm();
        } else if (key == QLatin1String("Print") || key == QLatin1String("Preview")) {
            // Printing checks required values but does not save; the data object is handed over as
            // it stands.
            putTypedTexts();
            checkNullable();
            bool preview = key == QLatin1String("Preview");
            std::shared_ptr<QObject> passed = dataObject;
            Q_EMIT q->WantPrintObject(passed, preview);
            takeBack(passed);
        } else if (key == QLatin1String("MainMenu")) {
            Common::ShowMainForm();
        }
    });
}

// --- Values -------------------------------------------------------------------------------

void ObjectEdit::UploadObjectValuesToForm(const QString& sAttributeName)
{
    d->entry(QStringLiteral("UploadObjectValuesToForm"), [&] {
        // Loading writes into the controls, and the cleared flag makes their handlers ignore that.
        // The catch below restores the flag when loading throws.
        d->valuesLoaded = false;
        try {
            const int count = d->data().AttributeCount();
            for (int i = 0; i < count; ++i) {
                const TClassAttribute attribute = d->data().AttributeProperties(Variant(i + 1));
                // An empty name loads every visible attribute. Otherwise only the attribute whose
                // name matches, ignoring case, is loaded.
                if (!sAttributeName.isEmpty() &&
                    attribute.Name.compare(sAttributeName, Qt::CaseInsensitive) != 0)
                    continue;
                const Variant value = d->data().Value(attribute.Name);
                if (attribute.Visible)
                    d->loadControlByType(i, attribute, value, false);
            }
        } catch (...) {
            d->valuesLoaded = true;
            throw;
        }
        d->valuesLoaded = true;
    });
}

void ObjectEdit::Private::putAndReadBack(ObjectEditControl& control, const Variant& newValue)
{
    const Variant current = data().Value(control.attribute);
    // Storing a value equal to the current one changes nothing and leaves dataChanged as it is.
    if (ObjectEditNullCompare(current, newValue))
        return;
    data().setValue(control.attribute, newValue);
    const Variant readBack = data().Value(control.attribute);
    // A value the data object changed on the way in (7.6 kept as 8) is still a change.
    if (!ObjectEditNullCompare(readBack, current))
        dataChanged = true;
    // When the object kept the value as given, the control already shows it and needs no reload.
    if (ObjectEditNullCompare(readBack, newValue))
        return;
    const TClassAttribute record = attribute(control.attribute);
    // For example, current 5, typed 7.6, read back 8: dataChanged is set, and the control is
    // reloaded with 8. valuesLoaded is kept as it was across the reload.
    const bool wasLoaded = valuesLoaded;
    loadControlByType(control.index, record, readBack, false);
    valuesLoaded = wasLoaded;
}

void ObjectEdit::Private::textChanged(ObjectEditControl& control)
{
    // Signals raised while the form loads, or for a control that is gone, are ignored.
    if (!valuesLoaded || !control.widget)
        return;
    handle(QStringLiteral("txtValue_Change"), [&] {
        QWidget& widget = *control.widget;
        const TClassAttribute record = attribute(control.attribute);
        // Typing into a locked field is undone by loading the stored value again.
        if (isLocked(widget)) {
            loadControlByType(control.index, record, data().Value(control.attribute), false);
            return;
        }
        QString text = textOf(widget);
        // Breaks around a pasted line (a copied cell ends in one) go with the blanks; one
        // inside would join or split words unseen, so such a text is not taken.
        if (record.FieldHight < 2 && holdsTabOrLineBreak(text.trimmed())) {
            // For example, "a\tb" is refused, while "ab\n" trims to "ab" and is taken. The stored
            // value is shown again before the refusal is thrown.
            loadControlByType(control.index, record, data().Value(control.attribute), false);
            refuse("ErrorMessageTextHoldsLineBreak", record.FieldCaption);
        }
        if (record.FieldHight < 2) {
            // When the fixed text differs, only a QLineEdit shows it. valuesLoaded is off while it
            // does, so its textChanged is ignored. The caret is clamped to the new length: caret
            // 10 in an 8-character result goes to 8.
            const QString fixed = ObjectEditFixTextValue(text);
            if (fixed != text) {
                valuesLoaded = false;
                auto* line = qobject_cast<QLineEdit*>(&widget);
                if (line) {
                    const int cursor = line->cursorPosition();
                    line->setText(fixed);
                    line->setCursorPosition(std::min<int>(cursor, fixed.size()));
                }
                valuesLoaded = true;
                text = fixed;
            }
        }
        // A maximum of 0 or less means no limit. With a maximum of 5, "abcdef" (6) is undone and
        // refused.
        if (record.FieldLengthMax > 0 && text.size() > record.FieldLengthMax) {
            loadControlByType(control.index, record, data().Value(control.attribute), false);
            refuse("ErrorMessageTextTooLong", record.FieldCaption,
                   QString::number(record.FieldLengthMax));
        }
        const QString trimmed = text.trimmed();
        // Blank text is stored as null, and any other text without its outer blanks.
        putAndReadBack(control, trimmed.isEmpty() ? Variant::null() : Variant(trimmed));
        widget.setToolTip(plainToolTip(textOf(widget)));
    });
}

void ObjectEdit::Private::enumClicked(ObjectEditControl& control)
{
    if (!valuesLoaded || !control.widget)
        return;
    handle(QStringLiteral("enmValue_Click"), [&] {
        auto& combo = static_cast<QComboBox&>(*control.widget);
        const TClassAttribute record = attribute(control.attribute);
        const QStringList ids = metaDataReference()->GetEnumIDValues(record.EnumName);
        Variant newValue = Variant::null();
        if (!combo.currentText().isEmpty()) {
            // Nullable combos start with an empty item, so the index is shifted by one. Nullable
            // index 2 gives position 2, the second ID; non-nullable index 2 gives position 3.
            // Positions outside 1..ids.size() leave the value null.
            const int position = combo.currentIndex() + 1 - (record.Nullable ? 1 : 0);
            if (position >= 1 && position <= ids.size())
                newValue = Variant(ids.at(position - 1).toInt());
        }
        const Variant current = data().Value(control.attribute);
        if (ObjectEditNullCompare(current, newValue))
            return;
        data().setValue(control.attribute, newValue);
        const Variant readBack = data().Value(control.attribute);
        if (!ObjectEditNullCompare(readBack, current))
            dataChanged = true;
        // When the value was kept as given, every visible control is reloaded. Otherwise only this
        // combo is set to the stored value.
        if (ObjectEditNullCompare(readBack, newValue)) {
            q->UploadObjectValuesToForm(QString());
            return;
        }
        setEnumSelection(combo, record, readBack);
    });
}

void ObjectEdit::Private::enumTyped(ObjectEditControl& control)
{
    // Typing drops the choice and stores null; the typed text is matched when the combo loses
    // focus.
    if (suppressChange || !valuesLoaded || !control.widget)
        return;
    handle(QStringLiteral("enmValue_Change"), [&] {
        keepTypedTextOnly(static_cast<QComboBox&>(*control.widget));
        data().setValue(control.attribute, Variant::null());
    });
}

void ObjectEdit::Private::enumLeft(ObjectEditControl& control)
{
    // Unchosen text that equals an item, ignoring case, selects that item and stores it as if
    // clicked.
    auto& combo = static_cast<QComboBox&>(*control.widget);
    const QString typed = combo.currentText().trimmed();
    if (!typed.isEmpty() && combo.currentIndex() < 0) {
        const int k = combo.findText(typed, Qt::MatchFixedString);
        if (k >= 0) {
            combo.setCurrentIndex(k);
            enumClicked(control);
        }
    }
    // Text that still names nothing is cleared, except where a filter keeps it.
    if (combo.currentIndex() < 0 && !keepsUnmatchedText(combo)) {
        const QSignalBlocker blocker(combo);
        combo.setEditText(QString());
    }
}

void ObjectEdit::Private::masterClicked(ObjectEditControl& control)
{
    // The guard drops clicks that arrive while one is being handled.
    if (!valuesLoaded || !control.widget || masterClicking)
        return;
    const Guard guard(masterClicking);
    try {
        trap(source_(QStringLiteral("prv_enmMastersClick")), [&] {
            auto& combo = static_cast<QComboBox&>(*control.widget);
            const TClassAttribute record = attribute(control.attribute);
            Variant newValue = Variant::null();
            // While the master list is still pending, the chosen item's data holds its ID.
            if (!combo.currentText().isEmpty() && masterListPending(combo)) {
                if (const QVariant stored = combo.currentData(); stored.isValid())
                    newValue = Variant(stored.toInt());
            } else if (!combo.currentText().isEmpty()) {
                // The one-time master cache is switched on for this lookup. It is switched off at
                // the end of the body, or in the catch when an error skips that line.
                masterCache().setUseOneTimeMasterValueCache(true);
                const auto masters = masterCache().GetMasterValues(record, dataObject.get());
                // Items are numbered from 1. A nullable combo at index 3 gives position 2 and
                // reads Item(3); with no offset, index 3 would read Item(4).
                const int position = combo.currentIndex() - (record.Nullable ? 1 : 0);
                if (position >= 0 && position < masters->Count())
                    newValue =
                        Variant(masters->Item(Variant(position + 1)).toRecord<TMasterValue>().ID);
                // The stored master that the list lacks is an item of its own past the list.
                else if (const QVariant stored = combo.currentData(); stored.isValid())
                    newValue = Variant(stored.toInt());
            }
            const Variant current = data().Value(control.attribute);
            if (!ObjectEditNullCompare(current, newValue)) {
                data().setValue(control.attribute, newValue);
                const Variant readBack = data().Value(control.attribute);
                if (!ObjectEditNullCompare(readBack, current))
                    dataChanged = true;
                // A kept value reloads every visible control; an altered one only updates this
                // combo.
                if (ObjectEditNullCompare(readBack, newValue)) {
                    q->UploadObjectValuesToForm(QString());
                } else {
                    setMasterValue(combo, record, readBack);
                }
            }
            masterCache().setUseOneTimeMasterValueCache(false);
        });
    } catch (const Error& error) {
        // Resetting the cache must not hide the first error: a failure here is swallowed and the
        // original error is shown, not rethrown.
        try {
            masterCache().setUseOneTimeMasterValueCache(false);
        } catch (...) {
        }
        Common::ShowError(error);
    }
}

void ObjectEdit::Private::masterTyped(ObjectEditControl& control)
{
    if (!valuesLoaded || !control.widget)
        return;
    handle(QStringLiteral("enmMaster_Change"), [&] {
        auto& combo = static_cast<QComboBox&>(*control.widget);
        keepTypedTextOnly(combo);
        const QString typed = combo.currentText();
        if (masterListPending(combo) && !typed.trimmed().isEmpty()) {
            // The list is read for what is typed, so that leaving the box can match it.
            const int cursor = combo.lineEdit()->cursorPosition();
            loadPendingMasters(combo, attribute(control.attribute), typed.trimmed());
            const QSignalBlocker blocker(combo);
            combo.setCurrentIndex(-1);
            combo.setEditText(typed);
            combo.lineEdit()->setCursorPosition(cursor);
        }
        // Typing leaves the attribute without a value until a match is chosen, and this counts as
        // a change.
        data().setValue(control.attribute, Variant::null());
        dataChanged = true;
    });
}

void ObjectEdit::Private::masterDropDown(ObjectEditControl& control)
{
    if (!control.widget)
        return;
    handle(QStringLiteral("enmMaster_DropDown"), [&] {
        auto& combo = static_cast<QComboBox&>(*control.widget);
        const TClassAttribute record = attribute(control.attribute);
        const bool pending = masterListPending(combo);
        // Only filtered master lists take part, and only when nothing is chosen or the list has
        // not yet been read.
        if (record.MasterViewType != TMasterViewType::WithFilter ||
            (combo.currentIndex() >= 0 && !pending))
            return;
        // Typed text becomes the filter only when no item is chosen, and the help text never does.
        const QString typed = combo.currentIndex() < 0 ? combo.currentText().trimmed() : QString();
        const QString filter = typed == masterHelpText ? QString() : typed;
        if (pending)
            loadPendingMasters(combo, record, filter);
        else if (!filter.isEmpty())
            masterCache().ReloadMasterWithFilter(className, record, dataObject.get(),
                                                 Variant(filter));
        // Refilling the list raises signals that must not write back, so valuesLoaded is off until
        // the stored value is shown again.
        const bool wasLoaded = valuesLoaded;
        valuesLoaded = false;
        if (!pending)
            loadMasterValues(combo, record);
        setMasterValueToCombo(combo, record, data().Value(control.attribute));
        // When the stored value is not in the list, the typed text stays in sight.
        if (combo.currentIndex() < 0) {
            const QSignalBlocker blocker(combo);
            combo.setEditText(typed == masterHelpText ? QString() : typed);
        }
        valuesLoaded = wasLoaded;
    });
}

void ObjectEdit::Private::masterLeft(ObjectEditControl& control)
{
    auto& combo = static_cast<QComboBox&>(*control.widget);
    handle(QStringLiteral("enmMaster_LostFocus"), [&] {
        const TClassAttribute record = attribute(control.attribute);
        const QString typed = combo.currentText().trimmed();
        // Matching works as in enumLeft: an exact, case-insensitive match is chosen and stored
        // through masterClicked.
        if (!typed.isEmpty() && combo.currentIndex() < 0) {
            const int k = combo.findText(typed, Qt::MatchFixedString);
            if (k >= 0) {
                combo.setCurrentIndex(k);
                masterClicked(control);
            }
        }
        if (combo.currentIndex() < 0 && !keepsUnmatchedText(combo)) {
            const QSignalBlocker blocker(combo);
            // Unmatched text is replaced with the help text in filtered lists and emptied in
            // others, except where a filter keeps it.
            combo.setEditText(record.MasterViewType == TMasterViewType::WithFilter ? masterHelpText
                                                                                   : QString());
        }
    });
}

void ObjectEdit::Private::dateChanged(ObjectEditControl& control)
{
    if (!valuesLoaded || !control.widget || dateChanging)
        return;
    // The guard drops Change signals raised while one is being handled.
    const Guard guard(dateChanging);
    handle(QStringLiteral("dtbValue_Change"), [&] {
        // A read-only form showing a null date puts the null back into the box, with the flag off,
        // undoing the edit.
        if (data().Value(control.attribute).isNull() && readOnly) {
            const bool wasLoaded = valuesLoaded;
            valuesLoaded = false;
            ObjectEditSetBoxValue(*control.widget, Variant::null(), true);
            valuesLoaded = wasLoaded;
            return;
        }
        // Unreadable text is not stored here; leaving the box or saving deals with it.
        if (!hasUnreadableText(*control.widget))
            putAndReadBack(control, ObjectEditBoxValue(*control.widget));
    });
}

void ObjectEdit::Private::boxChanged(ObjectEditControl& control, const QString& routine)
{
    if (!valuesLoaded || !control.widget)
        return;
    handle(routine, [&] {
        // Text the box cannot read yet ("-" on the way to "-5") is judged on leaving.
        if (!hasUnreadableText(*control.widget))
            putAndReadBack(control, ObjectEditBoxValue(*control.widget));
    });
}

void ObjectEdit::Private::checkClicked(ObjectEditControl& control)
{
    if (!valuesLoaded || !control.widget)
        return;
    handle(QStringLiteral("chkBoolean_Click"), [&] {
        const auto& check = static_cast<const QCheckBox&>(*control.widget);
        // Checked maps to 1, partially checked to 2, unchecked to 0.
        const int state = check.checkState() == Qt::Checked            ? 1
                          : check.checkState() == Qt::PartiallyChecked ? 2
                                                                       : 0;
        const Variant newValue{std::int16_t(state)};
        // The stored value is compared with a boolean but written as the 16-bit state. Stored true
        // and state 1 compare equal, so nothing is written. Every click still sets dataChanged.
        if (!ObjectEditNullCompare(data().Value(control.attribute), Variant(state != 0)))
            data().setValue(control.attribute, newValue);
        dataChanged = true;
    });
}

void ObjectEdit::Private::setItemChecked(ObjectEditControl& control)
{
    if (!valuesLoaded || !control.widget)
        return;
    const bool enumSet = control.kind == ObjectEditKind::EnumSet;
    handle(enumSet ? QStringLiteral("lstEnumSet_ItemCheck")
                   : QStringLiteral("lstMasterSet_ItemCheck"),
           [&] {
               const auto& list = static_cast<const QListWidget&>(*control.widget);
               const TClassAttribute record = attribute(control.attribute);
               QStringList ids;
               if (enumSet) {
                   const QStringList all = metaDataReference()->GetEnumIDValues(record.EnumName);
                   // Item k stands for ID k, and the loop stops at the shorter of the two lists.
                   // For IDs "1","2","5" with the first and third ticked, "1,5" is stored; with
                   // none ticked, null.
                   for (int k = 0; k < list.count() && k < all.size(); ++k) {
                       if (list.item(k)->checkState() == Qt::Checked)
                           ids << all.at(k).trimmed();
                   }
               } else {
                   // Master sets read the master values without a data object.
                   const auto masters = masterCache().GetMasterValues(record, nullptr);
                   for (int k = 0; k < list.count() && k < masters->Count(); ++k) {
                       if (list.item(k)->checkState() == Qt::Checked)
                           ids << QString::number(
                               masters->Item(Variant(k + 1)).toRecord<TMasterValue>().ID);
                   }
               }
               data().setValue(control.attribute,
                               ids.isEmpty() ? Variant::null() : Variant(ids.join(u',')));
               dataChanged = true;
           });
}

void ObjectEdit::Private::preparedIdChanged()
{
    // Before an object is built there is nothing to receive the prepared ID.
    if (!dataObject)
        return;
    handle(QStringLiteral("PreparedID_Change"),
           [&] { data().setPreparedID(Variant(preparedId->text())); });
}

void ObjectEdit::Private::controlLeft(ObjectEditControl& control)
{
    if (!valuesLoaded || !control.widget)
        return;
    switch (control.kind) {
    case ObjectEditKind::EnumCombo:
        handle(QStringLiteral("enmValue_LostFocus"), [&] { enumLeft(control); });
        return;
    case ObjectEditKind::MasterCombo:
        masterLeft(control);
        return;
    // A numeric box reporting "Busy" is not judged on leaving.
    case ObjectEditKind::Numeric:
        if (control.widget->property("Busy").toBool())
            return;
        [[fallthrough]];
    case ObjectEditKind::Date:
    case ObjectEditKind::Time:
        // Unreadable box text is refused with the stored value shown again. Readable boxes fall
        // through to a full reload.
        if (hasUnreadableText(*control.widget)) {
            handle(QStringLiteral("UserControl_LostFocus"), [&] { refuseUnreadable(control); });
            return;
        }
        [[fallthrough]];
    case ObjectEditKind::Text:
    case ObjectEditKind::Check:
        // Leaving a text, check or readable box reloads every visible control, so each one shows
        // what was stored. Sets and any other kinds do nothing.
        handle(QStringLiteral("UserControl_LostFocus"),
               [&] { q->UploadObjectValuesToForm(QString()); });
        return;
    default:
        return;
    }
}

void ObjectEdit::Private::callLostFocusForMasters()
{
    // Saving and closing runs the leave logic of each master combo, so typed master text is
    // matched or cleared first.
    for (ObjectEditControl& control : controls) {
        if (control.kind == ObjectEditKind::MasterCombo && control.widget)
            masterLeft(control);
    }
}

bool ObjectEdit::Private::keepsUnmatchedText(const QComboBox& combo) const
{
    // Only a filter keeps unmatched text, and only text that is non-blank and not the help text.
    return source == ClassViewFilterSource && !combo.currentText().trimmed().isEmpty() &&
           combo.currentText() != masterHelpText;
}

void ObjectEdit::Private::refuseUnreadable(ObjectEditControl& control)
{
    const TClassAttribute record = attribute(control.attribute);
    const bool wasLoaded = valuesLoaded;
    // The stored value is shown again before the refusal. valuesLoaded is restored because loading
    // clears it.
    loadControlByType(control.index, record, data().Value(control.attribute), false);
    valuesLoaded = wasLoaded;
    refuse("ErrorMessageValueNotReadable", record.FieldCaption);
}

void ObjectEdit::Private::putTypedTexts()
{
    for (ObjectEditControl& control : controls) {
        // An unreadable box throws at once, which stops the loop at the first bad control.
        if (isBox(control.kind) && control.widget && hasUnreadableText(*control.widget))
            refuseUnreadable(control);
        if (control.kind != ObjectEditKind::EnumCombo &&
            control.kind != ObjectEditKind::MasterCombo)
            continue;
        auto* combo = qobject_cast<QComboBox*>(control.widget.data());
        // Combos with a choice, blank text, or only the help text have nothing to commit.
        if (!combo || combo->currentIndex() >= 0 || combo->currentText().trimmed().isEmpty() ||
            combo->currentText() == masterHelpText)
            continue;
        const QString typed = combo->currentText();
        // The leave handler tries to match the text, and a match sets an index. It does nothing
        // while valuesLoaded is off, and the text is then refused.
        controlLeft(control);
        if (combo->currentIndex() >= 0)
            continue;
        // Text that names nothing is no value: keep it in sight and refuse.
        const QSignalBlocker blocker(combo);
        combo->setEditText(typed);
        refuse("ErrorMessageValueNotInList", attribute(control.attribute).FieldCaption);
    }
}

void ObjectEdit::Private::connectControl(ObjectEditControl& control)
{
    QWidget* widget = control.widget;
    const QString name = control.attribute;
    // Each slot finds its control by attribute name when the signal fires. No reference into
    // `controls` is kept, and a control that is gone is skipped.
    const auto on = [this, name](auto handler) {
        return [this, name, handler] {
            if (ObjectEditControl* found = find(name))
                (this->*handler)(*found);
        };
    };
    switch (control.kind) {
    case ObjectEditKind::Text:
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            QObject::connect(line, &QLineEdit::textChanged, q, on(&Private::textChanged));
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            QObject::connect(plain, &QPlainTextEdit::textChanged, q, on(&Private::textChanged));
        break;
    case ObjectEditKind::EnumCombo: {
        auto* combo = static_cast<ObjectEditComboBox*>(widget);
        QObject::connect(combo, &QComboBox::activated, q, on(&Private::enumClicked));
        // textEdited fires only for user typing, so setEditText calls made by the handlers do not
        // loop back here.
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, q, on(&Private::enumTyped));
        break;
    }
    case ObjectEditKind::MasterCombo: {
        auto* combo = static_cast<ObjectEditComboBox*>(widget);
        QObject::connect(combo, &QComboBox::activated, q, on(&Private::masterClicked));
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, q, on(&Private::masterTyped));
        QObject::connect(combo, &ObjectEditComboBox::DropDown, q, on(&Private::masterDropDown));
        break;
    }
    case ObjectEditKind::Numeric:
    case ObjectEditKind::Date:
    case ObjectEditKind::Time: {
        const QMetaObject* meta = widget->metaObject();
        // Boxes are connected by name through the meta-object. If either the "Change()" signal or
        // the slot is missing, nothing is connected.
        const int signal = meta->indexOfSignal("Change()");
        const int slot = q->metaObject()->indexOfSlot("prv_BoxChange()");
        if (signal >= 0 && slot >= 0)
            QObject::connect(widget, meta->method(signal), q, q->metaObject()->method(slot));
        break;
    }
    case ObjectEditKind::Check:
        // clicked comes only from user clicks, not from setChecked while loading.
        QObject::connect(static_cast<QCheckBox*>(widget), &QCheckBox::clicked, q,
                         on(&Private::checkClicked));
        break;
    case ObjectEditKind::EnumSet:
    case ObjectEditKind::MasterSet:
        // itemChanged also fires when loading sets check states; the valuesLoaded test in the
        // handler filters those out.
        QObject::connect(static_cast<QListWidget*>(widget), &QListWidget::itemChanged, q,
                         on(&Private::setItemChecked));
        break;
    }
    // The widget and its existing children report to this panel, so the focus and key events of
    // inner edits reach eventFilter.
    widget->installEventFilter(q);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(q);
}

void ObjectEdit::prv_BoxChange()
{
    auto* box = qobject_cast<QWidget*>(sender());
    // A sender that is no registered control is ignored. Numeric boxes take the default branch.
    ObjectEditControl* control = box ? d->find(box) : nullptr;
    if (!control)
        return;
    switch (control->kind) {
    case ObjectEditKind::Date:
        d->dateChanged(*control);
        return;
    case ObjectEditKind::Time:
        d->boxChanged(*control, QStringLiteral("tValue_Change"));
        return;
    default:
        d->boxChanged(*control, QStringLiteral("ctlNumericBox_Change"));
        return;
    }
}

// --- Events -------------------------------------------------------------------------------

bool ObjectEdit::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Every mouse move is recorded, but only presses on labels.
    case QEvent::MouseMove:
        Common::SaveLastMouseMoveTime();
        break;
    case QEvent::MouseButtonPress:
        if (qobject_cast<QLabel*>(watched))
            Common::SaveLastMouseMoveTime();
        break;
    case QEvent::KeyPress:
        // The panel sees keys before its controls: Ctrl+S saves from any of them.
        if (const auto* key = static_cast<QKeyEvent*>(event);
            key->key() == Qt::Key_S && key->modifiers() == Qt::ControlModifier) {
            // Returning true consumes Ctrl+S, so the control never gets the key.
            d->handle(QStringLiteral("UserControl_KeyPress"), [this] { DoSaveObject(); });
            return true;
        }
        break;
    case QEvent::FocusIn: {
        // The help text of a filtered master list makes way for typing.
        auto* widget = qobject_cast<QWidget*>(watched);
        ObjectEditControl* control = widget ? d->find(widget) : nullptr;
        if (control && control->kind == ObjectEditKind::MasterCombo && control->widget) {
            auto* combo = static_cast<QComboBox*>(control->widget.data());
            // The help text is cleared only when no item is chosen; a real choice is left as it
            // is.
            if (combo->currentIndex() < 0 && combo->currentText() == d->masterHelpText) {
                const QSignalBlocker blocker(combo);
                combo->setEditText(QString());
            }
        }
        break;
    }
    case QEvent::FocusOut: {
        auto* widget = qobject_cast<QWidget*>(watched);
        ObjectEditControl* control = widget ? d->find(widget) : nullptr;
        if (!control || !control->widget)
            break;
        // Moving between the parts of one control is not leaving it.
        const QWidget* next = QApplication::focusWidget();
        if (next && (next == control->widget || control->widget->isAncestorOf(next)))
            break;
        // Only a real loss of focus commits the control.
        d->controlLeft(*control);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ObjectEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The base class updates the size first, then the generated controls are laid out against it.
    d->layoutControl();
}

// --- Read-only members --------------------------------------------------------------------

void ObjectEdit::UnloadData() {}

std::shared_ptr<QObject> ObjectEdit::DataObject() const
{
    return d->dataObject;
}

QString ObjectEdit::GetFrendlyAttrbiuteValue(const QString& sName) const
{
    return trap(d->source_(QStringLiteral("GetFrendlyAttrbiuteValue")), [&]() -> QString {
        // An unknown attribute, or one whose control is gone, gives an empty string.
        const ObjectEditControl* control = d->find(sName);
        if (!control || !control->widget)
            return {};
        const QWidget& widget = *control->widget;
        switch (control->kind) {
        case ObjectEditKind::Check: {
            // A checked or partially checked box gives the second name of the Boolean enum, or
            // empty when it has fewer than two names.
            if (static_cast<const QCheckBox&>(widget).checkState() == Qt::Unchecked)
                return {};
            const QStringList names = metaDataReference()->GetEnumValues(QStringLiteral("Boolean"));
            return names.size() > 1 ? names.at(1) : QString();
        }
        case ObjectEditKind::Text:
            return textOf(widget);
        case ObjectEditKind::Date:
        case ObjectEditKind::Time:
        case ObjectEditKind::Numeric: {
            const Variant value = ObjectEditBoxValue(widget);
            // A box that reads as null gives an empty string, not the text of a null value.
            return value.isNull() ? QString() : value.toString();
        }
        case ObjectEditKind::MasterCombo: {
            const QString text = static_cast<const QComboBox&>(widget).currentText();
            // The help text is no value and reads as empty.
            return text == d->masterHelpText ? QString() : text;
        }
        case ObjectEditKind::EnumCombo:
            return static_cast<const QComboBox&>(widget).currentText();
        case ObjectEditKind::EnumSet:
        case ObjectEditKind::MasterSet:
            // Ticked item texts are joined with ", " in list order.
            return tickedTexts(static_cast<const QListWidget&>(widget)).join(QStringLiteral(", "));
        }
        return {};
    });
}

void ObjectEdit::GetControlsMaxSize(int& lHight, int& lWeight) const
{
    trap(d->source_(QStringLiteral("GetControlsMaxSize")), [&] {
        double height = 0;
        double width = 0;
        for (const ObjectEditControl& control : d->controls) {
            if (!control.widget)
                continue;
            // Takes the right and bottom extents of the controls. For example, with the farthest
            // right at 4000, the lowest bottom at 3000 and two or more groups, lHight is 3000 +
            // 100 + 500 = 3600 and lWeight is 4100.
            width = std::max(width, control.left + control.width);
            height = std::max(height, control.top + control.height);
        }
        lHight = int(height + 100 + (d->groups.size() >= 2 ? 500 : 0));
        lWeight = int(width + 100);
    });
}

QWidget* ObjectEdit::control(const QString& attributeName) const
{
    const ObjectEditControl* found = d->find(attributeName);
    // An unknown attribute, or a control that is gone, gives nullptr.
    return found ? found->widget.data() : nullptr;
}

QLabel* ObjectEdit::caption(const QString& attributeName) const
{
    const ObjectEditControl* found = d->find(attributeName);
    // Null when no control has that attribute name or its caption is gone.
    return found ? found->caption.data() : nullptr;
}

QTabBar* ObjectEdit::tabs() const
{
    return d->tabBar;
}

QAction* ObjectEdit::toolbarButton(const QString& key) const
{
    // find is used rather than operator[], so an unknown key gives nullptr and adds no entry.
    const auto it = d->buttons.find(key);
    return it == d->buttons.end() ? nullptr : it->second;
}

QLineEdit* ObjectEdit::preparedIdBox() const
{
    return d->preparedId;
}

} // namespace kv
