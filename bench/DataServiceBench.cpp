// The data service beside the engines' own C APIs doing the same work in the same run:
// 10,000 parameterised single-row SELECTs, and reading 100,000 rows of 8 columns. The C
// API side prepares once and hands the values over as the same C++ types (numbers, and
// text as QString); PostgreSQL runs in a throw-away cluster on loopback.

#include "MedianReporter.h"
#include <DataService.h>

#include <PostgresServer.h>
#include <Recordset.h>
#include <Variant.h>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Both databases are filled with IDs from 1 to this count.
constexpr int RowCount = 100000;
// Single-row lookups per benchmark iteration.
constexpr int LookupCount = 10000;
// Matches the eight columns that the SELECT-all queries read.
constexpr int ColumnCount = 8;

// The SQLite forms use unquoted names and ? placeholders; the PostgreSQL forms quote the names
// because the table is created with quoted mixed-case names, and they use $1.
const char* const SelectOne = "SELECT ID, Name, Amount FROM BenchRows WHERE ID = ?";
const char* const SelectAll =
    "SELECT ID, Name, Code, Amount, Quantity, Created, Flag, Note FROM BenchRows";
const char* const PostgresSelectOne =
    R"(SELECT "ID", "Name", "Amount" FROM "BenchRows" WHERE "ID" = $1)";
const char* const PostgresSelectAll =
    R"(SELECT "ID", "Name", "Code", "Amount", "Quantity", "Created", "Flag", "Note" FROM "BenchRows")";

/// Where the values end up, so that no reading is optimised away.
struct Sink
{
    // Values are summed rather than kept, so each one is really read while memory stays constant.
    long long integers = 0;
    double numbers = 0;
    qsizetype characters = 0;

    // Integers add their value, doubles and dates add their numeric value, and strings add their
    // length; any other type, a null for instance, is ignored.
    void take(const kv::Variant& v)
    {
        switch (v.type()) {
        case kv::Variant::Type::Long:
            integers += v.toLong();
            break;
        case kv::Variant::Type::Double:
        case kv::Variant::Type::Date:
            numbers += v.toDouble();
            break;
        case kv::Variant::Type::String:
            characters += v.toString().size();
            break;
        default:
            break;
        }
    }
    // The C API sides hand text over here as QString, the same type the data service yields.
    void take(const QString& text) { characters += text.size(); }
};

// Filled once by prepareDatabases: postgres holds a connection string only when PostgreSQL is
// usable, and otherwise postgresMissing holds the reason.
struct Databases
{
    // Holds the SQLite file; it is removed when the static object is destroyed at exit.
    QTemporaryDir dir;
    QString sqlitePath;
    QString postgres;
    QString postgresMissing;
};

Databases& databases()
{
    static Databases d;
    return d;
}

void createSqlite(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // One script sets WAL mode, creates the table and fills rows 1 to 100000 from a recursive
    // count; row 42, for example, gets code C0000042, amount 52.5, quantity 42 and flag 0, with
    // the same timestamp in every row.
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; CREATE TABLE BenchRows (ID integer PRIMARY KEY, Name "
                 "varchar(50), Code char(10), "
                 "Amount float, Quantity int, Created datetime, Flag int, Note varchar(100));"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                 "INSERT INTO BenchRows SELECT i, 'Name ' || i, printf('C%07d', i), i * 1.25, "
                 "i % 100, '2024-01-02 03:04:05', i % 2, 'Note for row ' || i FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

bool createPostgres(const QString& connectionString)
{
    // A connection of its own, used only to build the table and closed before any benchmark runs.
    PGconn* conn = PQconnectdb(connectionString.toUtf8().constData());
    // PQexec with several commands returns the result of the last one, the ANALYZE, so ok reflects
    // that command.
    PGresult* result =
        PQexec(conn, R"(CREATE TABLE "BenchRows" ("ID" integer PRIMARY KEY, "Name" varchar(50),
                 "Code" char(10), "Amount" float8, "Quantity" integer, "Created" timestamp,
                 "Flag" integer, "Note" varchar(100));
                 INSERT INTO "BenchRows" SELECT i, 'Name ' || i, 'C' || lpad(i::text, 7, '0'),
                 i * 1.25, i % 100, timestamp '2024-01-02 03:04:05', i % 2, 'Note for row ' || i
                 FROM generate_series(1, 100000) i; ANALYZE "BenchRows";)");
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(conn);
    return ok;
}

// SQLite is always prepared; PostgreSQL is used only when the shared server exists and the
// database can be created and filled, and at each failure the reason is kept instead.
void prepareDatabases()
{
    Databases& d = databases();
    d.sqlitePath = d.dir.filePath(QStringLiteral("bench.sqlite"));
    createSqlite(d.sqlitePath);
    kv::testing::PostgresServer* server = kv::testing::PostgresServer::shared();
    if (!server) {
        d.postgresMissing = kv::testing::PostgresServer::unavailableReason();
        return;
    }
    QString error;
    if (!server->createDatabase(QStringLiteral("kv_bench"), {}, &error))
        d.postgresMissing = error;
    else if (!createPostgres(server->connectionString(QStringLiteral("kv_bench"))))
        d.postgresMissing = QStringLiteral("the benchmark's table could not be filled");
    else
        d.postgres = server->connectionString(QStringLiteral("kv_bench"));
}

std::unique_ptr<kv::DataService> serviceFor(const QString& connectionString)
{
    // A new service per benchmark, set up only with the connection string.
    auto service = std::make_unique<kv::DataService>();
    service->setConnectionString(QString(), connectionString);
    return service;
}

// Parameters go to ExecuteSQL as a VariantArray wrapped in a Variant, here with one int32 for the
// single placeholder.
kv::Variant idParameter(int id)
{
    kv::VariantArray values;
    values.items.emplace_back(std::int32_t(id));
    return kv::Variant(std::move(values));
}

// --- Data service -------------------------------------------------------------------------

void serviceSingleRows(benchmark::State& state, const QString& connectionString)
{
    // As on the C API side, setup stays outside the timed loop.
    const auto service = serviceFor(connectionString);
    const QString sql = QString::fromLatin1(SelectOne);
    Sink sink;
    for (auto _ : state) {
        for (int i = 0; i < LookupCount; ++i) {
            // IDs step by 7, so i = 9999 gives 69994; since 9999 * 7 is below RowCount, the modulo
            // never wraps here and every lookup hits an existing row.
            const auto rs = service->ExecuteSQL(sql, idParameter(1 + (i * 7) % RowCount));
            for (int c = 0; c < 3; ++c)
                sink.take(rs->Fields(c).Value());
        }
    }
    benchmark::DoNotOptimize(sink);
}

void serviceAllRows(benchmark::State& state, const QString& connectionString)
{
    const auto service = serviceFor(connectionString);
    const QString sql = QString::fromLatin1(SelectAll);
    Sink sink;
    for (auto _ : state) {
        // A fresh recordset for each iteration, walked with MoveNext until IsEOF.
        const auto rs = service->ExecuteSQL(sql);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            for (int c = 0; c < ColumnCount; ++c)
                sink.take(rs->Fields(c).Value());
        }
    }
    benchmark::DoNotOptimize(sink);
}

// --- SQLite C API -----------------------------------------------------------------------

void sqliteColumn(Sink& sink, sqlite3_stmt* s, int c)
{
    // Cells are read by SQLite's storage type; the datetime column holds text, and NULL or blob
    // cells are skipped.
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_INTEGER:
        sink.integers += sqlite3_column_int64(s, c);
        break;
    case SQLITE_FLOAT:
        sink.numbers += sqlite3_column_double(s, c);
        break;
    case SQLITE_TEXT:
        // The text is fetched before its byte count, the order in which SQLite reports the length
        // of the converted text.
        sink.take(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                    sqlite3_column_bytes(s, c)));
        break;
    default:
        break;
    }
}

/// Opened as the data service opens its files.
sqlite3* openSqlite()
{
    sqlite3* db = nullptr;
    // Opened read-write without creating the file, with no per-connection mutex.
    sqlite3_open_v2(databases().sqlitePath.toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    return db;
}

void sqliteSingleRows(benchmark::State& state)
{
    sqlite3* db = openSqlite();
    sqlite3_stmt* s = nullptr;
    // Prepared once; each lookup binds a new ID, steps and resets.
    sqlite3_prepare_v2(db, SelectOne, -1, &s, nullptr);
    Sink sink;
    for (auto _ : state) {
        for (int i = 0; i < LookupCount; ++i) {
            sqlite3_bind_int(s, 1, 1 + (i * 7) % RowCount);
            if (sqlite3_step(s) == SQLITE_ROW) {
                for (int c = 0; c < 3; ++c)
                    sqliteColumn(sink, s, c);
            }
            // The reset lets the statement run again; the binding is replaced on the next pass.
            sqlite3_reset(s);
        }
    }
    benchmark::DoNotOptimize(sink);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

void sqliteAllRows(benchmark::State& state)
{
    sqlite3* db = openSqlite();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, SelectAll, -1, &s, nullptr);
    Sink sink;
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < ColumnCount; ++c)
                sqliteColumn(sink, s, c);
        }
        // The reset rewinds the statement so the next iteration reads every row again.
        sqlite3_reset(s);
    }
    benchmark::DoNotOptimize(sink);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// --- libpq ------------------------------------------------------------------------------

/// Reads a text value as the column's type: integer, float or text.
void postgresColumn(Sink& sink, PGresult* result, int row, int c)
{
    // NULL cells add nothing.
    if (PQgetisnull(result, row, c))
        return;
    const char* text = PQgetvalue(result, row, c);
    // 23 is the int4 type, as in postgresSingleRows, and 701 is read as a float; every other type,
    // including char, varchar and timestamp, is passed on as text.
    switch (PQftype(result, c)) {
    case 23:
        sink.integers += std::strtol(text, nullptr, 10);
        break;
    case 701:
        sink.numbers += std::strtod(text, nullptr);
        break;
    default:
        sink.take(QString::fromUtf8(text, PQgetlength(result, row, c)));
        break;
    }
}

void postgresSingleRows(benchmark::State& state)
{
    // Connected inside the benchmark but outside the timed loop, so the connection cost is not
    // measured.
    PGconn* conn = PQconnectdb(databases().postgres.toUtf8().constData());
    const Oid int4 = 23;
    // Prepared once with its one parameter typed as int4.
    PQclear(PQprepare(conn, "one", PostgresSelectOne, 1, &int4));
    Sink sink;
    char id[16];
    for (auto _ : state) {
        for (int i = 0; i < LookupCount; ++i) {
            // The ID is sent as text: with no lengths or formats given, libpq sends text
            // parameters.
            std::snprintf(id, sizeof(id), "%d", 1 + (i * 7) % RowCount);
            const char* values[] = {id};
            // The final 0 asks for text results, which is why postgresColumn parses the values.
            PGresult* result = PQexecPrepared(conn, "one", 1, values, nullptr, nullptr, 0);
            if (PQntuples(result) > 0) {
                for (int c = 0; c < 3; ++c)
                    postgresColumn(sink, result, 0, c);
            }
            PQclear(result);
        }
    }
    benchmark::DoNotOptimize(sink);
    PQfinish(conn);
}

void postgresAllRows(benchmark::State& state)
{
    PGconn* conn = PQconnectdb(databases().postgres.toUtf8().constData());
    PQclear(PQprepare(conn, "all", PostgresSelectAll, 0, nullptr));
    Sink sink;
    for (auto _ : state) {
        // The whole result set arrives in one PGresult before any row is read.
        PGresult* result = PQexecPrepared(conn, "all", 0, nullptr, nullptr, nullptr, 0);
        const int rows = PQntuples(result);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < ColumnCount; ++c)
                postgresColumn(sink, result, r, c);
        }
        PQclear(result);
    }
    benchmark::DoNotOptimize(sink);
    PQfinish(conn);
}

// The SQLite benchmarks are always registered, the PostgreSQL ones only when a connection string
// exists; each lambda captures its connection string by value.
void registerAll()
{
    // The data service gets the SQLite file as a connection string of the form sqlite:<path>.
    const QString sqlite = QStringLiteral("sqlite:") + databases().sqlitePath;
    benchmark::RegisterBenchmark("SQLite/SingleRowSelect10k/CApi", sqliteSingleRows)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SQLite/SingleRowSelect10k/DataService", [sqlite](
                                                                              benchmark::State& s) {
        serviceSingleRows(s, sqlite);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SQLite/Read100kRows8Columns/CApi", sqliteAllRows)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SQLite/Read100kRows8Columns/DataService",
                                 [sqlite](benchmark::State& s) { serviceAllRows(s, sqlite); })
        ->Unit(benchmark::kMillisecond);
    const QString postgres = databases().postgres;
    if (postgres.isEmpty())
        return;
    benchmark::RegisterBenchmark("PostgreSQL/SingleRowSelect10k/CApi", postgresSingleRows)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "PostgreSQL/SingleRowSelect10k/DataService",
        [postgres](benchmark::State& s) { serviceSingleRows(s, postgres); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PostgreSQL/Read100kRows8Columns/CApi", postgresAllRows)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PostgreSQL/Read100kRows8Columns/DataService",
                                 [postgres](benchmark::State& s) { serviceAllRows(s, postgres); })
        ->Unit(benchmark::kMillisecond);
}

// Prints only when both sides have a positive processor time, so an unregistered or failed pair
// prints nothing.
void printRatio(const kv::bench::MedianReporter& reporter, const std::string& name)
{
    const auto engine = reporter.median(name + "/CApi");
    const auto service = reporter.median(name + "/DataService");
    if (engine.cpu > 0 && service.cpu > 0)
        std::printf("%s DataService / C API: %.2fx processor time, %.2fx wall-clock time\n",
                    name.c_str(), service.cpu / engine.cpu, service.real / engine.real);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must run before registerAll, which reads the SQLite path and the PostgreSQL connection
    // string.
    prepareDatabases();
    // Without a server half the figures are missing: say so, and fail where the server
    // is required.
    const QString missing = databases().postgresMissing;
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "kv_bench_dataservice: PostgreSQL not measured: %s\n",
                     qPrintable(missing));
        // Without the server the run fails only when the server is required; otherwise only SQLite
        // is measured.
        if (kv::testing::PostgresServer::isRequired())
            return 1;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    kv::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // All four pairs are tried; pairs that were not measured print nothing.
    for (const char* name : {"SQLite/SingleRowSelect10k", "SQLite/Read100kRows8Columns",
                             "PostgreSQL/SingleRowSelect10k", "PostgreSQL/Read100kRows8Columns"})
        printRatio(reporter, name);
    // The reason is repeated after the results so it sits beside the ratios.
    if (!missing.isEmpty())
        std::printf("PostgreSQL: not measured (%s)\n", qPrintable(missing));
    return 0;
}
