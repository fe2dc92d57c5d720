#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::bench {

/// Prints the usual table and keeps, per benchmark, the median over its repetitions of the
/// processor and wall-clock time per iteration, in seconds. Aggregate rows are left out:
/// with --benchmark_repetitions they would otherwise stand in for the runs themselves.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    struct Times
    {
        double cpu = 0;
        double real = 0;
    };

    /// A counter holding the processor time per iteration measured elsewhere (child
    /// processes), used in place of the benchmark's own.
    /// Colours only on a terminal: logs and pipes get plain text.
    explicit MedianReporter(std::string cpuCounter = {})
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular)
        , m_cpuCounter(std::move(cpuCounter))
    {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration)
                continue;
            const double iterations = double(run.iterations);
            double cpu = run.cpu_accumulated_time / iterations;
            if (const auto counter = run.counters.find(m_cpuCounter);
                !m_cpuCounter.empty() && counter != run.counters.end())
                cpu = counter->second.value;
            Samples& samples = m_samples[run.run_name.function_name];
            samples.cpu.push_back(cpu);
            samples.real.push_back(run.real_accumulated_time / iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    /// Zero for a benchmark that did not run or failed.
    Times median(const std::string& name) const
    {
        const auto found = m_samples.find(name);
        if (found == m_samples.end())
            return {};
        return {middle(found->second.cpu), middle(found->second.real)};
    }

private:
    struct Samples
    {
        std::vector<double> cpu;
        std::vector<double> real;
    };

    static double middle(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    std::string m_cpuCounter;
    std::map<std::string, Samples> m_samples;
};

} // namespace kv::bench
