// The benchmarks' start: repeated runs interleaved in random order unless the command line says
// otherwise, so that a change in the machine's load falls on both sides of a comparison.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

inline void InitializeInterleaved(int argc, char** argv) {
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> args;
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

// Runs the benchmarks the command line selects, interleaved, through `reporter` (the console's
// when none is given).
inline void RunInterleaved(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr) {
    InitializeInterleaved(argc, argv);
    if (reporter)
        benchmark::RunSpecifiedBenchmarks(reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// Shows the runs as usual and keeps each benchmark's median CPU time per iteration, by
// "name/arguments".
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians_[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedCPUTime();
    }
    // -1 when the benchmark did not run.
    double Median(const std::string& key) const {
        auto it = medians_.find(key);
        return it == medians_.end() ? -1.0 : it->second;
    }

  private:
    std::map<std::string, double> medians_;
};

// A data root of the run's own while it lives (registry, settings and outputs go there), removed
// at the end; a unique name, so that two runs at once keep apart.
class OwnDataRoot {
  public:
    explicit OwnDataRoot(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "_root_XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
        if (!path_.empty()) ::setenv("SUITE_DATA_ROOT", path_.c_str(), 1);
    }
    ~OwnDataRoot() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    OwnDataRoot(const OwnDataRoot&) = delete;
    OwnDataRoot& operator=(const OwnDataRoot&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};
