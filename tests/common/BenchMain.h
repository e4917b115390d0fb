#pragma once

// The end of a benchmark program's main(). Header-only: only the benchmarks link the benchmark
// library.

#include <benchmark/benchmark.h>

namespace zenspan::testkit {

// Reads the benchmark flags, then runs the benchmarks asked for against one World, which
// `current` points at while they run; the World is made after the flags are read and gone before
// the library shuts down. `reporter` replaces the console output when given. The program's exit
// code.
template <typename World>
int runBenchmarks(int& argc, char** argv, World*& current, benchmark::BenchmarkReporter* reporter = nullptr) {
    benchmark::Initialize(&argc, argv);
    {
        World world;
        current = &world;
        if (reporter)
            benchmark::RunSpecifiedBenchmarks(reporter);
        else
            benchmark::RunSpecifiedBenchmarks();
        current = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace zenspan::testkit
