// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the benchmark programs: runs Google Benchmark, remembers each benchmark's
// time, and prints "ratio NAME VALUE" lines, VALUE being the peer's time divided by ours
// (above 1 means we are faster), both measured in the same run. A benchmark run in
// several repetitions counts by their median, and the repetitions of different
// benchmarks take turns in a random order, so that a spell of traffic from elsewhere on
// the machine does not fall on one side of a ratio only.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ramkor::bench {

struct Ratio {
    std::string name;
    std::string ours; // benchmark names as Google Benchmark reports them
    std::string peer;
    std::string secondPeer = {}; // when set, the peer's time is the sum of both
};

inline std::vector<Ratio>& ratios()
{
    static std::vector<Ratio> list;
    return list;
}

// A ratio whose "peer" is a fixed budget in nanoseconds rather than another benchmark.
struct Budget {
    std::string name;
    std::string ours;
    double nanoseconds;
};

inline std::vector<Budget>& budgets()
{
    static std::vector<Budget> list;
    return list;
}

// Ratios that are not times (memory, file sizes), set by the benchmarks themselves as
// they measure them; the last value set is printed.
inline std::map<std::string, double>& valueRatios()
{
    static std::map<std::string, double> values;
    return values;
}

inline void setValueRatio(const std::string& name, double value)
{
    valueRatios()[name] = value;
}

struct RatioRegistration {
    RatioRegistration(std::string name, std::string ours, std::string peer, std::string secondPeer = {})
    {
        ratios().push_back({std::move(name), std::move(ours), std::move(peer), std::move(secondPeer)});
    }
};

struct BudgetRegistration {
    BudgetRegistration(std::string name, std::string ours, double nanoseconds)
    {
        budgets().push_back({std::move(name), std::move(ours), nanoseconds});
    }
};

class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    // Plain text: scripts read the ratio lines back.
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.benchmark_name()].push_back(run.GetAdjustedRealTime() * toNanoseconds(run.time_unit));
        ConsoleReporter::ReportRuns(runs);
    }

    // The median time of a benchmark's repetitions, in nanoseconds; 0 when it did not run.
    double nanoseconds(const std::string& name) const
    {
        const auto found = m_times.find(name);
        if (found == m_times.end())
            return 0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }

  private:
    std::map<std::string, std::vector<double>> m_times;

    static double toNanoseconds(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1;
        case benchmark::kMicrosecond:
            return 1e3;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kSecond:
            return 1e9;
        }
        return 1;
    }
};

inline int runAndPrintRatios(int argc, char** argv)
{
    // Random interleaving of repetitions unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(),
                     [](const char* a) { return std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0; }))
        args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Ratio& r : ratios()) {
        const double ours = reporter.nanoseconds(r.ours);
        double peer = reporter.nanoseconds(r.peer);
        if (!r.secondPeer.empty()) {
            const double second = reporter.nanoseconds(r.secondPeer);
            peer = second > 0 ? peer + second : 0;
        }
        if (ours > 0 && peer > 0)
            std::printf("ratio %s %.3f\n", r.name.c_str(), peer / ours);
    }
    for (const Budget& b : budgets()) {
        const double ours = reporter.nanoseconds(b.ours);
        if (ours > 0)
            std::printf("ratio %s %.3f\n", b.name.c_str(), b.nanoseconds / ours);
    }
    for (const auto& [name, value] : valueRatios())
        std::printf("ratio %s %.3f\n", name.c_str(), value);
    benchmark::Shutdown();
    return 0;
}

} // namespace ramkor::bench

#define RAMKOR_BENCH_CONCAT2(a, b) a##b
#define RAMKOR_BENCH_CONCAT(a, b) RAMKOR_BENCH_CONCAT2(a, b)
// RAMKOR_RATIO(name, "our benchmark name", "peer benchmark name")
#define RAMKOR_RATIO(name, ours, peer)                                                                                 \
    static ::ramkor::bench::RatioRegistration RAMKOR_BENCH_CONCAT(ramkorRatio, __LINE__)(name, ours, peer)
// RAMKOR_RATIO_OF_SUM(name, "our benchmark name", "first part", "second part"): the two
// parts' times added, divided by ours.
#define RAMKOR_RATIO_OF_SUM(name, ours, first, second)                                                                 \
    static ::ramkor::bench::RatioRegistration RAMKOR_BENCH_CONCAT(ramkorRatio, __LINE__)(name, ours, first, second)
// RAMKOR_BUDGET(name, "our benchmark name", budget in nanoseconds)
#define RAMKOR_BUDGET(name, ours, ns)                                                                                  \
    static ::ramkor::bench::BudgetRegistration RAMKOR_BENCH_CONCAT(ramkorBudget, __LINE__)(name, ours, ns)
#define RAMKOR_BENCH_MAIN()                                                                                            \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        return ::ramkor::bench::runAndPrintRatios(argc, argv);                                                         \
    }
