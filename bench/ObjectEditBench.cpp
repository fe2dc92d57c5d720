// ObjectEdit::DoEditObject of a demo order whose customer is a filtered reference
// (MasterViewType="WithFilter") over 100,000 customers: the panel must open within
// 150 ms and read none of the list, so its combo holds the stored customer alone.
//
//   kv_bench_objectedit [benchmark options]

#include <ObjectEdit.h>

#include <Common.h>
#include <DataCache.h>
#include <DataService.h>
#include <DatabaseInitializer.h>
#include <MetaData.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Rows inserted into Customer by prepare; the benchmark's comboItems counter is meant to stay the
// same however large this is.
constexpr int Customers = 100000;

// Members are destroyed in reverse order, so the services go before the temporary folder that
// holds their database.
struct Application
{
    QTemporaryDir dir;
    std::shared_ptr<kv::DataService> dataService;
    std::shared_ptr<kv::MetaData> metaData;
};

// Ends the process at once with status 1, without returning to the caller.
void fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::exit(1);
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read %1.").arg(path));
    return QString::fromUtf8(file.readAll());
}

// Keeps each file's path relative to from and creates its folders first; QFile::copy does not
// overwrite, so the target is expected to be a fresh folder.
void copyTree(const QString& from, const QString& to)
{
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            fail(QStringLiteral("Cannot copy %1.").arg(source));
    }
}

// The exact attribute text must be present; every occurrence gets MasterViewType="WithFilter"
// appended, and the file is rewritten in place.
void makeCustomerFiltered(const QString& metadataPath)
{
    QString text = readText(metadataPath);
    const QString from = QStringLiteral("MasterViewName=\"CustomerMasterList\" FieldWight=\"40\"");
    if (!text.contains(from))
        fail(QStringLiteral("The demo's order no longer names its customer list as expected."));
    text.replace(from, from + QStringLiteral(" MasterViewType=\"WithFilter\""));
    QFile file(metadataPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Cannot write %1.").arg(metadataPath));
    file.write(text.toUtf8());
}

// The demo is copied and edited before the path values point at it, the database is created before
// the data service connects, and MetaData is initialised and registered only after Setup.sql and
// the customers are in the database, with enums loaded last.
void prepare(Application& app)
{
    using kv::Common;
    const QString root = app.dir.path();
    copyTree(QStringLiteral(KV_DEMO_DIR), root + QStringLiteral("/app"));
    QDir().mkpath(root + QStringLiteral("/start/metadata"));
    QFile::copy(QStringLiteral(KV_SYSTEM_XML), root + QStringLiteral("/start/metadata/System.xml"));
    makeCustomerFiltered(root + QStringLiteral("/app/metadata/Information.xml"));
    Common::setSystemValue(QStringLiteral("ApplicationPath"), root + QStringLiteral("/app"));
    Common::setSystemValue(QStringLiteral("StartPath"), root + QStringLiteral("/start"));
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("ObjectEditBench"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Administrator"));
    Common::setSystemValue(QStringLiteral("CurrentUserID"), QStringLiteral("1"));
    // A SQLite file inside the temporary folder, so each run starts with an empty database.
    const QString dataSource = QStringLiteral("sqlite:") + root + QStringLiteral("/bench.db");
    kv::DatabaseInitializer::initialize(dataSource, QString());
    app.dataService = std::make_shared<kv::DataService>();
    app.dataService->setConnectionString(QString(), dataSource);
    Common::setServiceReference(QStringLiteral("DataService"), app.dataService);
    app.dataService->ExecuteScript(readText(root + QStringLiteral("/app/database/Setup.sql")));
    // The recursive query counts k from 1 to Customers and inserts names "Customer 1" to "Customer
    // 100000" in one statement.
    app.dataService->ExecuteScript(
        QStringLiteral("INSERT INTO [Customer] ([Name]) WITH RECURSIVE [n]([k]) AS (SELECT 1 "
                       "UNION ALL SELECT [k] + 1 FROM [n] WHERE [k] < %1) SELECT 'Customer ' || "
                       "[k] FROM [n];\n")
            .arg(Customers));
    app.metaData = std::make_shared<kv::MetaData>();
    app.metaData->Initialize();
    Common::setServiceReference(QStringLiteral("MetaData"), app.metaData);
    app.metaData->LoadEnums();
}

// Each iteration builds a new ObjectEdit and opens SalesOrder 3, so no state carries over between
// iterations; items keeps the count of the last one and stays 0 when the Customer control is not a
// combo box.
void BM_OpenOrderWithFilteredCustomer(benchmark::State& state)
{
    int items = 0;
    for (auto _ : state) {
        kv::ObjectEdit edit;
        edit.setClassName(QStringLiteral("SalesOrder"));
        edit.DoEditObject(kv::Variant(std::int32_t(3)));
        if (auto* combo = qobject_cast<QComboBox*>(edit.control(QStringLiteral("Customer"))))
            items = combo->count();
    }
    // Items of the customer combo: the stored customer alone, whatever the table holds.
    state.counters["comboItems"] = items;
}
// Reported in milliseconds.
BENCHMARK(BM_OpenOrderWithFilteredCustomer)->Unit(benchmark::kMillisecond);

} // namespace

// QApplication must exist before any widget is built, and prepare runs before
// benchmark::Initialize, so setup time is not measured.
int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the benchmark runs without a display, unless the
    // environment already chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Application app;
    prepare(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Clears the shared state of Common, MetaData and DataCache once the benchmarks have run.
    kv::Common::resetForTests();
    kv::MetaData::resetForTests();
    kv::DataCache::resetSharedCacheForTests();
    return 0;
}
