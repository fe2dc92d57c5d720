/*
 * Gives each query-builder test a fresh process state and its own loaded copy of the sales
 * metadata. SetUp first clears the global services, the metadata, the shared cache and the
 * permission provider. It then copies the start and app metadata into a temporary folder, rewrites
 * the System.xml checksum and points StartPath and ApplicationPath there. Finally it initializes
 * MetaData and publishes it, together with a MasterDataService, as service references. Tests reach
 * the same objects through metaData and dataService, and may reload enumerations or patch
 * System.xml. TearDown clears the process state again, so the next test starts empty.
 */
#pragma once

#include <ErrorOf.h>

#include "FakeRecordset.h"
#include "ScriptedDialogs.h"

#include <Common.h>
#include <DataCache.h>
#include <Error.h>
#include <IDataService.h>
#include <MetaData.h>
#include <MetaDataCrc.h>
#include <PermissionRestriction.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kv::testing {

/// A data service that serves enumerations and master lists and remembers every master
/// list it was asked for.
class MasterDataService : public QObject, public IDataService
{
public:
    // One recorded GetMasterRecordset call: the attribute and filter value are stored by value,
    // the data object only as the raw pointer that was received.
    struct MasterCall
    {
        QString className;
        TClassAttribute attribute;
        QObject* dataObject = nullptr;
        Variant filterValue;
    };

    /// Rows of EnumName, Value, ID.
    QList<QList<Variant>> enumRows;
    /// Column names of every master list.
    QStringList masterColumns{QStringLiteral("ID"), QStringLiteral("Value")};
    /// Rows of a master list by MasterViewName, else MasterClassName; none when absent.
    QMap<QString, QList<QList<Variant>>> masterRows;
    // Appended on every GetMasterRecordset call, including calls that then throw masterFailure.
    QList<MasterCall> masterCalls;
    /// Raised by GetMasterRecordset when set.
    std::optional<Error> masterFailure;

    // Answers any statement with a recordset that has no columns and no rows.
    std::shared_ptr<Recordset> ExecuteSQL(const QString&, const Variant&, const QString&) override
    {
        return std::make_shared<FakeRecordset>(QStringList{}, QList<QList<Variant>>{});
    }
    std::shared_ptr<Recordset> LoadEnumValues(const QString&) override
    {
        return std::make_shared<FakeRecordset>(
            QStringList{QStringLiteral("EnumName"), QStringLiteral("Value"), QStringLiteral("ID")},
            enumRows);
    }
    std::shared_ptr<Recordset> GetMasterRecordset(const QString& className,
                                                  const TClassAttribute& attribute,
                                                  QObject* dataObject,
                                                  const Variant& filterValue) override
    {
        // Recorded before the failure check, so a test can inspect the arguments of a call that
        // raised.
        masterCalls.append({className, attribute, dataObject, filterValue});
        if (masterFailure)
            throw *masterFailure;
        // A blank or whitespace-only MasterViewName falls back to the class name: a view name of "
        // " with class "Customer" reads masterRows["Customer"]. An absent key yields masterColumns
        // with no rows.
        const QString key = attribute.MasterViewName.trimmed().isEmpty() ? attribute.MasterClassName
                                                                         : attribute.MasterViewName;
        return std::make_shared<FakeRecordset>(masterColumns, masterRows.value(key));
    }
    std::shared_ptr<Recordset> GetClassViewRecordset(const TClassView&, const Variant&,
                                                     int) override
    {
        return std::make_shared<FakeRecordset>(QStringList{}, QList<QList<Variant>>{});
    }
    void InitializeService() override {}
    void TestConnection(const QString&) override {}
};

/// The sales metadata of data/querybuilder copied to a temporary folder and loaded, a
/// MasterDataService published as "DataService", no permission provider and an empty
/// shared master-value cache.
class QueryBuilderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before anything else, so values published by an earlier test in this process cannot
        // reach this one.
        resetProcessState();
        ASSERT_TRUE(m_dir.isValid());
        const QString data = QStringLiteral(KV_TEST_DATA_DIR "/querybuilder");
        for (const QString& folder :
             {QStringLiteral("/start/metadata"), QStringLiteral("/app/metadata")})
            copyFolder(data + folder, m_dir.path() + folder);
        // The copied System.xml gets a checksum computed from its own content before Initialize
        // reads the metadata.
        stampSystemCrc();
        Common::setSystemValue(QStringLiteral("StartPath"),
                               m_dir.path() + QStringLiteral("/start"));
        Common::setSystemValue(QStringLiteral("ApplicationPath"),
                               m_dir.path() + QStringLiteral("/app"));
        Common::setSystemValue(QStringLiteral("ApplicationTitle"),
                               QStringLiteral("QueryBuilderTests"));
        metaData = std::make_shared<MetaData>();
        // Runs only after the paths above are set; a fatal assertion here ends SetUp, and gtest
        // then skips the test body.
        ASSERT_NO_THROW(metaData->Initialize());
        Common::setServiceReference(QStringLiteral("MetaData"), metaData);
        dataService = std::make_shared<MasterDataService>();
        Common::setServiceReference(QStringLiteral("DataService"), dataService);
    }

    void TearDown() override { resetProcessState(); }

    /// Loads the enumerations from enumRows through the published data service.
    void loadEnums(QList<QList<Variant>> rows)
    {
        // LoadEnums reads through the published data service, so the rows must be stored before
        // the call.
        dataService->enumRows = std::move(rows);
        metaData->LoadEnums();
    }

    /// Replaces text in the copied framework file, writes its CRC again and reloads.
    void replaceInSystemFile(const QString& from, const QString& to)
    {
        const QString path = systemFile();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        // Fails when the text is absent, so a mistyped pattern cannot silently leave the file
        // unchanged; replace then changes every occurrence, not just the first.
        ASSERT_TRUE(text.contains(from)) << from.toStdString();
        text.replace(from, to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        // The content has changed, so the checksum is written again before the same MetaData
        // object reloads.
        stampSystemCrc();
        ASSERT_NO_THROW(metaData->Initialize());
    }

    // Returns a local copy of the named view with BasedClass set; the loaded metadata itself is
    // not changed.
    TClassView classView(const QString& name, const QString& basedClass)
    {
        TClassView view = metaData->GetClassViewProperties(name);
        view.BasedClass = basedClass;
        return view;
    }

    // Lets test bodies call errorOf unqualified; the work is done by the free helper of the same
    // name.
    static Error errorOf(const std::function<void()>& call) { return testing::errorOf(call); }

    /// Sources of the error collection, innermost first.
    static QStringList errorSources()
    {
        QStringList sources;
        for (const TErrorDescription& record : Common::ErrorRecords())
            sources.append(record.Source);
        return sources;
    }

    std::shared_ptr<MetaData> metaData;
    std::shared_ptr<MasterDataService> dataService;
    ScriptedDialogs dialogs;

private:
    // Shared by SetUp and TearDown; passing an empty provider leaves no permission provider set.
    static void resetProcessState()
    {
        Common::resetForTests();
        MetaData::resetForTests();
        DataCache::resetSharedCacheForTests();
        PermissionRestriction::setProvider({});
    }

    QString systemFile() const
    {
        return m_dir.path() + QStringLiteral("/start/metadata/System.xml");
    }

    void stampSystemCrc()
    {
        const QString path = systemFile();
        // Stores the System-kind checksum computed from the file's current bytes.
        MetaDataCrc::write(path, MetaDataCrc::ofFile(path, Checksum::Kind::System).computed);
    }

    // Copies only the files directly inside from, not its subfolders; mkpath creates any missing
    // parent folders.
    static void copyFolder(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        for (const QString& name : QDir(from).entryList(QDir::Files))
            QFile::copy(from + u'/' + name, to + u'/' + name);
    }

    // Removed together with its contents when the fixture is destroyed, and gtest builds a new
    // fixture for each test, so every test works in its own folder.
    QTemporaryDir m_dir;
};

} // namespace kv::testing
