#pragma once
// The common end of every benchmark program's main(): run what the command
// line asks for, after the program has made its application object and data.

#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Points $HOME and the XDG folders into the temporary folder, so that a
// benchmark never touches the user's notes or settings; headless.
inline void usePrivateHomeOffscreen(const QTemporaryDir& home) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, (home.path() + "/" + variable).toUtf8());
}

inline int runBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
