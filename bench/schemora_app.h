// schemora running headless for one benchmark: started as the program starts, ended with its
// frame (one application object at a time).
#pragma once

#include "app.h"
#include "mainframe.h"

#include "interleaved.h"

#include "win32/win32.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <unistd.h>

struct RunningApp {
    RunningApp() {
        UnregisterClassA("StartupClass", nullptr); // registered once in a program
        ok = app.InitInstance() != 0;
        app.CloseSplash();
    }
    ~RunningApp() {
        if (g_frame && g_frame->m_hWnd) g_frame->DestroyWindow();
        app.m_pMainWnd = nullptr;
        app.ExitInstance();
    }
    DtdEditorApp app;
    bool ok = false;
};

// Keeps each benchmark's median CPU time and prints how a case grows from its small to its large
// argument.
class GrowthReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintGrowth(std::initializer_list<const char*> names, int small, int large) const {
        for (const char* name : names) {
            auto a = times_.find(std::string(name) + "/" + std::to_string(small)),
                 b = times_.find(std::string(name) + "/" + std::to_string(large));
            if (a == times_.end() || b == times_.end() || a->second <= 0) continue;
            std::printf("%s: %d takes %.2f ms, %d takes %.2f ms, growth %.2f (linear: %.0f)\n", name, small,
                        a->second, large, b->second, b->second / a->second,
                        static_cast<double>(large) / small);
        }
    }

  private:
    std::map<std::string, double> times_;
};

// Runs the benchmarks on a data root of their own (`root` names it meanwhile), removed at the end.
inline int RunOnOwnDataRoot(const char* name, int argc, char** argv, std::string& root,
                            std::initializer_list<const char*> growing, int small, int large) {
    OwnDataRoot own(name);
    root = own.path();
    GrowthReporter reporter;
    RunInterleaved(argc, argv, &reporter);
    reporter.PrintGrowth(growing, small, large);
    return 0;
}
