#pragma once

// Benchmarks that show how their cost grows with their data: each takes its 1× size from the
// command line ("--size=N"), runs every case at 1× and 2× (the case's argument is the factor)
// and ends its output with the 2×/1× ratio of each case's median CPU time. Header-only: only the
// benchmarks link the benchmark library.

#include "common/BenchKit.h"
#include "common/BenchMain.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zenspan::testkit {

// Takes "--size=N" (N > 0) off the command line and gives N; `fallback` when it is absent.
inline int takeSize(int& argc, char** argv, int fallback) {
    int size = fallback;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size=", 7) == 0) {
            const int n = std::atoi(argv[i] + 7);
            if (n > 0)
                size = n;
            continue;
        }
        argv[out++] = argv[i];
    }
    argc = out;
    return size;
}

// The console output, then for every case run with the factors 1 and 2 (a name ending in "/1"
// and "/2") the ratio of their median CPU times (the mean when the case ran once): on a busy
// machine the wall time says more about the other programs than about this one.
class ScaleRatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // The case's name and arguments, without what the run adds ("/iterations:5").
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const auto slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            const std::string factor = name.substr(slash + 1);
            if (factor != "1" && factor != "2")
                continue;
            std::vector<double>& times = m_times[name.substr(0, slash)][factor == "2"];
            if (run.run_type == Run::RT_Aggregate)
                times.assign(1, run.GetAdjustedCPUTime());
            else
                times.push_back(run.GetAdjustedCPUTime());
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, times] : m_times) {
            if (times[0].empty() || times[1].empty())
                continue;
            const double one = median(times[0]);
            const double two = median(times[1]);
            if (one > 0)
                std::printf("%-56s 2x/1x %.2f\n", name.c_str(), two / one);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, std::vector<double>[2]> m_times;
};

// The whole main() of a scaling benchmark that needs only Qt's core: takes "--size=N" into
// `size` (which holds the fallback), then runs the cases against one World and ends with the
// ratios.
template <typename World>
int runScaledBenchmarks(int argc, char** argv, int& size, World*& current) {
    size = takeSize(argc, argv, size);
    QCoreApplication app(argc, argv);
    ScaleRatioReporter reporter;
    return runBenchmarks(argc, argv, current, &reporter);
}

} // namespace zenspan::testkit
