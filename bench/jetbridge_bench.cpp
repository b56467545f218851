// jetbridge against SQLite's own shell, over one table of 100 000 and 300 000 records (about 700
// bytes each: a number, two texts, a currency, a date and a memo; 100 000 make the 70 MB table a
// user met), each in a process of its own:
//   Dump        `dbhost jetbridge dump "db|Books"` against `sqlite3 db ".dump Books"`, both into
//               /dev/null; the time is the CPU time the system charges the child
//   Webemit     `dbhost jetbridge filter "db|Books" webemit.flt page.htm` (a page of every field)
// Each reports the child's peak resident memory ("MB"). After the runs: the ratio of the median
// times (goal: at most 1.0), and the peak memory at 300 000 records over that at 100 000 (flat:
// about 1.0; a host that held the table would show 3).
#include "childrun.h"
#include "interleaved.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSmall = 100000, kLarge = 300000;

std::string BinFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// The database of `records` records, made once per run of the benchmark program.
std::string Database(const std::string& folder, int records) {
    std::string path = folder + "/books" + std::to_string(records) + ".mdb";
    if (std::filesystem::exists(path)) return path;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE Books(Id INTEGER, Title TEXT(200), Author TEXT(60), Price CURRENCY,"
                 " Published DATETIME, Notes TEXT);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Books VALUES(?1, ?2, ?3, ?4, ?5, ?6)", -1, &insert, nullptr);
    for (int i = 1; i <= records; ++i) {
        std::string title = "Title number " + std::to_string(i) + ": \"caf\xC3\xA9\" & <more> ";
        std::string notes;
        for (int k = 0; notes.size() < 400; ++k)
            notes += "note " + std::to_string(i * 31 + k) + " of record " + std::to_string(i) + "; ";
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1950 + i % 70, 1 + i % 12, 1 + i % 28);
        title.resize(160, '.');
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, ("Author " + std::to_string(i % 977)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 4, i * 0.25);
        sqlite3_bind_text(insert, 5, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, notes.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

OwnDataRoot& Root() {
    static OwnDataRoot root("jetbridge_bench");
    return root;
}

void Runs(benchmark::State& state, const std::vector<std::string>& args) {
    ChildRun last;
    for (auto _ : state) {
        last = RunChild(args);
        if (last.seconds < 0 || last.status != 0) {
            state.SkipWithError(("did not run: " + args[0]).c_str());
            break;
        }
        state.SetIterationTime(last.seconds);
    }
    state.counters["MB"] = last.megabytes;
}

void BM_JetbridgeDump(benchmark::State& state) {
    std::string db = Database(Root().path(), static_cast<int>(state.range(0)));
    Runs(state, {BinFolder() + "/dbhost", "jetbridge", "dump", db + "|Books"});
}

void BM_Sqlite3Dump(benchmark::State& state) {
    std::string db = Database(Root().path(), static_cast<int>(state.range(0)));
    Runs(state, {"sqlite3", db, ".dump Books"});
}

void BM_JetbridgeWebemit(benchmark::State& state) {
    std::string db = Database(Root().path(), static_cast<int>(state.range(0)));
    Runs(state, {BinFolder() + "/dbhost", "jetbridge", "filter", db + "|Books", "webemit.flt",
                 Root().path() + "/page.htm"});
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(kSmall)->Arg(kLarge)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(
        benchmark::kMillisecond);
}

BENCHMARK(BM_JetbridgeDump)->Apply(Sizes);
BENCHMARK(BM_Sqlite3Dump)->Apply(Sizes);
BENCHMARK(BM_JetbridgeWebemit)->Apply(Sizes);

// Keeps the median times and the peak memory of each benchmark for the ratios.
class RatioReporter : public MedianReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        MedianReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto mb = r.counters.find("MB");
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && mb != r.counters.end())
                megabytes_[r.run_name.function_name + "/" + r.run_name.args] = mb->second;
        }
    }
    void PrintRatios() const {
        std::string version = "sqlite3";
        if (FILE* p = popen("sqlite3 --version", "r")) {
            char line[256] = "";
            if (std::fgets(line, sizeof line, p))
                version += " " + std::string(line).substr(0, std::string(line).find(' '));
            pclose(p);
        }
        std::printf("\nMedian CPU time, dbhost jetbridge dump / %s .dump:\n", version.c_str());
        for (int n : {kSmall, kLarge}) {
            double ours = Median("BM_JetbridgeDump/" + std::to_string(n));
            double theirs = Median("BM_Sqlite3Dump/" + std::to_string(n));
            if (ours > 0 && theirs > 0) std::printf("  %7d records: %.2f\n", n, ours / theirs);
        }
        std::printf("Peak memory at %d records / at %d records:\n", kLarge, kSmall);
        for (const char* name : {"BM_JetbridgeDump", "BM_JetbridgeWebemit", "BM_Sqlite3Dump"}) {
            auto small = megabytes_.find(std::string(name) + "/" + std::to_string(kSmall));
            auto large = megabytes_.find(std::string(name) + "/" + std::to_string(kLarge));
            if (small != megabytes_.end() && large != megabytes_.end() && small->second > 0)
                std::printf("  %-20s %.1f MB / %.1f MB = %.2f\n", name, large->second, small->second,
                            large->second / small->second);
        }
    }

  private:
    std::map<std::string, double> megabytes_;
};

} // namespace

int main(int argc, char** argv) {
    Root();
    RatioReporter reporter;
    RunInterleaved(argc, argv, &reporter);
    reporter.PrintRatios();
    return 0;
}
