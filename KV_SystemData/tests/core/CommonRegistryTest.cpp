/*
 * Checks the process-wide registry in Common: named system values, service and window references,
 * cached metadata settings, system strings, the system parameter list loaded through a data
 * service, and retried object creation. Each test starts from the state CoreFixture resets, so
 * values set in one test never reach the next. References such as MetaData and DataService exist
 * only after a test publishes them. Failures are checked in two ways: errorOf gives back the
 * raised Error, and sources() lists the Source of each record left in the error collection.
 */
#include "CoreFixture.h"

#include <CollectionW.h>
#include <FakeRecordset.h>
#include <IDataService.h>

#include <QTextEdit>
#include <QWidget>

using kv::Common;
using kv::Error;
using kv::Variant;
using kv::testing::FakeRecordset;

namespace {

// Adds nothing to CoreFixture; the separate name groups the registry tests.
class CommonRegistryTest : public kv::testing::CoreFixture
{};

/// A data service that hands out one prepared recordset and remembers what it was asked.
class FakeDataService : public QObject, public kv::IDataService
{
public:
    // Returned as is by GetClassViewRecordset. It stays null until a test calls serve.
    std::shared_ptr<FakeRecordset> recordset;
    // Copies of the arguments of the most recent GetClassViewRecordset call, so a test can check
    // which view, parameters and row limit the loader asked for.
    kv::TClassView lastView;
    Variant lastParameters;
    int lastMaxRowCount = 0;

    // Gives no recordset; only GetClassViewRecordset is prepared with data.
    std::shared_ptr<kv::Recordset> ExecuteSQL(const QString&, const Variant&,
                                              const QString&) override
    {
        return nullptr;
    }
    std::shared_ptr<kv::Recordset> LoadEnumValues(const QString&) override { return nullptr; }
    std::shared_ptr<kv::Recordset> GetMasterRecordset(const QString&, const kv::TClassAttribute&,
                                                      QObject*, const Variant&) override
    {
        return nullptr;
    }
    // Records the request, then hands out the prepared recordset, the same object on every call,
    // so a test can check afterwards whether the caller closed it.
    std::shared_ptr<kv::Recordset> GetClassViewRecordset(const kv::TClassView& classView,
                                                         const Variant& parameters,
                                                         int maxRowCount) override
    {
        lastView = classView;
        lastParameters = parameters;
        lastMaxRowCount = maxRowCount;
        return recordset;
    }
    void InitializeService() override {}
    void TestConnection(const QString&) override {}
};

// The name is trimmed before the lookup, so " CurrentUser " finds the value. The match keeps case,
// so "currentuser" raises and leaves two records: the inner source first, then the
// GlobalFunctions-qualified one.
TEST_F(CommonRegistryTest, ValueNamesAreTrimmedButCompareWithCase)
{
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("admin"));
    EXPECT_EQ(Common::SystemValue(QStringLiteral(" CurrentUser ")), "admin");
    // A successful read adds nothing to the error collection.
    EXPECT_EQ(Common::ErrorCount(), 0);

    const Error e = errorOf([] { Common::SystemValue(QStringLiteral("currentuser")); });
    EXPECT_EQ(e.description(), "Required system value not found. Value: currentuser");
    EXPECT_EQ(sources(), QStringList({"GetSystemValue", "GlobalFunctions::GetSystemValue"}));
}

// Every known value name reads as an empty string until it is set, and a set value comes back as
// text. The 32-bit integer 42 reads as "42" and the boolean true as "True".
TEST_F(CommonRegistryTest, EveryValueStartsEmptyAndStoresText)
{
    const QStringList names = {
        "ApplicationPath", "StartPath",   "RegisterName",  "ApplicationTitle",        "Version",
        "Build",           "CurrentUser", "CurrentUserID", "CurrentUserAuditEnabled", "LastSQL"};
    for (const QString& name : names) {
        EXPECT_EQ(Common::SystemValue(name), QString()) << name.toStdString();
        Common::setSystemValue(name, Variant(std::int32_t(42)));
        EXPECT_EQ(Common::SystemValue(name), "42") << name.toStdString();
    }
    Common::setSystemValue(QStringLiteral("CurrentUserAuditEnabled"), Variant(true));
    EXPECT_EQ(Common::SystemValue(QStringLiteral("CurrentUserAuditEnabled")), "True");

    // A name outside the list cannot be set either; the error is raised under the qualified setter
    // source, with the inner record first.
    const Error e = errorOf([] { Common::setSystemValue(QStringLiteral("Nope"), Variant("x")); });
    EXPECT_EQ(e.source(), "GlobalFunctions::SetSystemValue");
    EXPECT_EQ(sources(), QStringList({"SetSystemValue", "GlobalFunctions::SetSystemValue"}));
}

// In a fresh process only ADOConnections, CheckConnections and CommandLineArguments report as set.
// The lookup trims the name but keeps case, so " ADOConnections " is found and "metadata" is not.
// Checking never adds an error record.
TEST_F(CommonRegistryTest, CheckSystemReferenceInAFreshProcess)
{
    // Each case pairs a name with whether CheckSystemReference should report it as set.
    const struct
    {
        const char* name;
        bool set;
    } cases[] = {
        {"ADOConnections", true},   {"CheckConnections", true}, {"CommandLineArguments", true},
        {" ADOConnections ", true}, {"MetaData", false},        {"DataService", false},
        {"Security", false},        {"FormRefresher", false},   {"MainForm", false},
        {"StartForm", false},       {"SystemEvents", false},    {"Unknown", false},
        {"metadata", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Common::CheckSystemReference(QString::fromLatin1(c.name)), c.set) << c.name;
    EXPECT_EQ(Common::ErrorCount(), 0);
}

// A service name is known but unset until published, so reading it raises "not created".
// setSystemReference refuses it with "not found", and only publishing through setServiceReference
// makes it set. An unknown name raises "not found" on read.
TEST_F(CommonRegistryTest, ServicesRaiseUntilPublishedAndCannotBeSetDirectly)
{
    Error e = errorOf([] { Common::SystemReference(QStringLiteral("MetaData")); });
    EXPECT_EQ(e.description(), "Required system reference not created. Name: MetaData");
    EXPECT_EQ(sources(),
              QStringList({"GetSystemReference", "GlobalFunctions::GetSystemReference"}));
    // Cleared so that sources() shows only the records of the next failure.
    Common::ClearErrorCollection();

    e = errorOf([this] { Common::setSystemReference(QStringLiteral("MetaData"), metaData); });
    EXPECT_EQ(e.description(), "Required system reference not found. Name: MetaData");
    EXPECT_EQ(sources(),
              QStringList({"SetSystemReference", "GlobalFunctions::SetSystemReference"}));
    EXPECT_FALSE(Common::CheckSystemReference(QStringLiteral("MetaData")));

    publishMetaData();
    EXPECT_TRUE(Common::CheckSystemReference(QStringLiteral("MetaData")));
    // SystemReferenceAs returns the reference as the requested interface; the pointer must be the
    // published double itself.
    EXPECT_EQ(Common::SystemReferenceAs<kv::IMetaData>(QStringLiteral("MetaData")).get(),
              metaData.get());

    Common::ClearErrorCollection();
    e = errorOf([] { Common::SystemReference(QStringLiteral("Bogus")); });
    EXPECT_EQ(e.description(), "Required system reference not found. Name: Bogus");
}

// Once MetaData is published, each error text is read from its system strings by key and the name
// is appended, so "X" gives "No value: X".
TEST_F(CommonRegistryTest, ErrorTextsComeFromSystemStringsOnceTheMetadataHasThem)
{
    metaData->strings = {{"ErrorMessageRequiredSystemValueNotFound", "No value: "},
                         {"ErrorMessageRequiredSystemObjectNotFound", "No reference: "},
                         {"ErrorMessageRequiredSystemObjectNotCreated", ""}};
    publishMetaData();
    EXPECT_EQ(errorOf([] { Common::SystemValue(QStringLiteral("X")); }).description(),
              "No value: X");
    EXPECT_EQ(errorOf([] { Common::SystemReference(QStringLiteral("Y")); }).description(),
              "No reference: Y");
    // An empty string falls back to the built-in text.
    EXPECT_EQ(errorOf([] { Common::SystemReference(QStringLiteral("Security")); }).description(),
              "Required system reference not created. Name: Security");
}

// The collection references exist without being set, and the same object comes back on each read.
// setSystemReference may replace a collection with another CollectionW. An object of any other
// type is refused with TypeMismatch.
TEST_F(CommonRegistryTest, CollectionsAreCreatedOnFirstUseAndCanBeReplaced)
{
    const auto first = Common::SystemReferenceAs<kv::CollectionW>(QStringLiteral("ADOConnections"));
    ASSERT_TRUE(first);
    first->Add(Variant("conn"), Variant("a"));
    EXPECT_EQ(Common::SystemReferenceAs<kv::CollectionW>(QStringLiteral("ADOConnections")), first);

    auto replacement = std::make_shared<kv::CollectionW>();
    Common::setSystemReference(QStringLiteral("CommandLineArguments"), replacement);
    EXPECT_EQ(
        Common::SystemReferenceAs<kv::CollectionW>(QStringLiteral("CommandLineArguments")).get(),
        replacement.get());

    const Error e = errorOf([] {
        Common::setSystemReference(QStringLiteral("CheckConnections"), std::make_shared<QObject>());
    });
    EXPECT_EQ(e.number(), kv::ErrorNumber::TypeMismatch);
}

// A window reference does not keep the window alive. After the QWidget is deleted the reference
// reads as unset, and a read raises "not created" as for a name never set.
TEST_F(CommonRegistryTest, WindowReferencesEmptyThemselvesWhenTheWindowGoes)
{
    auto* window = new QWidget;
    Common::setSystemReference(QStringLiteral("MainForm"), window);
    EXPECT_TRUE(Common::CheckSystemReference(QStringLiteral("MainForm")));
    EXPECT_EQ(Common::SystemReference(QStringLiteral("MainForm")).get(), window);
    delete window;
    EXPECT_FALSE(Common::CheckSystemReference(QStringLiteral("MainForm")));
    EXPECT_EQ(errorOf([] { Common::SystemReference(QStringLiteral("MainForm")); }).description(),
              "Required system reference not created. Name: MainForm");
}

// Each setSystemEventsReference call replaces the object set before it, so the second one is
// returned. setServiceReference refuses MainForm, which takes a window, and the error text ends
// with the name.
TEST_F(CommonRegistryTest, SystemEventsIsTheObjectRegisteredLast)
{
    auto first = std::make_shared<kv::testing::FakeSystemEvents>();
    auto second = std::make_shared<kv::testing::FakeSystemEvents>();
    Common::setSystemEventsReference(first);
    Common::setSystemEventsReference(second);
    EXPECT_EQ(Common::SystemReference(QStringLiteral("SystemEvents")).get(), second.get());
    EXPECT_TRUE(errorOf([&] { Common::setServiceReference(QStringLiteral("MainForm"), first); })
                    .description()
                    .endsWith("MainForm"));
}

// Settings are read from the metadata once per name, with section "Setting" and attribute "Value",
// and the cached value is reused even when it is an empty string. The name is trimmed first, so "
// Theme " and "Theme" share one read. The metadata is not published here, yet its reads are
// counted through the double that CoreFixture registers with ObjectFactory.
TEST_F(CommonRegistryTest, SettingsAreReadOnceAndCachedEvenWhenEmpty)
{
    metaData->settings = {{"Theme", "Dark"}, {"Blank", ""}};
    EXPECT_EQ(Common::SystemSetting(QStringLiteral(" Theme ")).toString(), "Dark");
    EXPECT_EQ(Common::SystemSetting(QStringLiteral("Theme")).toString(), "Dark");
    EXPECT_EQ(Common::SystemSetting(QStringLiteral("Blank")).toString(), "");
    EXPECT_EQ(Common::SystemSetting(QStringLiteral("Blank")).toString(), "");
    // Two reads for four requests: one for each distinct name.
    EXPECT_EQ(metaData->settingReads, QStringList({"Theme/Setting/Value", "Blank/Setting/Value"}));

    // A reload of the metadata empties the cache: the next request reads again.
    metaData->settings["Blank"] = "filled";
    Common::clearSettingsCache();
    EXPECT_EQ(Common::SystemSetting(QStringLiteral("Blank")).toString(), "filled");
    EXPECT_EQ(metaData->settingReads.size(), 3);
}

// A missing setting is not cached. Each request reads the metadata again and raises the double's
// not-found text, so the two requests give two reads.
TEST_F(CommonRegistryTest, AMissingSettingRaisesOnEveryRequest)
{
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(errorOf([] { Common::SystemSetting(QStringLiteral("Absent")); }).description(),
                  "Metadata item not found: Absent");
    EXPECT_EQ(metaData->settingReads.size(), 2);
}

// setSystemSetting writes only to the cache. It overrides a value already read and adds a name the
// metadata lacks. The double's map keeps "A", and only the first read of Mode reached it.
TEST_F(CommonRegistryTest, SettingLetChangesOnlyTheCache)
{
    metaData->settings = {{"Mode", "A"}};
    EXPECT_EQ(Common::SystemSetting(QStringLiteral("Mode")).toString(), "A");
    Common::setSystemSetting(QStringLiteral("Mode"), Variant("B"));
    Common::setSystemSetting(QStringLiteral("Fresh"), Variant("C"));
    EXPECT_EQ(Common::SystemSetting(QStringLiteral("Mode")).toString(), "B");
    EXPECT_EQ(Common::SystemSetting(QStringLiteral("Fresh")).toString(), "C");
    EXPECT_EQ(metaData->settings.value("Mode"), "A");
    EXPECT_EQ(metaData->settingReads.size(), 1);
}

// Before MetaData is published, SystemString returns an empty string without raising, even though
// the double holds the string. Afterwards names are trimmed, and a missing name raises a single
// record under the qualified source.
TEST_F(CommonRegistryTest, SystemStringIsEmptyBeforeTheMetadataAndRaisesForMissingNamesAfter)
{
    metaData->strings = {{"Hello", "Привет"}};
    EXPECT_EQ(Common::SystemString(QStringLiteral("Hello")), QString());
    EXPECT_EQ(Common::ErrorCount(), 0);

    publishMetaData();
    EXPECT_EQ(Common::SystemString(QStringLiteral(" Hello ")), QStringLiteral("Привет"));
    errorOf([] { Common::SystemString(QStringLiteral("Missing")); });
    EXPECT_EQ(sources(), QStringList({"GlobalFunctions::GetSystemString"}));
}

// Publishes metadata with the SystemParameterList view and the empty-list error text, then sets
// FakeDataService as DataService so that ReadSystemSettings can run. Each test chooses the rows
// with serve.
class CommonParametersTest : public kv::testing::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // Only the name is set here; the first parameters test checks that the view reaches the
        // data service with BasedClass "SystemParameter".
        kv::TClassView view;
        view.Name = QStringLiteral("SystemParameterList");
        metaData->classViews.insert(view.Name, view);
        metaData->strings = {{"ErrorMessageSystemParametersIsEmpty", "No parameters"}};
        publishMetaData();
        dataService = std::make_shared<FakeDataService>();
        Common::setServiceReference(QStringLiteral("DataService"), dataService);
    }

    // Prepares the recordset, with columns ID, Name and Value, that the next GetClassViewRecordset
    // call returns; it replaces any earlier one.
    void serve(QList<QList<Variant>> rows)
    {
        dataService->recordset =
            std::make_shared<FakeRecordset>(QStringList{"ID", "Name", "Value"}, std::move(rows));
    }

    std::shared_ptr<FakeDataService> dataService;
};

// ReadSystemSettings asks for the SystemParameterList view based on SystemParameter, passing an
// empty array of parameters and a row limit of -1, and closes the recordset when done. Parameter
// names compare without case, a null value reads as an empty string, and LogoutTime gives the
// LogoutTime row as a number.
TEST_F(CommonParametersTest, LoadsNameValuePairsAndTheLogoutTime)
{
    serve({{1, "LogoutTime", "15"}, {2, "MinPasswordLength", "6"}, {3, "Note", Variant::null()}});
    Common::ReadSystemSettings();

    EXPECT_EQ(dataService->lastView.Name, "SystemParameterList");
    EXPECT_EQ(dataService->lastView.BasedClass.toString(), "SystemParameter");
    EXPECT_TRUE(dataService->lastParameters.isArray());
    EXPECT_TRUE(dataService->lastParameters.toArray().items.empty());
    EXPECT_EQ(dataService->lastMaxRowCount, -1);
    EXPECT_TRUE(dataService->recordset->isClosed());

    EXPECT_EQ(Common::SystemParameter(QStringLiteral("minpasswordlength")).toString(), "6");
    EXPECT_EQ(Common::SystemParameter(QStringLiteral("Note")).toString(), "");
    EXPECT_EQ(Common::LogoutTime(), 15);
    // An unknown name raises the collection's missing-key text.
    EXPECT_EQ(errorOf([] { Common::SystemParameter(QStringLiteral("Absent")); }).description(),
              "Item with key or index<Absent> not exist.");

    // Loading again replaces the parameters instead of colliding with them.
    serve({{1, "LogoutTime", "30"}});
    Common::ReadSystemSettings();
    EXPECT_EQ(Common::LogoutTime(), 30);
    // MinPasswordLength was not in the second load, so it no longer exists.
    EXPECT_THROW(Common::SystemParameter(QStringLiteral("MinPasswordLength")), Error);
}

// Values that fail their check are replaced by a default and listed in one message window. The
// queued handler copies that window's txtMessage text and returns 0. Each entry reads as name =
// "raw", default, with the allowed range after it where there is one: LogoutTime 70000 becomes 30,
// and MinPasswordLength 21 becomes 8 (0 - 20). Accepted values such as CRCRequired are not listed,
// and nothing reaches the error collection.
TEST_F(CommonParametersTest, UnusableValueIsReportedAndItsDefaultUsed)
{
    QString shown;
    dialogs.queueWindow([&](QWidget& window) {
        if (auto* text = window.findChild<QTextEdit*>(QStringLiteral("txtMessage")))
            shown = text->toPlainText();
        return 0;
    });
    serve({{1, "LogoutTime", "70000"},
           {2, "CRCRequired", "True"},
           {3, "MinPasswordLength", "21"},
           {4, "PasswordExp", "21"}});
    Common::ReadSystemSettings();
    EXPECT_EQ(Common::LogoutTime(), 30);
    EXPECT_EQ(Common::SystemParameter(QStringLiteral("LogoutTime")).toString(), "30");
    EXPECT_EQ(Common::SystemParameter(QStringLiteral("CRCRequired")).toString(), "True");
    // No password can be longer than 20 characters, so 21 would lock everybody out.
    EXPECT_EQ(Common::SystemParameter(QStringLiteral("MinPasswordLength")).toString(), "8");
    EXPECT_EQ(Common::SystemParameter(QStringLiteral("PasswordExp")).toString(), "21");
    EXPECT_TRUE(shown.contains(QStringLiteral("LogoutTime = \"70000\", 30")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("MinPasswordLength = \"21\", 8 (0 - 20)")))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("CRCRequired")));
    EXPECT_EQ(Common::ErrorCount(), 0);
}

// Both failures are raised under GlobalFunctions::ReadSystemSettings, and the recordset is closed
// either way. An empty list raises the metadata text for ErrorMessageSystemParametersIsEmpty,
// after a record under the bare "GlobalFunctions::" source. Names that differ only in case, "A"
// and "a", collide as a duplicate key and leave one record.
TEST_F(CommonParametersTest, FailuresAreSavedAndRaisedUnderTheProcedureSource)
{
    const struct
    {
        QList<QList<Variant>> rows;
        QString description;
        QStringList sources;
    } cases[] = {
        {{}, "No parameters", {"GlobalFunctions::", "GlobalFunctions::ReadSystemSettings"}},
        {{{1, "A", "1"}, {2, "a", "2"}},
         "Item with key <a> already exist.",
         {"GlobalFunctions::ReadSystemSettings"}},
    };
    for (const auto& c : cases) {
        Common::ClearErrorCollection();
        serve(c.rows);
        const Error e = errorOf([] { Common::ReadSystemSettings(); });
        EXPECT_EQ(e.description(), c.description);
        EXPECT_EQ(e.source(), "GlobalFunctions::ReadSystemSettings");
        EXPECT_EQ(sources(), c.sources) << c.description.toStdString();
        EXPECT_TRUE(dataService->recordset->isClosed());
    }
}

// With DataService set to null, the read raises "not created" for it, and the last record names
// ReadSystemSettings as its source.
TEST_F(CommonParametersTest, WithoutADataServiceTheMissingReferenceIsReported)
{
    Common::setServiceReference(QStringLiteral("DataService"), nullptr);
    const Error e = errorOf([] { Common::ReadSystemSettings(); });
    EXPECT_EQ(e.description(), "Required system reference not created. Name: DataService");
    EXPECT_EQ(sources().last(), "GlobalFunctions::ReadSystemSettings");
}

// An unregistered ProgID fails each attempt, and the fake clock records three pauses of 100
// between the attempts. The error is then raised with an empty source and a single record. Once
// the metadata holds ErrorMessageCantCreateObject, that text comes before the ProgID.
TEST_F(CommonRegistryTest, CreateObjectSmartTriesFourTimesThenRaises)
{
    const Error e = errorOf([] { Common::CreateObjectSmart(QStringLiteral("No.Such")); });
    EXPECT_EQ(clock.sleeps(), QList<int>({100, 100, 100}));
    EXPECT_EQ(e.description(), "Can't create object. ProgID: No.Such");
    EXPECT_EQ(e.source(), "");
    EXPECT_EQ(sources(), QStringList({""}));

    metaData->strings = {{"ErrorMessageCantCreateObject", "Cannot create "}};
    publishMetaData();
    EXPECT_EQ(errorOf([] { Common::CreateObjectSmart(QStringLiteral("No.Such")); }).description(),
              "Cannot create No.Such");
}

// The factory throws on its first two calls, so creation succeeds on the third after two pauses,
// and the failed attempts leave no error records.
TEST_F(CommonRegistryTest, CreateObjectSmartStopsAtTheFirstSuccess)
{
    int calls = 0;
    kv::ObjectFactory::registerClass(QStringLiteral("Test.Flaky"),
                                     [&calls]() -> std::shared_ptr<QObject> {
                                         if (++calls < 3)
                                             throw Error(429, QStringLiteral("not yet"));
                                         return std::make_shared<QObject>();
                                     });
    EXPECT_TRUE(Common::CreateObjectSmart(QStringLiteral("Test.Flaky")));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(clock.sleeps(), QList<int>({100, 100}));
    EXPECT_EQ(Common::ErrorCount(), 0);
    // Unregistered so that the factory no longer holds a lambda bound to this test's local
    // counter.
    kv::ObjectFactory::unregisterClass(QStringLiteral("Test.Flaky"));
}

} // namespace
