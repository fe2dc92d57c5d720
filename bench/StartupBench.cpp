// Start-up of the program on the demo application (offscreen, login answered) up to its
// main window, against a bare Qt program that shows an empty main window. Both run as
// whole processes; the ratio of their times is printed at the end. The login's password
// check is a salted hash made slow on purpose; a second database whose administrator
// password is hashed with few rounds shows the start-up without that cost.

#include <DataService.h>
#include <PasswordHash.h>
#include <Variant.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

const QString Password = QStringLiteral("Bench-Password-1");

constexpr int FewRounds = 1000;

struct Setup
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList driverArguments;
    QStringList fewRoundsArguments;
};

Setup& setup()
{
    static Setup s;
    return s;
}

/// The children start offscreen, with their settings and the demo's embedded database in
/// a folder of their own.
void prepareEnvironment()
{
    Setup& s = setup();
    const QString root = s.dir.path();
    s.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    s.environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    s.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    s.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    s.environment.insert(QStringLiteral("KV_ADMIN_PASSWORD"), Password);
    s.environment.remove(QStringLiteral("KV_DATA_SOURCE"));
    const QString demo = QStringLiteral("ApplicationPath=") + QStringLiteral(KV_DEMO_DIR);
    s.driverArguments = {demo + QStringLiteral("$RegisterName=KVStartupBench")};
    s.fewRoundsArguments = {demo + QStringLiteral("$RegisterName=KVStartupBenchFewRounds")};
}

/// The embedded database of a register name, as the program names it.
QString databaseOf(const QString& registerName)
{
    return setup().dir.path() + QStringLiteral("/data/") + registerName + u'/' + registerName +
           QStringLiteral(".sqlite");
}

void hashWithFewRounds(const QString& registerName)
{
    kv::DataService service;
    service.setConnectionString(QString(), QStringLiteral("sqlite:") + databaseOf(registerName));
    kv::VariantArray values;
    values.items = {kv::Variant(kv::PasswordHash::hash(Password, FewRounds))};
    service.ExecuteSQL(
        QStringLiteral("UPDATE UserInfo SET PasswordHash = ? WHERE Login = 'Administrator'"),
        kv::Variant(std::move(values)));
}

bool runProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(setup().environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void processRuns(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    for (auto _ : state) {
        if (!runProcess(program, arguments)) {
            state.SkipWithError("the program failed");
            return;
        }
    }
}

void bareMainWindow(benchmark::State& state)
{
    processRuns(state, QStringLiteral(KV_BENCH_BARE), {});
}

void startupToMainWindow(benchmark::State& state)
{
    processRuns(state, QStringLiteral(KV_BENCH_DRIVER), setup().driverArguments);
}

void startupWithFewRounds(benchmark::State& state)
{
    processRuns(state, QStringLiteral(KV_BENCH_DRIVER), setup().fewRoundsArguments);
}

void passwordCheck(benchmark::State& state)
{
    const QString stored = kv::PasswordHash::hash(Password);
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::PasswordHash::verify(Password, stored));
}

/// Keeps the real time per run of every benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> realTimes;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                realTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    prepareEnvironment();
    // The first start creates the embedded database and the demo's tables.
    if (!runProcess(QStringLiteral(KV_BENCH_DRIVER), setup().driverArguments) ||
        !runProcess(QStringLiteral(KV_BENCH_DRIVER), setup().fewRoundsArguments)) {
        std::fprintf(stderr, "kv_bench_startup: the first start of the program failed\n");
        return 1;
    }
    hashWithFewRounds(QStringLiteral("KVStartupBenchFewRounds"));
    benchmark::RegisterBenchmark("Startup/BareQtMainWindow", bareMainWindow)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    benchmark::RegisterBenchmark("Startup/ProgramToMainWindow", startupToMainWindow)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    benchmark::RegisterBenchmark("Startup/ProgramToMainWindow/FewHashRounds", startupWithFewRounds)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    benchmark::RegisterBenchmark("Startup/LoginPasswordCheck", passwordCheck)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto& times = reporter.realTimes;
    const auto bare = times.find("Startup/BareQtMainWindow/iterations:10/real_time");
    const auto program = times.find("Startup/ProgramToMainWindow/iterations:10/real_time");
    if (bare != times.end() && program != times.end() && bare->second > 0) {
        std::printf("start-up to main window / bare Qt main window: %.2fx\n",
                    program->second / bare->second);
        const auto fewRounds =
            times.find("Startup/ProgramToMainWindow/FewHashRounds/iterations:10/real_time");
        if (fewRounds != times.end())
            std::printf("the same with a password hash of %d rounds: %.2fx\n", FewRounds,
                        fewRounds->second / bare->second);
    }
    return 0;
}
