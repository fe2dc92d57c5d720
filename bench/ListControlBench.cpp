// GroupView::LoadData of a class view beside a bare read of the same statement with
// SQLite's C API into strings, in one run; plus the grid's memory for the rows against
// the size of their text; and the find bar's search over the loaded rows (a search
// must answer within 50 ms on 100,000 rows).
//
//   kv_bench_listcontrol [--application DIR --classview NAME --class NAME]
//                        [--datasource sqlite:PATH|postgresql://...] [benchmark options]
//
// Without arguments it generates an application with one class view of 100,000 rows of
// 8 columns (texts, numbers, dates) on a fresh SQLite database. The data source follows
// the program's rules: the argument, else KV_DATA_SOURCE.

#include <FlexGrid.h>
#include <GroupView.h>

#include "MedianReporter.h"

#include <Common.h>
#include <DataService.h>
#include <DatabaseInitializer.h>
#include <IDataService.h>
#include <MetaData.h>
#include <Recordset.h>
#include <UserSettings.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int GeneratedRows = 100000;

struct Options
{
    QString application;
    QString classView = QStringLiteral("BenchRows");
    QString className = QStringLiteral("BenchRow");
    QString dataSource;
};

struct Results
{
    int rows = 0;
    std::size_t gridBytes = 0;
    std::size_t rawTextBytes = 0;
    QString rawError;
};

Options g_options;
Results g_results;
QString g_sql;

const char* GeneratedApplication = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaStorage>
  <Settings><Setting Name="CRC" Value=""/></Settings>
  <Strings/>
  <Menus><Menu Name="Default"/></Menus>
  <Classes><Class Name="BenchRow" TableName="BenchRows"/></Classes>
  <ClassViews>
    <ClassView ClassViewName="BenchRows" Caption="Bench rows" MaxRowCount="1000000">
      <Query SelectPart="SELECT [ID], [Name], [Code], [Amount], [Quantity], [Created], [Shipped], [Note]" FromPart="FROM [BenchRows]" OrderPart="ORDER BY [ID]"/>
    </ClassView>
  </ClassViews>
  <Reports/>
  <PrintForms/>
</MetaStorage>
)xml";

void fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::exit(1);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write ") + path);
    file.write(content);
}

void generate(const QTemporaryDir& dir)
{
    const QString app = dir.filePath(QStringLiteral("app"));
    writeFile(app + QStringLiteral("/metadata/Information.xml"), GeneratedApplication);
    writeFile(app + QStringLiteral("/metadata/Localization.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MetaStorage><Strings/></MetaStorage>");
    g_options.application = app;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    g_options.dataSource = QStringLiteral("sqlite:") + db;
    kv::DatabaseInitializer::initialize(g_options.dataSource, QString());
    sqlite3* handle = nullptr;
    sqlite3_open(db.toUtf8().constData(), &handle);
    const char* script =
        "CREATE TABLE BenchRows (ID integer PRIMARY KEY, Name varchar(40), Code varchar(10), "
        "Amount float, Quantity int, Created datetime, Shipped datetime, Note varchar(100));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
        "INSERT INTO BenchRows SELECT i, 'Customer ' || i, 'C-' || (i % 9973), "
        "(i * 37 % 100000) / 100.0, i % 250, "
        "datetime('2026-01-01', '+' || (i % 365) || ' days', '+' || (i % 86400) || ' seconds'), "
        "date('2026-01-01', '+' || (i % 400) || ' days'), "
        "CASE WHEN i % 3 = 0 THEN NULL ELSE 'Deliver to gate ' || (i % 17) || ', ring twice' END "
        "FROM n;";
    char* error = nullptr;
    if (sqlite3_exec(handle, script, nullptr, nullptr, &error) != SQLITE_OK)
        fail(QString::fromUtf8(error));
    sqlite3_close(handle);
}

void setUpServices()
{
    using kv::Common;
    Common::setSystemValue(QStringLiteral("StartPath"), QCoreApplication::applicationDirPath());
    Common::setSystemValue(QStringLiteral("ApplicationPath"), g_options.application);
    Common::setSystemValue(QStringLiteral("ApplicationTitle"), QStringLiteral("ListControlBench"));
    Common::setSystemValue(QStringLiteral("CurrentUser"), QStringLiteral("Administrator"));
    // The list's own writes (event log, settings) stay out of the measured database.
    Common::setSystemValue(QStringLiteral("CurrentUserAuditEnabled"), QStringLiteral("False"));
    auto service = std::make_shared<kv::DataService>();
    service->setConnectionString(QString(), g_options.dataSource);
    Common::setServiceReference(QStringLiteral("DataService"), service);
    auto metaData = std::make_shared<kv::MetaData>();
    metaData->Initialize();
    Common::setServiceReference(QStringLiteral("MetaData"), metaData);
}

/// The statement as SQLite reads it: T-SQL's TOP n becomes a LIMIT.
QString sqliteStatement(QString sql)
{
    static const QRegularExpression top(QStringLiteral("\\bTOP\\s*\\(?\\s*(\\d+)\\s*\\)?"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = top.match(sql);
    if (!match.hasMatch())
        return sql;
    sql.remove(match.capturedStart(), match.capturedLength());
    return sql + QStringLiteral(" LIMIT ") + match.captured(1);
}

void loadData(benchmark::State& state)
{
    kv::GroupView view;
    view.resize(1000, 700);
    view.show();
    view.setClassViewName(g_options.classView);
    view.setClassName(g_options.className);
    for (auto _ : state) {
        if (!view.LoadData())
            state.SkipWithError("LoadData ran no query");
    }
    g_results.rows = view.objectCount();
    g_results.gridBytes = view.grid().rowMemoryBytes();
    g_sql = view.lastSQL();
    state.counters["rows/s"] =
        benchmark::Counter(double(g_results.rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rows"] = g_results.rows;
}

void rawRead(benchmark::State& state)
{
    if (!g_options.dataSource.startsWith(QLatin1String("sqlite:"))) {
        state.SkipWithError("the raw read needs a SQLite data source");
        return;
    }
    sqlite3* handle = nullptr;
    sqlite3_open_v2(g_options.dataSource.mid(7).toUtf8().constData(), &handle, SQLITE_OPEN_READONLY,
                    nullptr);
    const QByteArray sql = sqliteStatement(g_sql).toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        g_results.rawError = QString::fromUtf8(sqlite3_errmsg(handle));
        state.SkipWithError("the statement does not run on bare SQLite");
        sqlite3_close(handle);
        return;
    }
    std::vector<std::string> cells;
    std::size_t rows = 0;
    for (auto _ : state) {
        cells.clear();
        rows = 0;
        sqlite3_reset(statement);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                cells.emplace_back(text ? text : "",
                                   std::size_t(sqlite3_column_bytes(statement, c)));
            }
        }
    }
    g_results.rawTextBytes = 0;
    for (const std::string& cell : cells)
        g_results.rawTextBytes += cell.size();
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    if (g_results.rawTextBytes > 0 && g_results.gridBytes > 0)
        state.counters["grid_memory_ratio"] =
            double(g_results.gridBytes) / double(g_results.rawTextBytes);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
}

/// The data service alone reading the same statement, every value as text: the share of
/// LoadData that is not the list's own.
void serviceRead(benchmark::State& state)
{
    auto service = kv::Common::SystemReferenceAs<kv::IDataService>(QStringLiteral("DataService"));
    qsizetype characters = 0;
    for (auto _ : state) {
        auto rs = service->ExecuteSQL(g_sql);
        const int columns = rs->FieldCount();
        for (; !rs->IsEOF(); rs->MoveNext()) {
            for (int c = 0; c < columns; ++c) {
                const kv::Variant value = rs->Fields(c).Value();
                if (!value.isNull())
                    characters += value.toString().size();
            }
        }
    }
    benchmark::DoNotOptimize(characters);
}

/// One list loaded once for the find benchmarks.
kv::GroupView& loadedView()
{
    static kv::GroupView* view = [] {
        auto* made = new kv::GroupView;
        made->resize(1000, 700);
        made->show();
        made->setClassViewName(g_options.classView);
        made->setClassName(g_options.className);
        if (!made->LoadData())
            fail(QStringLiteral("LoadData ran no query"));
        return made;
    }();
    return *view;
}

/// Searches of the find bar that find nothing: every shown cell of every row is looked
/// at, the worst case; an ASCII text whose first letters are everywhere, and a Cyrillic
/// one. The rows are indexed by the first search (FindFirst measures that).
void findEverywhere(benchmark::State& state, const QString& text)
{
    kv::FlexGrid& grid = loadedView().grid();
    benchmark::DoNotOptimize(grid.findText(text, grid.fixedRows(), true));
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.findText(text, grid.fixedRows(), true));
    state.counters["rows"] = loadedView().objectCount();
}

void findNothingAscii(benchmark::State& state)
{
    findEverywhere(state, QStringLiteral("customer x"));
}

void findNothingCyrillic(benchmark::State& state)
{
    findEverywhere(state, QStringLiteral("Ничего такого нет"));
}

/// The first search after the rows changed: indexing them, then the search.
void findFirst(benchmark::State& state)
{
    kv::FlexGrid& grid = loadedView().grid();
    const QString text = QStringLiteral("RING THRICE");
    for (auto _ : state) {
        grid.setTextMatrix(0, 0, QString()); // any change drops the index
        benchmark::DoNotOptimize(grid.findText(text, grid.fixedRows(), true));
    }
}

/// Find next from the top to a match near the end, in another case than stored.
void findNearTheEnd(benchmark::State& state)
{
    kv::FlexGrid& grid = loadedView().grid();
    const QString text = QStringLiteral("CUSTOMER %1").arg(loadedView().objectCount() - 3);
    benchmark::DoNotOptimize(grid.findText(text, grid.fixedRows(), true));
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.findText(text, grid.fixedRows(), true));
}

/// Type-ahead that finds nothing in one column.
void typeAhead(benchmark::State& state)
{
    kv::FlexGrid& grid = loadedView().grid();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.findPrefix(QStringLiteral("zz"), 2, grid.fixedRows()));
}

void parseArguments(int& argc, char** argv)
{
    g_options.dataSource = qEnvironmentVariable("KV_DATA_SOURCE");
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const auto next = [&] {
            return i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString();
        };
        if (arg == QLatin1String("--application"))
            g_options.application = next();
        else if (arg == QLatin1String("--classview"))
            g_options.classView = next();
        else if (arg == QLatin1String("--class"))
            g_options.className = next();
        else if (arg == QLatin1String("--datasource"))
            g_options.dataSource = next();
        else
            rest.push_back(argv[i]);
    }
    argc = int(rest.size());
    std::copy(rest.begin(), rest.end(), argv);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    parseArguments(argc, argv);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The list stores its widths and sort per user: a run must neither read the last
    // run's nor leave its own in the real user's settings.
    kv::UserSettings::setFolder(dir.filePath(QStringLiteral("settings")));
    if (g_options.application.isEmpty())
        generate(dir);
    if (g_options.dataSource.isEmpty())
        fail(QStringLiteral("no data source: give --datasource or set KV_DATA_SOURCE"));
    try {
        setUpServices();
    } catch (const kv::Error& e) {
        fail(e.description());
    }
    benchmark::RegisterBenchmark("ListControl/LoadData", loadData)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("ListControl/RawSqliteRead", rawRead)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("ListControl/DataServiceRead", serviceRead)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    const struct
    {
        const char* name;
        void (*run)(benchmark::State&);
    } finds[] = {{"ListControl/FindNothingAscii", findNothingAscii},
                 {"ListControl/FindNothingCyrillic", findNothingCyrillic},
                 {"ListControl/FindFirst", findFirst},
                 {"ListControl/FindNearTheEnd", findNearTheEnd},
                 {"ListControl/TypeAhead", typeAhead}};
    for (const auto& find : finds)
        benchmark::RegisterBenchmark(find.name, find.run)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    kv::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!g_results.rawError.isEmpty())
        std::printf("raw read: %s\n", qPrintable(g_results.rawError));
    const auto load = reporter.median("ListControl/LoadData");
    const auto raw = reporter.median("ListControl/RawSqliteRead");
    if (raw.cpu > 0 && raw.real > 0 && load.cpu > 0)
        std::printf("LoadData / raw read: %.2fx processor time, %.2fx wall-clock time\n",
                    load.cpu / raw.cpu, load.real / raw.real);
    if (load.cpu > 0)
        std::printf("LoadData: %.0f rows/s of processor time, %.0f rows/s of wall-clock time\n",
                    g_results.rows / load.cpu, g_results.rows / load.real);
    if (g_results.rawTextBytes > 0)
        std::printf("grid memory / raw text: %zu / %zu bytes = %.2fx\n", g_results.gridBytes,
                    g_results.rawTextBytes, double(g_results.gridBytes) / g_results.rawTextBytes);
    return 0;
}
