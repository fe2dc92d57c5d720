/*
 * Keeps the process-wide state behind Common's static methods: named text values, references to
 * services, windows and collections, a settings cache, the system parameters read from the data
 * service, and the error collection. All of it lives in one detail::CommonState, which
 * commonState() builds on first use and resetCommonState() drops. RaiseError and the raise handler
 * installed here add each error to the collection and throw it again with the recorded texts;
 * while a QuietScope is open nothing is recorded. ShowError shows the collected chain in a window,
 * logs it and then empties the collection.
 */
#include "Common.h"

#include "DataSourceLogins.h"

#include "Common_p.h"
#include "FormManager.h"
#include "MousePointerHelper.h"
#include "SystemParameterCheck.h"
#include "frmDetails.h"
#include "frmErrorMessage.h"

#include <Clock.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <IMetaData.h>
#include <ISystemEvents.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <Recordset.h>

#include <QLocale>
#include <QLoggingCategory>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <new>

// Category under which DebugPrint writes its lines and under which shown error chains are logged:
// as info for messages and as warnings otherwise.
Q_LOGGING_CATEGORY(lcKv, "kv")

namespace kv {

using detail::commonState;
using detail::requiredReference;
using detail::textOf;

namespace {

// A name's position here is its index into the stored values, so reordering the list changes which
// slot a name reads. Names match exactly, case included, after trimming: "Version" is index 4,
// while "version" raises the not-found error.
const std::array<QString, 10> ValueNames = {
    QStringLiteral("ApplicationPath"),
    QStringLiteral("StartPath"),
    QStringLiteral("RegisterName"),
    QStringLiteral("ApplicationTitle"),
    QStringLiteral("Version"),
    QStringLiteral("Build"),
    QStringLiteral("CurrentUser"),
    QStringLiteral("CurrentUserID"),
    QStringLiteral("CurrentUserAuditEnabled"),
    QStringLiteral("LastSQL"),
};

enum class SlotKind { Unknown, Service, Window, SystemEvents, Collection };

// Classifies a reference name, case-sensitively; the kind decides which setter accepts the name
// and how SystemReference answers it. Any unlisted name is Unknown: every getter and setter
// rejects it, and CheckSystemReference answers false.
SlotKind slotKind(const QString& name)
{
    static const std::map<QString, SlotKind> kinds = {
        {QStringLiteral("MetaData"), SlotKind::Service},
        {QStringLiteral("DataService"), SlotKind::Service},
        {QStringLiteral("Security"), SlotKind::Service},
        {QStringLiteral("FormRefresher"), SlotKind::Service},
        {QStringLiteral("MainForm"), SlotKind::Window},
        {QStringLiteral("StartForm"), SlotKind::Window},
        {QStringLiteral("SystemEvents"), SlotKind::SystemEvents},
        {QStringLiteral("ADOConnections"), SlotKind::Collection},
        {QStringLiteral("CheckConnections"), SlotKind::Collection},
        {QStringLiteral("CommandLineArguments"), SlotKind::Collection},
    };
    const auto it = kinds.find(name);
    return it == kinds.end() ? SlotKind::Unknown : it->second;
}

int valueIndex(const QString& name)
{
    const auto it = std::find(ValueNames.begin(), ValueNames.end(), name);
    return it == ValueNames.end() ? -1 : int(it - ValueNames.begin());
}

/// The system string key, or the fallback when it is empty, followed by what was named.
QString errorText(const QString& key, const QString& fallback, const QString& name = {})
{
    // The lookup is quiet, so resolving the text of an error never records errors of its own. An
    // unpublished metadata store or an empty string yields the fallback.
    const QString text = detail::systemStringQuiet(key);
    return (text.isEmpty() ? fallback : text) + name;
}

QString valueNotFound(const QString& name)
{
    return errorText(QStringLiteral("ErrorMessageRequiredSystemValueNotFound"),
                     QStringLiteral("Required system value not found. Value: "), name);
}

QString referenceNotFound(const QString& name)
{
    return errorText(QStringLiteral("ErrorMessageRequiredSystemObjectNotFound"),
                     QStringLiteral("Required system reference not found. Name: "), name);
}

QString referenceNotCreated(const QString& name)
{
    return errorText(QStringLiteral("ErrorMessageRequiredSystemObjectNotCreated"),
                     QStringLiteral("Required system reference not created. Name: "), name);
}

/// A reference to an object the registry does not own.
std::shared_ptr<QObject> unowned(QObject* object)
{
    // Aliasing constructor with an empty owner: the pointer reaches object but shares no ownership
    // and never deletes it, so the object's lifetime stays with whoever created it.
    return std::shared_ptr<QObject>(std::shared_ptr<QObject>(), object);
}

std::shared_ptr<QObject> slotObject(const detail::ReferenceSlot& slot)
{
    if (!slot.isSet())
        return nullptr;
    // A slot filled through setSystemReference with a bare QWidget* has no owner, so its object is
    // handed out without ownership.
    return slot.owned ? slot.owned : unowned(slot.guarded.data());
}

/// The metadata store when it is published; raises when it is not a metadata store.
std::shared_ptr<IMetaData> publishedMetaData()
{
    // Returns null when the slot is absent or empty, so callers can treat an unstarted system as
    // having no strings. Only a published object of the wrong type raises.
    const auto it = commonState().objects.find(QStringLiteral("MetaData"));
    if (it == commonState().objects.end() || !it->second.isSet())
        return nullptr;
    auto metaData = std::dynamic_pointer_cast<IMetaData>(slotObject(it->second));
    if (!metaData)
        throw Error::typeMismatch();
    return metaData;
}

class QuietScope
{
public:
    // A count rather than a flag, so nested scopes work: recording resumes only when the outermost
    // scope closes. While the depth is above zero, RaiseError throws without recording and
    // recordTrapped leaves errors unrecorded.
    QuietScope() { ++commonState().quietDepth; }
    ~QuietScope() { --commonState().quietDepth; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;
};

/// Every trapped error is recorded in the error collection on its way out.
void recordTrapped(const Error& caught, const QString& source)
{
    detail::CommonState& state = commonState();
    if (state.quietDepth > 0)
        return;
    const TErrorDescription record = state.errors.add(
        caught.description(), source, caught.significance(), caught.isDBConnectionError());
    // Throws again with the number kept and the texts as the collection stored them, so the
    // exception and the collection show the same description and source.
    throw Error(caught.number(), record.Description, record.Source, record.Significance,
                record.IsDBConnectionError);
}

// Installs the handler while this file's statics are initialised, so no caller has to install it.
[[maybe_unused]] const bool raiseHandlerInstalled = [] {
    setRaiseHandler(&recordTrapped);
    return true;
}();

QString eventTypeOf(TErrorSignificance significance)
{
    // Any significance other than UserCritical or Message is reported as a system-critical event.
    switch (significance) {
    case UserCritical:
        return QStringLiteral("UserCriticalError");
    case Message:
        return QStringLiteral("Message");
    default:
        return QStringLiteral("SystemCriticalError");
    }
}

void prv_LogShownError(const QString& eventType, const QString& chainText)
{
    try {
        // With no SystemEvents slot, or with an object there that is not an event log, nothing is
        // logged.
        const auto it = commonState().objects.find(QStringLiteral("SystemEvents"));
        if (it == commonState().objects.end())
            return;
        if (auto events = std::dynamic_pointer_cast<ISystemEvents>(slotObject(it->second)))
            events->RegisterSystemEvent(eventType, chainText);
    } catch (...) {
        // The log is a witness, not a reason to fail the report.
    }
}

/// Stacks window above owner without making it owner's child, which would disable it
/// together with owner.
void prv_KeepAbove(QWidget& window, QWidget& owner)
{
    if (!owner.isVisible())
        return;
    // Creating the native window first makes windowHandle() non-null for a window not yet shown.
    // The transient parent then keeps it stacked above the owner.
    window.winId();
    if (window.windowHandle() && owner.windowHandle())
        window.windowHandle()->setTransientParent(owner.windowHandle());
}

/// Shows the window for the collected chain with the main window disabled around it.
void prv_ShowErrorWindow(const QString& description, const QString& chainText,
                         TErrorSignificance significance, bool bShowModal)
{
    try {
        MousePointerHelper::SetDefault();
        frmErrorMessage window;
        window.setMessage(description, chainText, significance);
        // A modal form already blocks input, so the main window is disabled only on the non-modal
        // path, and only while the error window is open.
        if (bShowModal) {
            Common::ShowModalForm(window);
            return;
        }
        QWidget* mainForm = nullptr;
        if (Common::CheckSystemReference(QStringLiteral("MainForm")))
            mainForm =
                qobject_cast<QWidget*>(Common::SystemReference(QStringLiteral("MainForm")).get());
        if (mainForm) {
            mainForm->setEnabled(false);
            prv_KeepAbove(window, *mainForm);
        }
        Common::ShowNonModalFormAsModal(window);
        if (mainForm)
            mainForm->setEnabled(true);
    } catch (...) {
        // The error window must never become an error of its own.
    }
}

void prv_ShowCollectedErrors(bool bShowModal)
{
    detail::ErrorCollection& errors = commonState().errors;
    const QString chainText = errors.chainText();
    // The chain text is computed first, but an empty collection shows nothing, so calling this
    // with no recorded errors is harmless.
    if (errors.count() == 0)
        return;
    // The first record decides the window's message, its kind and the event type, even when later
    // records are more severe; the chain text still holds all of them.
    const TErrorDescription first = errors.records().constFirst();
    const QString eventType = eventTypeOf(first.Significance);
    // A run without a screen shows the window to nobody; the log keeps why it ended.
    if (first.Significance == Message)
        qCInfo(lcKv).noquote() << chainText;
    else
        qCWarning(lcKv).noquote() << chainText;
    prv_ShowErrorWindow(first.Description, chainText, first.Significance, bShowModal);
    // Database connection failures and plain messages are shown and logged to the category, but
    // they are not written to the system events.
    if (!first.IsDBConnectionError && eventType != QLatin1String("Message"))
        prv_LogShownError(eventType, chainText);
    // Cleared only after showing and logging, so the next report starts with an empty chain.
    commonState().errors.clear();
}

void prv_ShowDetailText(const QString& text)
{
    try {
        MousePointerHelper::SetDefault();
        frmDetails window;
        window.setInfo(text);
        Common::ShowNonModalFormAsModal(window);
    } catch (...) {
        // Showing a text for information never fails the caller.
    }
}

// Field 1 of each row is the parameter's name and field 2 its value, both as text. String keys
// keep a name that looks like a number from being read as a position, and a repeated name raises
// the duplicate-key error.
std::shared_ptr<CollectionW> prv_ReadParameterRows(Recordset& rs)
{
    auto parameters = std::make_shared<CollectionW>();
    parameters->setIndexType(StringTypeIndex);
    for (; !rs.IsEOF(); rs.MoveNext())
        parameters->Add(textOf(rs.Fields(2).Value()), textOf(rs.Fields(1).Value()));
    return parameters;
}

/// Closes a recordset that a failure leaves open.
class RecordsetGuard
{
public:
    explicit RecordsetGuard(std::shared_ptr<Recordset> rs)
        : m_rs(std::move(rs))
    {}
    // Errors from closing are swallowed here because this runs while another exception may be
    // unwinding the stack.
    ~RecordsetGuard()
    {
        try {
            if (m_rs)
                m_rs->Close();
        } catch (...) {
        }
    }
    RecordsetGuard(const RecordsetGuard&) = delete;
    RecordsetGuard& operator=(const RecordsetGuard&) = delete;
    // Moving the recordset out first means the destructor no longer closes it, and errors from
    // this explicit close reach the caller. It must be called while a recordset is still held.
    void close()
    {
        std::shared_ptr<Recordset> rs = std::move(m_rs);
        rs->Close();
    }

private:
    std::shared_ptr<Recordset> m_rs;
};

/// Tells the administrator which parameter rows to correct; the run goes on with the
/// defaults meanwhile.
void prv_ReportRepairedParameters(const QStringList& repaired)
{
    // Shown with Message significance, so it is logged as info, is not written to the system
    // events, and the run continues.
    const QString text =
        errorText(QStringLiteral("ErrorMessageSystemParameterNotValid"),
                  QStringLiteral("System parameter value is not valid, its default is used "
                                 "(name = \"value\", default):"));
    Common::ShowError(
        Variant(text + QStringLiteral("\r\n") + repaired.join(QStringLiteral("\r\n"))),
        Variant(QStringLiteral("GlobalFunctions::ReadSystemSettings")), Message);
}

void prv_ReadSystemSettings()
{
    auto metaData = requiredReference<IMetaData>(QStringLiteral("MetaData"));
    TClassView view = metaData->GetClassViewProperties(QStringLiteral("SystemParameterList"));
    // The view's own based class is replaced so that the rows are read as system parameters.
    view.BasedClass = QStringLiteral("SystemParameter");
    auto dataService = requiredReference<IDataService>(QStringLiteral("DataService"));
    const std::shared_ptr<Recordset> rs =
        dataService->GetClassViewRecordset(view, Variant(VariantArray{}), -1);
    RecordsetGuard guard(rs);
    // A null or empty result raises; the guard still closes a recordset that exists.
    if (!rs || rs->IsEOF())
        Common::RaiseError(errorText(QStringLiteral("ErrorMessageSystemParametersIsEmpty"),
                                     QStringLiteral("System parameters are empty.")),
                           QStringLiteral("GlobalFunctions::"));
    const std::shared_ptr<CollectionW> parameters = prv_ReadParameterRows(*rs);
    guard.close();
    // The repair runs before the collection is published, and LogoutTime is read after it, so
    // invalid rows have already been replaced by defaults. The report comes last and lists the
    // repaired rows without stopping the run.
    const QStringList repaired = detail::SystemParameterCheck::repair(*parameters);
    commonState().parameters = parameters;
    commonState().logoutTime = parameters->Item(QStringLiteral("LogoutTime")).toInteger();
    if (!repaired.isEmpty())
        prv_ReportRepairedParameters(repaired);
}

// Any failure becomes null, which the retry loop treats the same as a null object.
std::shared_ptr<QObject> prv_TryCreate(const QString& progId)
{
    try {
        return ObjectFactory::create(progId);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

namespace detail {

namespace {
std::unique_ptr<CommonState>& stateHolder()
{
    // Held through a pointer so that resetCommonState can drop everything and the next access
    // builds a fresh state.
    static std::unique_ptr<CommonState> state;
    return state;
}
} // namespace

// The error collection resolves its texts through the quiet lookup. Both caches use string keys,
// so a setting or parameter named like a number is never taken as a position.
CommonState::CommonState()
    : errors(&systemStringQuiet)
{
    settings.setIndexType(StringTypeIndex);
    // parameters is dereferenced here, so it exists before ReadSystemSettings runs; until then
    // SystemParameter raises the collection's not-exist error for every name.
    parameters->setIndexType(StringTypeIndex);
}

CommonState& commonState()
{
    std::unique_ptr<CommonState>& state = stateHolder();
    if (!state)
        state = std::make_unique<CommonState>();
    return *state;
}

void resetCommonState()
{
    // References already handed out keep their objects alive; only the registry forgets them.
    stateHolder().reset();
}

QString systemStringQuiet(const QString& name)
{
    // Any failure returns an empty string without recording, so this can be used while building
    // another error's text.
    QuietScope quiet;
    try {
        const auto metaData = publishedMetaData();
        return metaData ? metaData->GetString(name) : QString();
    } catch (...) {
        return {};
    }
}

std::optional<QString> windowString(const QString& name)
{
    // nullopt, not an empty string, tells the caller that the metadata store is unavailable or
    // that the lookup failed.
    if (!Common::CheckSystemReference(QStringLiteral("MetaData")))
        return std::nullopt;
    try {
        return Common::SystemString(name);
    } catch (...) {
        return std::nullopt;
    }
}

QString nowText()
{
    // Reads the time from Clock rather than the system, formatted as the text of a date Variant.
    return Variant::fromDate(toOleDate(Clock::instance().now())).toString();
}

} // namespace detail

// --- System values ---------------------------------------------------------------------

QString Common::SystemValue(const QString& sName)
{
    return trap(QStringLiteral("GlobalFunctions::GetSystemValue"), [&]() -> QString {
        const QString name = sName.trimmed();
        const int index = valueIndex(name);
        // An unknown name raises the not-found error with source GetSystemValue.
        if (index < 0)
            RaiseError(valueNotFound(name), QStringLiteral("GetSystemValue"));
        return commonState().values[index];
    });
}

void Common::setSystemValue(const QString& sName, const Variant& value)
{
    trap(QStringLiteral("GlobalFunctions::SetSystemValue"), [&] {
        const QString name = sName.trimmed();
        const int index = valueIndex(name);
        if (index < 0)
            RaiseError(valueNotFound(name), QStringLiteral("SetSystemValue"));
        // Every value is stored as its text, so a later read returns a string.
        commonState().values[index] = value.toString();
    });
}

// --- System references -----------------------------------------------------------------

std::shared_ptr<QObject> Common::SystemReference(const QString& sName)
{
    return trap(QStringLiteral("GlobalFunctions::GetSystemReference"),
                [&]() -> std::shared_ptr<QObject> {
                    const QString name = sName.trimmed();
                    const SlotKind kind = slotKind(name);
                    if (kind == SlotKind::Unknown)
                        RaiseError(referenceNotFound(name), QStringLiteral("GetSystemReference"));
                    // Collection names never fail: a missing or null collection is created empty
                    // on request. For example, after setSystemReference("ADOConnections",
                    // nullptr), a get returns a new empty collection, not an error.
                    if (kind == SlotKind::Collection) {
                        std::shared_ptr<CollectionW>& collection = commonState().collections[name];
                        if (!collection)
                            collection = std::make_shared<CollectionW>();
                        return collection;
                    }
                    // operator[] inserts an empty slot for a name that was never set; that slot
                    // then fails isSet and raises the not-created error.
                    const detail::ReferenceSlot& slot = commonState().objects[name];
                    if (!slot.isSet())
                        RaiseError(referenceNotCreated(name), QStringLiteral("GetSystemReference"));
                    return slotObject(slot);
                });
}

void Common::setSystemReference(const QString& sName, std::shared_ptr<QObject> object)
{
    trap(QStringLiteral("GlobalFunctions::SetSystemReference"), [&] {
        const QString name = sName.trimmed();
        // Only Window and Collection names are accepted here. Service names and SystemEvents fall
        // to the default branch and raise the not-found error; they go through setServiceReference
        // and setSystemEventsReference instead.
        switch (slotKind(name)) {
        case SlotKind::Window:
            if (object && !qobject_cast<QWidget*>(object.get()))
                throw Error::typeMismatch();
            // A null object clears the slot; a shared window is stored both owned and guarded.
            commonState().objects[name] = {object, object.get()};
            return;
        case SlotKind::Collection: {
            auto collection = std::dynamic_pointer_cast<CollectionW>(object);
            if (object && !collection)
                throw Error::typeMismatch();
            commonState().collections[name] = collection;
            return;
        }
        default:
            RaiseError(referenceNotFound(name), QStringLiteral("SetSystemReference"));
        }
    });
}

void Common::setSystemReference(const QString& sName, QWidget* form)
{
    trap(QStringLiteral("GlobalFunctions::SetSystemReference"), [&] {
        const QString name = sName.trimmed();
        switch (slotKind(name)) {
        case SlotKind::Window:
            // Stores the window without ownership, so its lifetime stays with the caller.
            commonState().objects[name] = {nullptr, form};
            return;
        case SlotKind::Collection:
            // Through a widget pointer, a collection slot can only be cleared.
            if (form)
                throw Error::typeMismatch();
            commonState().collections[name] = nullptr;
            return;
        default:
            RaiseError(referenceNotFound(name), QStringLiteral("SetSystemReference"));
        }
    });
}

void Common::setServiceReference(const QString& sName, std::shared_ptr<QObject> object)
{
    trap(QStringLiteral("Common::setServiceReference"), [&] {
        const QString name = sName.trimmed();
        // Windows, collections and SystemEvents are refused, so a window can never be stored as a
        // service.
        if (slotKind(name) != SlotKind::Service)
            RaiseError(referenceNotFound(name), QStringLiteral("SetServiceReference"));
        commonState().objects[name] = {object, object.get()};
    });
}

void Common::setSystemEventsReference(std::shared_ptr<QObject> systemEvents)
{
    // Runs without a trap and without the name checks of the other setters.
    commonState().objects[QStringLiteral("SystemEvents")] = {systemEvents, systemEvents.get()};
}

bool Common::CheckSystemReference(const QString& sName)
{
    return trap(QStringLiteral("GlobalFunctions::CheckSystemReferenceInternal"), [&] {
        const QString name = sName.trimmed();
        switch (slotKind(name)) {
        case SlotKind::Unknown:
            // An unknown name answers false instead of raising.
            return false;
        case SlotKind::Collection:
            // Always true, because SystemReference creates a missing collection instead of
            // failing.
            return true;
        default: {
            const auto it = commonState().objects.find(name);
            return it != commonState().objects.end() && it->second.isSet();
        }
        }
    });
}

// --- Settings, parameters, strings -----------------------------------------------------

Variant Common::SystemSetting(const QString& sName)
{
    const QString name = sName.trimmed();
    CollectionW& cache = commonState().settings;
    // A cache miss reads through a newly created metadata object rather than the published one,
    // then caches the text under the trimmed name. Later calls, with keys compared without case,
    // return the cached value until clearSettingsCache empties the cache.
    if (!cache.Exist(name)) {
        // Every metadata object reads the one loaded document.
        auto metaData = std::dynamic_pointer_cast<IMetaData>(
            ObjectFactory::create(QStringLiteral("KV_SystemData.MetaData")));
        if (!metaData)
            throw Error::typeMismatch();
        const QString value =
            metaData->GetSetting(name, QStringLiteral("Setting"), QStringLiteral("Value"));
        cache.Add(value, name);
    }
    return cache.Item(name);
}

void Common::setSystemSetting(const QString& sName, const Variant& value)
{
    const QString name = sName.trimmed();
    CollectionW& cache = commonState().settings;
    // Changes only the cached value; the metadata document is untouched, and clearing the cache
    // brings its value back.
    if (cache.Exist(name))
        cache.setItem(name, value);
    else
        cache.Add(value, name);
}

void Common::clearSettingsCache()
{
    commonState().settings.Clear();
}

Variant Common::SystemParameter(const QString& sName)
{
    // The name is not trimmed here, but the collection compares keys trimmed; an unknown name
    // raises the collection's not-exist error.
    return commonState().parameters->Item(sName);
}

QString Common::SystemString(const QString& sStringName)
{
    return trap(QStringLiteral("GlobalFunctions::GetSystemString"), [&]() -> QString {
        const auto metaData = publishedMetaData();
        // An unpublished metadata store gives an empty string rather than an error.
        return metaData ? metaData->GetString(sStringName.trimmed()) : QString();
    });
}

void Common::ReadSystemSettings()
{
    try {
        prv_ReadSystemSettings();
    } catch (...) {
        // Records the failure under this source and then raises again, so callers find the read
        // failure in the chain.
        SaveLastError(currentError().description(),
                      QStringLiteral("GlobalFunctions::ReadSystemSettings"));
        RaiseError();
    }
}

std::int16_t Common::LogoutTime()
{
    return commonState().logoutTime;
}

std::shared_ptr<QObject> Common::CreateObjectSmart(const QString& progId)
{
    // Three quiet tries, pausing before the second and third, then a fourth try after another
    // pause whose failure raises the can't-create error, so the object gets four chances in all.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1)
            Clock::instance().sleep(100);
        if (auto object = prv_TryCreate(progId))
            return object;
    }
    Clock::instance().sleep(100);
    try {
        return ObjectFactory::create(progId);
    } catch (...) {
        RaiseError(errorText(QStringLiteral("ErrorMessageCantCreateObject"),
                             QStringLiteral("Can't create object. ProgID: "), progId),
                   QString());
    }
}

// --- Error collection and reporting ----------------------------------------------------

void Common::SaveLastError(const QString& sErrorDescription, const QString& sErrorSource)
{
    commonState().errors.saveLastError(sErrorDescription, sErrorSource);
}

void Common::RaiseError(const Variant& sErrorDescription, const Variant& sErrorSource,
                        bool bDoVBErrorRaise, TErrorSignificance vErrorSignificance,
                        bool bIsDBConnectionError)
{
    // The error is raised either way: callers passing False rely on that.
    Q_UNUSED(bDoVBErrorRaise);
    detail::CommonState& state = commonState();
    // In a quiet scope the error is thrown with the given texts and no record. Otherwise the
    // thrown texts are the ones the collection stored, so the exception matches the chain that
    // ShowError shows later.
    if (state.quietDepth > 0)
        throw Error(ErrorNumber::SystemError, textOf(sErrorDescription), textOf(sErrorSource),
                    vErrorSignificance, bIsDBConnectionError);
    const TErrorDescription record =
        state.errors.add(sErrorDescription, sErrorSource, vErrorSignificance, bIsDBConnectionError);
    throw Error(ErrorNumber::SystemError, record.Description, record.Source, record.Significance,
                record.IsDBConnectionError);
}

void Common::ShowError(const Variant& sErrorDescription, const Variant& sErrorSource,
                       TErrorSignificance vErrorSignificance)
{
    try {
        // The new record joins any already collected, and the window takes its kind from the first
        // record, which may be an older one; every failure is swallowed.
        commonState().errors.add(sErrorDescription, sErrorSource, vErrorSignificance, false);
        prv_ShowCollectedErrors(false);
    } catch (...) {
        // Reporting is the last resort: it has nobody to report to.
    }
}

void Common::ShowError(const Error& error)
{
    try {
        detail::ErrorCollection& errors = commonState().errors;
        // An error that bypassed every trap still deserves its record.
        if (errors.count() == 0)
            errors.add(error.description(), error.source(), error.significance(),
                       error.isDBConnectionError());
        // When records already exist, the given error is taken to be among them and only the chain
        // is shown.
        prv_ShowCollectedErrors(false);
    } catch (...) {
    }
}

void Common::ClearErrorCollection()
{
    commonState().errors.clear();
}

void Common::BackUpErrorCollection()
{
    commonState().errors.backUp();
}

void Common::RestoreErrorCollection()
{
    commonState().errors.restore();
}

int Common::ErrorCount()
{
    return commonState().errors.count();
}

QList<TErrorDescription> Common::ErrorRecords()
{
    return commonState().errors.records();
}

QString Common::ErrorChainText()
{
    return commonState().errors.chainText();
}

void Common::DebugPrint(const Variant& sMessage, const Variant& sModule, const Variant& sFunction,
                        const Variant& sPoint)
{
    // A missing part vanishes, a Null part prints "Null" without a colon, and any other part
    // prints its text and a colon. Example: module "Mod", function missing, point "3" and message
    // "x" at 12:00:00 give "12:00:00 KV:Mod:3:x".
    const auto part = [](const Variant& value) -> QString {
        if (value.isMissing())
            return {};
        if (value.isNull())
            return QStringLiteral("Null");
        return textOf(value) + QLatin1Char(':');
    };
    const QString message = sMessage.isNull() ? QStringLiteral("Null") : textOf(sMessage);
    const QString line = Clock::instance().now().time().toString(QStringLiteral("HH:mm:ss")) +
                         QStringLiteral(" KV:") + part(sModule) + part(sFunction) + part(sPoint) +
                         message;
    qCDebug(lcKv).noquote() << line;
}

void Common::ShowLastSQLQueryForGroupView(const QString& sSQLQuery)
{
    prv_ShowDetailText(sSQLQuery);
}

void Common::ShowXMLForClassView(const QString& sClassViewName)
{
    // Only fetching the XML is trapped and can raise; showing it never fails the caller.
    const QString xml = trap(QStringLiteral("Common::ShowXMLForClassView"), [&] {
        return requiredReference<IMetaData>(QStringLiteral("MetaData"))
            ->GetClassViewXML(sClassViewName);
    });
    prv_ShowDetailText(xml);
}

void Common::ShowModalForm(QWidget& frm)
{
    FormManager::ShowModalForm(frm);
}

void Common::ShowNonModalFormAsModal(QWidget& frm)
{
    FormManager::ShowNonModalFormAsModal(frm);
}

void Common::setUseConstraintNameAsMessage(bool on)
{
    commonState().errors.setTranslates(on);
}

void Common::resetForTests()
{
    // Drops all registry state, so references, caches, parameters and errors start empty on next
    // use.
    detail::resetCommonState();
    // A started application set its language's locale for the process.
    QLocale::setDefault(QLocale::system());
    DataSourceLogins::resetForTests();
}

} // namespace kv
