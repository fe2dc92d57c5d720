// GroupView::LoadData of a class view beside a bare read of the same statement with
// SQLite's C API into strings (the kv_sqlite extension loaded), in one run: a plain view
// and one joined to a master table and to EnumValues, as applications write them; plus
// the grid's memory for the rows against the size of their text; the joined statement
// (and the same sorted by the master's name) under KV_NOCASE beside the same under binary
// comparison; a list of a million rows (when its first screenful shows, and the longest the window
// goes without handling input while the rest loads); and the find bar's search over the
// loaded rows (a search must answer within 50 ms on 100,000 rows).
//
//   kv_bench_listcontrol [--application DIR --classview NAME --class NAME]
//                        [--datasource sqlite:PATH|postgresql://...] [benchmark options]
//
// Without arguments it generates an application with class views of 100,000 rows of 8
// columns (texts, numbers, dates), plain and joined, and one of a million joined rows,
// on a fresh SQLite database; with --application only the given class view is measured. The data
// source follows the program's rules: the argument, else KV_DATA_SOURCE.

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
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int GeneratedRows = 100000;
constexpr int MillionRows = 1000000;

struct Options
{
    QString application;
    QString classView = QStringLiteral("BenchRows");
    QString className = QStringLiteral("BenchRow");
    QString dataSource;
};

/// What a view's LoadData left for the raw read of the same statement.
struct Results
{
    int rows = 0;
    std::size_t gridBytes = 0;
    std::size_t rawTextBytes = 0;
    QString sql;
    QString rawError;
};

Options g_options;
std::map<QString, Results> g_results;

const char* GeneratedApplication = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaStorage>
  <Settings><Setting Name="CRC" Value=""/></Settings>
  <Strings/>
  <Menus><Menu Name="Default"/></Menus>
  <Classes>
    <Class Name="BenchRow" TableName="BenchRows"/>
    <Class Name="BenchMillionRow" TableName="BenchMillionRows"/>
  </Classes>
  <ClassViews>
    <ClassView ClassViewName="BenchRows" Caption="Bench rows" MaxRowCount="1000000">
      <Query SelectPart="SELECT [ID], [Name], [Code], [Amount], [Quantity], [Created], [Shipped], [Note]" FromPart="FROM [BenchRows]" OrderPart="ORDER BY [ID]"/>
    </ClassView>
    <ClassView ClassViewName="BenchRowsJoined" Caption="Bench rows joined" MaxRowCount="1000000">
      <Query SelectPart="SELECT [BenchRows].[ID] As [ID], [BenchRows].[Name] As [Name], [BenchCustomer].[Name] As [Customer], [StatusValue].[Value] As [Status], [BenchRows].[Amount] As [Amount], [BenchRows].[Created] As [Created], [BenchRows].[Shipped] As [Shipped], [BenchRows].[Note] As [Note]" FromPart="FROM [BenchRows] Left Outer Join [BenchCustomer] On [BenchCustomer].[ID] = [BenchRows].[Customer] Left Outer Join [EnumValues] [StatusValue] On [StatusValue].[ID] = [BenchRows].[Status] And [StatusValue].[EnumName] = 'BenchStatus'" OrderPart="ORDER BY [BenchRows].[ID]"/>
    </ClassView>
    <ClassView ClassViewName="BenchMillion" Caption="A million rows" MaxRowCount="2000000">
      <Query SelectPart="SELECT [BenchMillionRows].[ID] As [ID], [BenchMillionRows].[Name] As [Name], [BenchCustomer].[Name] As [Customer], [StatusValue].[Value] As [Status], [BenchMillionRows].[Amount] As [Amount], [BenchMillionRows].[Created] As [Created], [BenchMillionRows].[Shipped] As [Shipped], [BenchMillionRows].[Note] As [Note]" FromPart="FROM [BenchMillionRows] Left Outer Join [BenchCustomer] On [BenchCustomer].[ID] = [BenchMillionRows].[Customer] Left Outer Join [EnumValues] [StatusValue] On [StatusValue].[ID] = [BenchMillionRows].[Status] And [StatusValue].[EnumName] = 'BenchStatus'" OrderPart="ORDER BY [BenchMillionRows].[ID]"/>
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

/// The kv_sqlite extension, built beside this program: the collation KV_NOCASE and the
/// functions of the translated SQL, as any program that reads the file would load them.
void loadExtension(sqlite3* handle)
{
    const QByteArray path =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/kv_sqlite")).toUtf8();
    sqlite3_enable_load_extension(handle, 1);
    char* error = nullptr;
    if (sqlite3_load_extension(handle, path.constData(), nullptr, &error) != SQLITE_OK)
        fail(QStringLiteral("cannot load kv_sqlite: ") + QString::fromUtf8(error));
}

/// A table of rows of 8 columns (texts, numbers, dates) with a master and a status.
QByteArray rowsScript(const char* table, int rows)
{
    return QStringLiteral(
               "CREATE TABLE %1 (ID integer PRIMARY KEY, Name varchar(40), Code varchar(10), "
               "Amount float, Quantity int, Created datetime, Shipped datetime, "
               "Note varchar(100), Customer int, Status int);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
               "INSERT INTO %1 SELECT i, 'Customer ' || i, 'C-' || (i % 9973), "
               "(i * 37 % 100000) / 100.0, i % 250, "
               "datetime('2026-01-01', '+' || (i % 365) || ' days', '+' || (i % 86400) || "
               "' seconds'), date('2026-01-01', '+' || (i % 400) || ' days'), "
               "CASE WHEN i % 3 = 0 THEN NULL ELSE 'Deliver to gate ' || (i % 17) || "
               "', ring twice' END, 1 + (i * 13) % 1000, i % 5 FROM n;")
        .arg(QLatin1String(table))
        .arg(rows)
        .toUtf8();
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
    // EnumValues' key compares under KV_NOCASE: the writes need the collation.
    loadExtension(handle);
    const QByteArray script =
        QByteArrayLiteral(
            "CREATE TABLE BenchCustomer (ID integer PRIMARY KEY, Name varchar(60));"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
            "INSERT INTO BenchCustomer SELECT i, CASE i % 4 WHEN 0 THEN 'customer ' ELSE "
            "'Customer ' END || ((i * 7919) % 1000) FROM n;"
            "INSERT INTO EnumValues (ID, EnumName, Value) VALUES (0, 'BenchStatus', 'New'), "
            "(1, 'BenchStatus', 'Confirmed'), (2, 'BenchStatus', 'Shipped'), "
            "(3, 'BenchStatus', 'Paid'), (4, 'BenchStatus', 'Cancelled');"
            // The same enumeration's rows under binary comparison, for the collation's cost.
            "CREATE TABLE BenchEnumBinary (ID int NOT NULL, EnumName varchar(50) NOT NULL, "
            "Value varchar(255) NOT NULL, PRIMARY KEY (EnumName, ID));"
            "INSERT INTO BenchEnumBinary SELECT ID, EnumName, Value FROM EnumValues "
            "WHERE EnumName = 'BenchStatus';") +
        rowsScript("BenchRows", GeneratedRows) + rowsScript("BenchMillionRows", MillionRows);
    char* error = nullptr;
    if (sqlite3_exec(handle, script.constData(), nullptr, nullptr, &error) != SQLITE_OK)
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

/// A shown list of a class view of the benchmark's application.
std::unique_ptr<kv::GroupView> shownList(const QString& classView, const QString& className)
{
    auto view = std::make_unique<kv::GroupView>();
    view->resize(1000, 700);
    view->show();
    view->setClassViewName(classView);
    view->setClassName(className);
    return view;
}

void loadData(benchmark::State& state, const QString& classView, const QString& className)
{
    const auto view = shownList(classView, className);
    for (auto _ : state) {
        if (!view->LoadData())
            state.SkipWithError("LoadData ran no query");
    }
    Results& results = g_results[classView];
    results.rows = view->objectCount();
    results.gridBytes = view->grid().rowMemoryBytes();
    results.sql = view->lastSQL();
    state.counters["rows/s"] =
        benchmark::Counter(double(results.rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rows"] = results.rows;
}

/// The bench database opened read-only with the kv_sqlite extension; null (and the
/// benchmark skipped) on another engine.
sqlite3* openRaw(benchmark::State& state)
{
    if (!g_options.dataSource.startsWith(QLatin1String("sqlite:"))) {
        state.SkipWithError("the raw read needs a SQLite data source");
        return nullptr;
    }
    sqlite3* handle = nullptr;
    sqlite3_open_v2(g_options.dataSource.mid(7).toUtf8().constData(), &handle, SQLITE_OPEN_READONLY,
                    nullptr);
    loadExtension(handle);
    return handle;
}

sqlite3_stmt* prepareRaw(benchmark::State& state, sqlite3* handle, const QString& sql,
                         QString& error)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK)
        return statement;
    error = QString::fromUtf8(sqlite3_errmsg(handle));
    state.SkipWithError("the statement does not run on bare SQLite");
    return nullptr;
}

/// Every value of the statement's rows as text, as the grid holds them; the row count.
std::size_t readAll(sqlite3_stmt* statement, std::vector<std::string>& cells)
{
    cells.clear();
    std::size_t rows = 0;
    sqlite3_reset(statement);
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            cells.emplace_back(text ? text : "", std::size_t(sqlite3_column_bytes(statement, c)));
        }
    }
    return rows;
}

void rawRead(benchmark::State& state, const QString& classView)
{
    Results& results = g_results[classView];
    sqlite3* handle = openRaw(state);
    if (!handle)
        return;
    sqlite3_stmt* statement =
        prepareRaw(state, handle, sqliteStatement(results.sql), results.rawError);
    std::vector<std::string> cells;
    std::size_t rows = 0;
    for (auto _ : state)
        rows = readAll(statement, cells);
    results.rawTextBytes = 0;
    for (const std::string& cell : cells)
        results.rawTextBytes += cell.size();
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    if (results.rawTextBytes > 0 && results.gridBytes > 0)
        state.counters["grid_memory_ratio"] =
            double(results.gridBytes) / double(results.rawTextBytes);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
}

/// The joined view's statement, its EnumValues looked up under KV_NOCASE, beside the same
/// over a copy of EnumValues under binary comparison; sorted by the master's name, that
/// name compares under the same collation.
void joinedRead(benchmark::State& state, bool withoutCase, bool sortedByName)
{
    const QString enumTable =
        withoutCase ? QStringLiteral("EnumValues") : QStringLiteral("BenchEnumBinary");
    const QString order = sortedByName ? QStringLiteral("C.Name COLLATE %1, R.ID")
                                             .arg(withoutCase ? QStringLiteral("KV_NOCASE")
                                                              : QStringLiteral("BINARY"))
                                       : QStringLiteral("R.ID");
    const QString sql =
        QStringLiteral("SELECT R.ID, R.Name, C.Name, S.Value, R.Amount, R.Created, R.Shipped, "
                       "R.Note FROM BenchRows R LEFT JOIN BenchCustomer C ON C.ID = R.Customer "
                       "LEFT JOIN %1 S ON S.ID = R.Status AND S.EnumName = 'BenchStatus' "
                       "ORDER BY %2")
            .arg(enumTable, order);
    sqlite3* handle = openRaw(state);
    if (!handle)
        return;
    QString error;
    sqlite3_stmt* statement = prepareRaw(state, handle, sql, error);
    std::vector<std::string> cells;
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(statement, cells));
    if (!error.isEmpty())
        std::printf("joined read: %s\n", qPrintable(error));
    sqlite3_finalize(statement);
    sqlite3_close(handle);
}

/// Watches a load: when the grid first paints rows, and the longest stretch without a
/// turn of the event loop (a user's key or click waits at most that long).
class LoadWatch : public QObject
{
public:
    explicit LoadWatch(kv::FlexGrid& grid)
        : m_grid(grid)
    {
        m_grid.viewport()->installEventFilter(this);
        QObject::connect(&m_ticks, &QTimer::timeout, this, [this] { tick(); });
        m_ticks.start(0);
        m_clock.start();
    }

    /// Milliseconds from the start to the first paint with rows; -1 when none.
    double firstScreenMs() const { return m_firstScreen; }
    /// Counts the stretch up to now too.
    double longestStallMs()
    {
        tick();
        return m_longest;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_firstScreen < 0 && m_grid.redraw() &&
            m_grid.rows() > m_grid.fixedRows())
            m_firstScreen = elapsedMs();
        return false;
    }

private:
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    void tick()
    {
        const double now = elapsedMs();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    kv::FlexGrid& m_grid;
    QTimer m_ticks;
    QElapsedTimer m_clock;
    double m_firstScreen = -1;
    double m_last = 0;
    double m_longest = 0;
};

/// A million rows: the whole load, when the first screenful shows and how long input
/// waits at most while the rest loads.
void loadMillion(benchmark::State& state)
{
    double firstScreen = 0;
    double longestStall = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = shownList(QStringLiteral("BenchMillion"), QStringLiteral("BenchMillionRow"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        LoadWatch watch(view->grid());
        if (!view->LoadData())
            state.SkipWithError("LoadData ran no query");
        firstScreen = watch.firstScreenMs();
        longestStall = watch.longestStallMs();
        rows = view->objectCount();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["first_screen_ms"] = firstScreen;
    state.counters["longest_input_wait_ms"] = longestStall;
}

/// The data service alone reading the same statement, every value as text: the share of
/// LoadData that is not the list's own.
void serviceRead(benchmark::State& state)
{
    auto service = kv::Common::SystemReferenceAs<kv::IDataService>(QStringLiteral("DataService"));
    qsizetype characters = 0;
    for (auto _ : state) {
        auto rs = service->ExecuteSQL(g_results[g_options.classView].sql);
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

void registerLoadAndRawRead(const std::string& suffix, const QString& classView,
                            const QString& className)
{
    benchmark::RegisterBenchmark(
        ("ListControl/LoadData" + suffix).c_str(),
        [classView, className](benchmark::State& state) { loadData(state, classView, className); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark(
        ("ListControl/RawSqliteRead" + suffix).c_str(),
        [classView](benchmark::State& state) { rawRead(state, classView); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
}

void printLoadFigures(const kv::bench::MedianReporter& reporter, const std::string& suffix,
                      const Results& results)
{
    if (!results.rawError.isEmpty())
        std::printf("raw read%s: %s\n", suffix.c_str(), qPrintable(results.rawError));
    const auto load = reporter.median("ListControl/LoadData" + suffix);
    const auto raw = reporter.median("ListControl/RawSqliteRead" + suffix);
    if (raw.cpu > 0 && raw.real > 0 && load.cpu > 0)
        std::printf("LoadData%s / raw read: %.2fx processor time, %.2fx wall-clock time\n",
                    suffix.c_str(), load.cpu / raw.cpu, load.real / raw.real);
    if (load.cpu > 0)
        std::printf("LoadData%s: %.0f rows/s of processor time, %.0f rows/s of wall-clock time\n",
                    suffix.c_str(), results.rows / load.cpu, results.rows / load.real);
    if (results.rawTextBytes > 0)
        std::printf("grid memory / raw text%s: %zu / %zu bytes = %.2fx\n", suffix.c_str(),
                    results.gridBytes, results.rawTextBytes,
                    double(results.gridBytes) / results.rawTextBytes);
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
    const bool generated = g_options.classView == QLatin1String("BenchRows") &&
                           g_options.application.startsWith(dir.path());
    registerLoadAndRawRead("", g_options.classView, g_options.className);
    benchmark::RegisterBenchmark("ListControl/DataServiceRead", serviceRead)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    if (generated) {
        registerLoadAndRawRead("Joined", QStringLiteral("BenchRowsJoined"),
                               QStringLiteral("BenchRow"));
        const struct
        {
            const char* name;
            bool withoutCase;
            bool sorted;
        } joined[] = {{"ListControl/JoinedNoCase", true, false},
                      {"ListControl/JoinedBinary", false, false},
                      {"ListControl/JoinedSortedNoCase", true, true},
                      {"ListControl/JoinedSortedBinary", false, true}};
        for (const auto& j : joined) {
            benchmark::RegisterBenchmark(
                j.name,
                [j](benchmark::State& state) { joinedRead(state, j.withoutCase, j.sorted); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0);
        }
        benchmark::RegisterBenchmark("ListControl/LoadDataMillion", loadMillion)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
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
    for (const auto& [suffix, classView] : {std::pair{"", g_options.classView},
                                            std::pair{"Joined", QStringLiteral("BenchRowsJoined")}})
        printLoadFigures(reporter, suffix, g_results[classView]);
    for (const char* kind : {"", "Sorted"}) {
        const auto noCase = reporter.median(std::string("ListControl/Joined") + kind + "NoCase");
        const auto binary = reporter.median(std::string("ListControl/Joined") + kind + "Binary");
        if (noCase.cpu > 0 && binary.cpu > 0 && binary.real > 0)
            std::printf("joined%s, KV_NOCASE / binary: %.2fx processor time, %.2fx wall-clock "
                        "time\n",
                        *kind ? " and sorted by name" : "", noCase.cpu / binary.cpu,
                        noCase.real / binary.real);
    }
    return 0;
}
