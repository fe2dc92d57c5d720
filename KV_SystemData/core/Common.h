#pragma once

#include "TErrorDescription.h"
#include "kv_systemdata_export.h"

#include <Error.h>
#include <Variant.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class QObject;
class QWidget;

namespace kv {

struct TClassView;
struct TReport;
struct TReportTotal;

/// The global facade every component reaches shared state through: system values,
/// system references, cached metadata settings, system parameters, localised strings,
/// the retrying object factory, and the process-wide error collection and reporting.
/// All members are static; they share one process-wide state.
class KV_SYSTEMDATA_EXPORT Common
{
public:
    // --- System registry -------------------------------------------------------------

    /// One of the ten named text slots ("CurrentUser", "LastSQL", ...); the name is
    /// trimmed and compared with case.
    static QString SystemValue(const QString& sName);
    static void setSystemValue(const QString& sName, const Variant& value);

    /// One of the ten named object slots; "ADOConnections", "CheckConnections" and
    /// "CommandLineArguments" are created empty on first use.
    static std::shared_ptr<QObject> SystemReference(const QString& sName);
    template <class T> static std::shared_ptr<T> SystemReferenceAs(const QString& sName)
    {
        return std::dynamic_pointer_cast<T>(SystemReference(sName));
    }
    /// Sets "MainForm", "StartForm" or one of the three collections.
    static void setSystemReference(const QString& sName, std::shared_ptr<QObject> object);
    /// Sets "MainForm" or "StartForm" to a window the caller owns; the slot empties
    /// itself when the window is destroyed.
    static void setSystemReference(const QString& sName, QWidget* form);
    static bool CheckSystemReference(const QString& sName);
    /// Publishes one of the shared services "MetaData", "DataService", "Security" or
    /// "FormRefresher" (start-up does this; nullptr releases it).
    static void setServiceReference(const QString& sName, std::shared_ptr<QObject> object);
    /// Every event-log object registers itself here right after it is created, so the
    /// reference "SystemEvents" names the one created last.
    static void setSystemEventsReference(std::shared_ptr<QObject> systemEvents);

    /// A metadata setting (section "Setting", attribute "Value"), cached.
    static Variant SystemSetting(const QString& sName);
    /// Replaces or adds the cached value only.
    static void setSystemSetting(const QString& sName, const Variant& value);
    /// Empties the settings cache; the metadata store calls it whenever it (re)loads.
    static void clearSettingsCache();

    /// A value of the table SystemParameter (loaded by ReadSystemSettings).
    static Variant SystemParameter(const QString& sName);
    /// The localised text of a key; empty text before the metadata exists.
    static QString SystemString(const QString& sStringName);
    /// (Re)loads the system parameters through the data service.
    static void ReadSystemSettings();
    /// The idle-lock limit in minutes, from the parameter "LogoutTime".
    static std::int16_t LogoutTime();

    /// The login and password of a named data source, from the data source login table
    /// (loaded on first use). A name not in the table raises the text of
    /// ErrorMessageLoginNotFound.
    static void GetDataSourceLogin(const QString& sDataSourceName, QString& sLogin,
                                   QString& sPassword);

    /// Creates an object by ProgID, trying four times 100 ms apart.
    static std::shared_ptr<QObject> CreateObjectSmart(const QString& progId);

    /// Compares the program's version (oEXEApplication's properties Major, Minor and
    /// Revision) with the database's active version: an older program gets " (out of
    /// date)" on the main window's caption, and raises the text of
    /// ErrorMessageCurrentSystemVersionIsOutOfDate when a version newer than it requires an
    /// upgrade. A program newer than the database passes.
    static void CheckVersionUpgrade(const QObject& oEXEApplication);

    // --- Queries ---------------------------------------------------------------------

    /// The SQL that lists a class view, report or report total held by vClassView (a
    /// Variant holding the record, which receives the updated record). vParameters: a
    /// CollectionW of TClassAttribute records keyed by name, a VariantArray of positional
    /// values, or Empty. vFilterConditions, when given, wraps the statement as
    /// "SELECT * FROM (...) T WHERE <conditions> ORDER BY Value". vMaxRowCount >= 0 limits
    /// the rows. The record's Query.PreparedSQL receives the statement without ORDER BY and
    /// wrapping; automatic views get their parts generated, also into the metadata store.
    static QString BuildQueryByClassView(Variant& vClassView,
                                         const Variant& vParameters = Variant(),
                                         const Variant& vFilterConditions = Variant::missing(),
                                         std::int32_t vMaxRowCount = -1);
    static QString BuildQueryByClassView(TClassView& vClassView,
                                         const Variant& vParameters = Variant(),
                                         const Variant& vFilterConditions = Variant::missing(),
                                         std::int32_t vMaxRowCount = -1);
    static QString BuildQueryByClassView(TReport& vClassView,
                                         const Variant& vParameters = Variant(),
                                         const Variant& vFilterConditions = Variant::missing(),
                                         std::int32_t vMaxRowCount = -1);
    static QString BuildQueryByClassView(TReportTotal& vClassView,
                                         const Variant& vParameters = Variant(),
                                         const Variant& vFilterConditions = Variant::missing(),
                                         std::int32_t vMaxRowCount = -1);
    /// Generates the filter parameters and conditions of a view from the attributes of its
    /// BasedClass, in the metadata store. vClassView: a Variant holding a TClassView.
    static void BuildFilterAutomatically(const Variant& vClassView);
    static void BuildFilterAutomatically(const TClassView& vClassView);

    // --- Error collection and reporting ----------------------------------------------

    /// Translates and saves the error as the last error; adds nothing to the collection.
    static void SaveLastError(const QString& sErrorDescription, const QString& sErrorSource);
    /// Adds a record to the error collection and raises error 10 with it. With
    /// description and source both missing, the last saved error is used.
    [[noreturn]] static void RaiseError(const Variant& sErrorDescription = Variant::missing(),
                                        const Variant& sErrorSource = Variant::missing(),
                                        bool bDoVBErrorRaise = true,
                                        TErrorSignificance vErrorSignificance = SystemCritical,
                                        bool bIsDBConnectionError = false);
    /// Adds a record, shows the error window with the collected chain, logs it and
    /// empties the collection. Never raises.
    static void ShowError(const Variant& sErrorDescription = Variant::missing(),
                          const Variant& sErrorSource = Variant::missing(),
                          TErrorSignificance vErrorSignificance = SystemCritical);
    /// Shows a caught error: its chain is already collected, so only the window appears.
    static void ShowError(const Error& error);
    static void ClearErrorCollection();
    static void BackUpErrorCollection();
    static void RestoreErrorCollection();
    /// Number of records in the error collection.
    static int ErrorCount();
    /// The collected records, innermost first.
    static QList<TErrorDescription> ErrorRecords();
    /// The chain text of the collected records ("D: ...", "S:  ..." lines).
    static QString ErrorChainText();

    /// One trace line on the "kv" logging category.
    static void DebugPrint(const Variant& sMessage, const Variant& sModule = Variant::missing(),
                           const Variant& sFunction = Variant::missing(),
                           const Variant& sPoint = Variant::missing());
    static void ShowLastSQLQueryForGroupView(const QString& sSQLQuery);
    static void ShowXMLForClassView(const QString& sClassViewName);

    /// Shows frm modally; a failure is raised with the source
    /// "GlobalFunctions::prv_ShowModalForm".
    static void ShowModalForm(QWidget& frm);
    /// Shows frm as a window that behaves modally; never raises and empties the error
    /// collection afterwards.
    static void ShowNonModalFormAsModal(QWidget& frm);

    // --- Start-up and shutdown ------------------------------------------------------

    /// The whole start-up of a session: command line, splash window, the shared services,
    /// login, metadata check, main window, version check, enumerations and the business
    /// application's hooks. True when the user is logged in and the application runs;
    /// False ends the program (also for "-Embedding", a refused or cancelled login, the
    /// previous-instance question answered No, and every failure, which is shown).
    ///
    /// frmStartForm: the shell's start form (a widget offering the property ClassName and
    /// the invokable members Shoutdown(), AddWindowNode(caption, key),
    /// RemoveWindowNode(key), SetApplicationTitle(title) and QObject* navigationTree(),
    /// an INavigationTree); the main window takes it as its navigation panel after the
    /// login, calling its invokable Form_Load() first when it offers one.
    /// oEXEApplication: the program object with the properties Major, Minor, Revision,
    /// Path, EXEName and optionally Title and PrevInstance. oBusinessApplication must
    /// implement IApplication.
    static bool RunApplication(QWidget*& frmStartForm, QObject* oEXEApplication,
                               std::shared_ptr<QObject> oBusinessApplication,
                               const QString& strCommandLine = QString());
    /// Sets the system values ApplicationPath, StartPath, RegisterName and
    /// ApplicationTitle from the command-line arguments or the program object.
    static void prv_CheckCommandLine(const QObject& oEXEApplication);
    /// Creates the four shared services once per process, enables the main window's
    /// timers (loading the main window hidden) and records activity.
    static void Initialize();
    /// Ends the session: unloads every registered window (False when one refuses and
    /// bForceShutdown is not set), releases the user's object locks, closes the session
    /// row and the connections, and releases the shared references.
    static bool Destroy(bool bForceShutdown);
    /// No action.
    static void ShowMainForm();
    /// A forced end of the program has been requested; the start form's timer ends it.
    static bool IsForceShoutdownNeed();
    static void setIsForceShoutdownNeed(bool bValue);
    /// The business application of this session, as QObject and as IApplication.
    static std::shared_ptr<QObject> BusinessApplication();
    /// Raises a type mismatch for an object that does not implement IApplication.
    static void setBusinessApplication(std::shared_ptr<QObject> oBusinessApplication);

    // --- Splash window, status bar, activity -----------------------------------------

    /// Shows the splash window: modeless with a progress bar when Modal is missing,
    /// modally (the about box) when it is 1.
    static void ShowSplash(const QString& sMessage, const QString& sStatus,
                           const Variant& Modal = Variant::missing());
    /// Progress (at most 100) and status text of the splash window.
    static void SetProgress(int iPersent, const QString& sStatus);
    static void UnloadSplash();
    /// Text and tooltip of a panel (1-based) of the main window's status bar; a missing
    /// argument leaves that part alone. Never raises; empties the error collection.
    static void SetStatusPanelValue(int vPanNumber, const Variant& vText = Variant::missing(),
                                    const Variant& vToolTipText = Variant::missing());
    /// Records now as the last user activity, which the idle lock measures from.
    static void SaveLastMouseMoveTime();

    // --- Window placement ----------------------------------------------------------

    /// Placement of a window in the per-user settings, under the section of its
    /// ClassName. Positions are kept relative to the background window.
    static void SaveEditFormLocation(QWidget& frm);
    static void LoadEditFormLocation(QWidget& frm);
    static void SaveListFormLocation(QWidget& frm, bool bCorrectByBG = true);
    /// Never raises; empties the error collection.
    static void LoadListFormLocation(QWidget& frm, bool bOnlyLocation = false);
    static void SetCenterScreenOrientation(QWidget& frm);
    /// Waits, with growing pauses, until frm's child ObjectEdit (and with bWithGW its
    /// first GroupView) answers its ClassName; raises "Failed to load control." after
    /// five failed attempts.
    static void CheckLoadingControls(QWidget& frm, bool bWithGW = false);

    /// Whether database constraint errors are translated (setting
    /// "UseConstraintNameAsMessage"); the metadata store sets it whenever it loads.
    static void setUseConstraintNameAsMessage(bool on);

    /// Drops every piece of process-wide state. For test fixtures only.
    static void resetForTests();
};

} // namespace kv
