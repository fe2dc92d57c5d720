// Loading a large metadata set (1,000 classes of 20 attributes, 1,000 class views, five
// includes): the whole start-up work of the store, Initialize and CheckApplicationXML (with
// the checksum required), its two halves apart, and a bare parse of the same files, in one
// run.
//
//   kv_bench_metadata                       runs the benchmarks
//   kv_bench_metadata --generate DIR        only writes the metadata set into DIR

#include "MetaDataSetGenerator.h"

#include <Common.h>
#include <IDataService.h>
#include <MetaData.h>
#include <Recordset.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstring>

namespace {

using kv::Variant;

/// Rows of text, enough for the system parameters the check reads.
class ParameterRows : public kv::Recordset
{
    // A field that holds no value of its own: it reads the cell of whichever row the owning rows'
    // cursor is on, so it keeps a reference to them and must not outlive them.
    class Column : public kv::Field
    {
    public:
        Column(const ParameterRows& rows, int index, QString name)
            : m_rows(rows)
            , m_index(index)
            , m_name(std::move(name))
        {}
        QString Name() const override { return m_name; }
        int Type() const override { return kv::AdoType::VarWChar; }
        int DefinedSize() const override { return 255; }
        // Reads the current row's cell at this column's index, so the same Column gives a new
        // value after each MoveNext.
        Variant Value() const override { return m_rows.m_values[m_rows.m_row][m_index]; }

    private:
        const ParameterRows& m_rows;
        int m_index;
        QString m_name;
    };

public:
    ParameterRows()
    {
        // The index given to each column is its position, ID, Name, Value, which matches the order
        // of the cells in each row of m_values.
        for (const char* name : {"ID", "Name", "Value"})
            m_columns.push_back(std::make_unique<Column>(*this, int(m_columns.size()), name));
    }
    // EOF once the cursor has passed the last of the rows, after two MoveNext calls.
    bool IsEOF() const override { return m_row >= int(m_values.size()); }
    void MoveNext() override { ++m_row; }
    void Close() override {}
    int FieldCount() const override { return int(m_columns.size()); }
    kv::Field& Fields(int index) override { return *m_columns.at(std::size_t(index)); }
    // Looks a column up by name without regard to case; an unknown name throws error 3265 instead
    // of returning a field.
    kv::Field& Fields(const QString& name) override
    {
        for (auto& column : m_columns) {
            if (column->Name().compare(name, Qt::CaseInsensitive) == 0)
                return *column;
        }
        throw kv::Error(3265, QStringLiteral("Item cannot be found."));
    }
    QString GetString(const QString&, const QString&, const QString&) override { return {}; }

private:
    // Each row is ID, Name, Value. CRCRequired set to True makes the checksum part of the check.
    std::vector<std::vector<Variant>> m_values = {{1, "LogoutTime", "30"},
                                                  {2, "CRCRequired", "True"}};
    std::vector<std::unique_ptr<Column>> m_columns;
    int m_row = 0;
};

// Only the class view query returns rows; every other query gives null, so anything outside the
// system parameters finds no data.
class ParameterService : public QObject, public kv::IDataService
{
public:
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
    std::shared_ptr<kv::Recordset> GetClassViewRecordset(const kv::TClassView&, const Variant&,
                                                         int) override
    {
        // A fresh recordset on each call, so its cursor starts at the first row every time.
        return std::make_shared<ParameterRows>();
    }
    void InitializeService() override {}
    void TestConnection(const QString&) override {}
};

/// The generated set, written once per run, with the system parameters loaded.
struct MetaDataSet
{
    QTemporaryDir dir;
    QStringList files;

    // Writes and lists the files first, then registers both services. ReadSystemSettings comes
    // last, once the DataService it may query is in place.
    MetaDataSet()
    {
        kv::bench::MetaDataSetGenerator::write(dir.path());
        files = kv::bench::MetaDataSetGenerator::files(dir.path(), {});
        auto metaData = std::make_shared<kv::MetaData>();
        metaData->Initialize();
        kv::Common::setServiceReference(QStringLiteral("MetaData"), metaData);
        kv::Common::setServiceReference(QStringLiteral("DataService"),
                                        std::make_shared<ParameterService>());
        kv::Common::ReadSystemSettings();
    }
};

MetaDataSet& metaDataSet()
{
    // Built on the first call and kept for the run: every benchmark shares one written set, and
    // the temporary directory stays until exit.
    static MetaDataSet set;
    return set;
}

void BM_InitializeAndCheck(benchmark::State& state)
{
    // Called only so that the files and services exist before the timed loop.
    metaDataSet();
    // One store for all iterations; each Initialize reloads it.
    kv::MetaData metaData;
    for (auto _ : state) {
        metaData.Initialize();
        metaData.CheckApplicationXML();
    }
}
BENCHMARK(BM_InitializeAndCheck)->Unit(benchmark::kMillisecond);

/// The two halves of the above apart: the load and merge, and the checksum's walk over the
/// merged document (each load before it untimed).
void BM_InitializeOnly(benchmark::State& state)
{
    metaDataSet();
    kv::MetaData metaData;
    for (auto _ : state)
        metaData.Initialize();
}
BENCHMARK(BM_InitializeOnly)->Unit(benchmark::kMillisecond);

void BM_CheckOnly(benchmark::State& state)
{
    metaDataSet();
    kv::MetaData metaData;
    for (auto _ : state) {
        // The load is left out of the timing, so only CheckApplicationXML is measured, each time
        // over a freshly loaded document.
        state.PauseTiming();
        metaData.Initialize();
        state.ResumeTiming();
        metaData.CheckApplicationXML();
    }
}
BENCHMARK(BM_CheckOnly)->Unit(benchmark::kMillisecond);

void BM_BareParse(benchmark::State& state)
{
    const QStringList& files = metaDataSet().files;
    // The files' sizes are summed once, outside the loop, to report bytes parsed per second.
    std::int64_t bytes = 0;
    for (const QString& file : files)
        bytes += QFile(file).size();
    for (auto _ : state) {
        for (const QString& file : files) {
            // A new document for each file, so each parse stands alone with nothing merged.
            pugi::xml_document document;
            benchmark::DoNotOptimize(document.load_file(QFile::encodeName(file).constData()));
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly "--generate DIR" writes the set and exits without running the benchmarks; any other
    // arguments go to the benchmark library.
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
        kv::bench::MetaDataSetGenerator::write(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
