// The indexed-file library against SQLite: 100 000 keyed records inserted (in random key
// order), then each looked up by its key (in another random order) and its record read.
// SQLite inserts in one transaction and looks up by primary key with prepared statements, in
// one read transaction, with a page cache that holds the whole database (as the library holds
// its whole index).
// After the runs the ratios of the library's times to SQLite's are printed.
#include "ctpapi.h"
#include "datafile.h"
#include "keyfile.h"

#include <sqlite3.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr uint16_t kKeyLength = 16;
constexpr uint16_t kRecordLength = 64;

struct Workload {
    std::vector<std::string> records; // in insertion order; the key is the first 16 bytes
    std::vector<int> lookupOrder;
    Workload() {
        std::mt19937 rng(2024);
        std::vector<int> numbers(kRecords);
        for (int i = 0; i < kRecords; ++i)
            numbers[i] = i;
        std::shuffle(numbers.begin(), numbers.end(), rng);
        for (int n : numbers) {
            char key[kKeyLength + 1];
            std::snprintf(key, sizeof key, "key%08d", n);
            std::string record(key);
            record.resize(kKeyLength, '\0');
            std::string value = "value of record " + std::to_string(n);
            value.resize(kRecordLength - kKeyLength, '.');
            records.push_back(record + value);
        }
        lookupOrder.resize(kRecords);
        for (int i = 0; i < kRecords; ++i)
            lookupOrder[i] = i;
        std::shuffle(lookupOrder.begin(), lookupOrder.end(), rng);
    }
};

const Workload& Load() {
    static const Workload workload;
    return workload;
}

std::string Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "dbdrivers-bench-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return folder;
}

// --- the indexed-file library ---------------------------------------------------------------

void BuildIndexed(const std::string& data, const std::string& index) {
    std::filesystem::remove(data);
    std::filesystem::remove(index);
    std::unique_ptr<ctp::DataFile> dataFile;
    std::unique_ptr<ctp::KeyFile> indexFile;
    ctp::IndexOptions options;
    options.keyLength = kKeyLength;
    if (ctp::DataFile::Create(data, kRecordLength, dataFile) != CTP_OK ||
        ctp::KeyFile::Create(index, options, indexFile) != CTP_OK)
        std::abort();
    for (const std::string& record : Load().records) {
        uint32_t position = 0;
        if (ctp::AddKeyedRecord(*dataFile, *indexFile, reinterpret_cast<const uint8_t*>(record.data()),
                                position) != CTP_OK)
            std::abort();
    }
}

void BM_IndexedInsert(benchmark::State& state) {
    std::string data = Folder() + "/insert.dat", index = Folder() + "/insert.dax";
    Load();
    for (auto _ : state)
        BuildIndexed(data, index); // closing syncs both files
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Looked up as the drivers do: the key's position from the index, then the record.
void BM_IndexedLookup(benchmark::State& state) {
    std::string data = Folder() + "/lookup.dat", index = Folder() + "/lookup.dax";
    BuildIndexed(data, index);
    ctp::Start(260);
    if (ctp::OpenFile(1, index.c_str(), CTP_MODE_READONLY) != CTP_OK ||
        ctp::OpenFile(2, data.c_str(), CTP_MODE_READONLY) != CTP_OK)
        std::abort();
    const Workload& w = Load();
    char area[kRecordLength];
    for (auto _ : state) {
        for (int i : w.lookupOrder) {
            int32_t position = ctp::EqualKey(1, w.records[i].data());
            if (position == 0 || ctp::ReadRecord(2, position, area) != CTP_OK) std::abort();
            benchmark::DoNotOptimize(area);
        }
    }
    ctp::CloseFile(1);
    ctp::CloseFile(2);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// --- SQLite -----------------------------------------------------------------------------------

sqlite3* BuildSqlite(const std::string& path) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE records(k BLOB PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES(?, ?)", -1, &insert, nullptr);
    for (const std::string& record : Load().records) {
        sqlite3_bind_blob(insert, 1, record.data(), kKeyLength, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 2, record.data() + kKeyLength, kRecordLength - kKeyLength, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    return db;
}

void BM_SqliteInsert(benchmark::State& state) {
    std::string path = Folder() + "/insert.sqlite";
    Load();
    for (auto _ : state)
        sqlite3_close(BuildSqlite(path));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SqliteLookup(benchmark::State& state) {
    sqlite3* db = BuildSqlite(Folder() + "/lookup.sqlite");
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT v FROM records WHERE k = ?", -1, &select, nullptr);
    const Workload& w = Load();
    char area[kRecordLength];
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        for (int i : w.lookupOrder) {
            sqlite3_bind_blob(select, 1, w.records[i].data(), kKeyLength, SQLITE_STATIC);
            if (sqlite3_step(select) != SQLITE_ROW) std::abort();
            std::memcpy(area, sqlite3_column_blob(select, 0), kRecordLength - kKeyLength);
            benchmark::DoNotOptimize(area);
            sqlite3_reset(select);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_IndexedInsert)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IndexedLookup)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SqliteLookup)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Shows the runs as usual and keeps their times for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        for (const char* what : {"Insert", "Lookup"}) {
            auto ours = times_.find(std::string("BM_Indexed") + what + "/min_time:2.000");
            auto theirs = times_.find(std::string("BM_Sqlite") + what + "/min_time:2.000");
            if (ours == times_.end() || theirs == times_.end() || theirs->second <= 0) continue;
            std::printf("%s: indexed-file library / SQLite = %.2f\n", what, ours->second / theirs->second);
        }
    }

  private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::filesystem::remove_all(Folder());
    benchmark::Shutdown();
    return 0;
}
