#pragma once
// The common end of every benchmark program's main(): run what the command
// line asks for, after the program has made its application object and data.

#include <benchmark/benchmark.h>

inline int runBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
