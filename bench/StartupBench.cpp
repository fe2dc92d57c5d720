// Start-up of the program on the demo application (offscreen, login answered) up to its
// main window, against a bare Qt program that shows an empty main window. Both run as
// whole processes; the ratio of their times is printed at the end. The login's password
// check is a salted hash made slow on purpose; a second database whose administrator
// password is hashed with few rounds shows the start-up without that cost. Processor time
// is the children's own (getrusage), wall-clock time the whole run of each process.

#include "MedianReporter.h"

#include <DataService.h>
#include <PasswordHash.h>
#include <Variant.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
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

const std::string ProcessCpu = "process_cpu_s";

double childrenCpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void processRuns(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    const double before = childrenCpuSeconds();
    for (auto _ : state) {
        if (!runProcess(program, arguments)) {
            state.SkipWithError("the program failed");
            return;
        }
    }
    state.counters[ProcessCpu] =
        benchmark::Counter(childrenCpuSeconds() - before, benchmark::Counter::kAvgIterations);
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
    kv::bench::MedianReporter reporter(ProcessCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto bare = reporter.median("Startup/BareQtMainWindow");
    if (bare.cpu <= 0 || bare.real <= 0)
        return 0;
    const auto print = [&](const char* what, const std::string& name) {
        const auto program = reporter.median(name);
        if (program.real > 0)
            std::printf("%s / bare Qt main window: %.2fx processor time, %.2fx wall-clock time\n",
                        what, program.cpu / bare.cpu, program.real / bare.real);
    };
    print("start-up to main window", "Startup/ProgramToMainWindow");
    print("the same with a password hash of few rounds",
          "Startup/ProgramToMainWindow/FewHashRounds");
    return 0;
}
