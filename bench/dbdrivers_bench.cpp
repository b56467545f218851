// The indexed-file library against SQLite, at 10 000, 100 000 and 1 000 000 keyed records
// (16-byte keys, 64-byte records):
//   Insert      the records added in random key order to a new data and index file, which are
//               then closed (and synced); SQLite inserts them in one transaction and commits.
//   InsertInOrder  the same in key order, against a WITHOUT ROWID table; the counter "MB" is
//               the size of the index (of the SQLite database) made.
//   OpenLookup  opening the files and looking one key up, as a program that reads one record.
//   Lookup      every record looked up by its key, in another random order, and read.
// SQLite runs with a page cache that holds the whole database (as the library maps its whole
// index), prepared statements, and lookups in one read transaction, against both a table with
// row ids and a primary-key index, and a WITHOUT ROWID table (one B-tree, like an index file
// whose entries carry the record).
// The benchmarks run interleaved in random order, repeated; the ratios of the library's median
// CPU times to SQLite's are printed after the runs.
#include "ctpapi.h"
#include "datafile.h"
#include "keyfile.h"

#include <sqlite3.h>

#include <algorithm>
#include "interleaved.h"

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

// The generated keys have 11 characters and are padded to this length; the remaining 48 bytes of a
// record are its value.
constexpr uint16_t kKeyLength = 16;
constexpr uint16_t kRecordLength = 64;

// The input that both libraries are given. The generator has a fixed seed, so a given count yields
// the same records and the same orders on each run, and the timings compare like with like.
struct Workload {
    std::vector<std::string> records; // in insertion order; the key is the first 16 bytes
    std::vector<std::string> inOrder; // the same in key order
    std::vector<int> lookupOrder;
    explicit Workload(int count) {
        std::mt19937 rng(2024);
        std::vector<int> numbers(count);
        for (int i = 0; i < count; ++i)
            numbers[i] = i;
        std::shuffle(numbers.begin(), numbers.end(), rng);
        for (int n : numbers) {
            char key[kKeyLength + 1];
            // Zero-padded digits make byte order equal to number order. Number 42 becomes
            // "key00000042", and the resize below adds five zero bytes to reach 16.
            std::snprintf(key, sizeof key, "key%08d", n);
            std::string record(key);
            record.resize(kKeyLength, '\0');
            std::string value = "value of record " + std::to_string(n);
            value.resize(kRecordLength - kKeyLength, '.');
            records.push_back(record + value);
        }
        inOrder = records;
        // Whole records are compared, but the keys are unique and come first, so the values never
        // decide the order.
        std::sort(inOrder.begin(), inOrder.end());
        lookupOrder.resize(count);
        for (int i = 0; i < count; ++i)
            lookupOrder[i] = i;
        // These are indices into `records`. The generator carries on from the first shuffle, so
        // the lookups do not follow the order of insertion.
        std::shuffle(lookupOrder.begin(), lookupOrder.end(), rng);
    }
};

// Builds a workload on the first request for its size and keeps it for the rest of the process.
// The benchmarks call this before their timed loops, so generating and sorting the records is not
// measured.
const Workload& Load(int count) {
    static std::map<int, std::unique_ptr<Workload>> workloads;
    auto& w = workloads[count];
    if (!w) w = std::make_unique<Workload>(count);
    return *w;
}

std::string Folder() {
    static const std::string folder = [] {
        // mkdtemp replaces the X characters in this buffer, so it needs a writable string. The
        // folder is made on the first call, and later calls return the same path.
        std::string pattern = (std::filesystem::temp_directory_path() / "dbdrivers-bench-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return folder;
}

std::string PathFor(const char* what, int count, const char* extension) {
    return Folder() + "/" + what + std::to_string(count) + extension;
}

// --- the indexed-file library ---------------------------------------------------------------

void BuildIndexed(const std::string& data, const std::string& index,
                  const std::vector<std::string>& records) {
    // An earlier iteration leaves files under the same names, and removing them makes each build
    // start from nothing. In the insert benchmarks this removal is part of the measured time.
    std::filesystem::remove(data);
    std::filesystem::remove(index);
    // Both files close when these owners go out of scope at the end of the function. The close
    // therefore falls inside the timed insert, just as the commit does on the SQLite side.
    std::unique_ptr<ctp::DataFile> dataFile;
    std::unique_ptr<ctp::KeyFile> indexFile;
    ctp::IndexOptions options;
    options.keyLength = kKeyLength;
    if (ctp::DataFile::Create(data, kRecordLength, dataFile) != CTP_OK ||
        ctp::KeyFile::Create(index, options, indexFile) != CTP_OK)
        std::abort();
    for (const std::string& record : records) {
        uint32_t position = 0;
        if (ctp::AddKeyedRecord(*dataFile, *indexFile, reinterpret_cast<const uint8_t*>(record.data()),
                                position) != CTP_OK)
            std::abort();
    }
}

// The files the lookups read, built once per size.
void IndexedFiles(int count, std::string& data, std::string& index) {
    // A size not seen before reads as false here. The flag is set after the build has returned,
    // and callers come here before their timed loops, so the build is not counted as lookup time.
    static std::map<int, bool> built;
    data = PathFor("lookup", count, ".dat");
    index = PathFor("lookup", count, ".dax");
    if (!built[count]) BuildIndexed(data, index, Load(count).records);
    built[count] = true;
}

void OpenIndexed(const std::string& data, const std::string& index) {
    ctp::Start(260);
    // The index is file number 1 and the data file number 2. LookupIndexed and the CloseFile calls
    // use these same numbers, so they must change together.
    if (ctp::OpenFile(1, index.c_str(), CTP_MODE_READONLY) != CTP_OK ||
        ctp::OpenFile(2, data.c_str(), CTP_MODE_READONLY) != CTP_OK)
        std::abort();
}

// Looked up as the drivers do: the key's position from the index, then the record.
void LookupIndexed(const std::string& record, char* area) {
    // The key is the first 16 bytes of the record, so the record itself can be passed. The keys
    // looked up were all inserted, so a position of 0 means a broken build, and the run aborts
    // rather than time a miss.
    int32_t position = ctp::EqualKey(1, record.data());
    if (position == 0 || ctp::ReadRecord(2, position, area) != CTP_OK) std::abort();
    benchmark::DoNotOptimize(area);
}

double Megabytes(const std::string& path) {
    return static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

// The count of items is iterations times records, which gives a rate per record. The size is read
// after the loop, from the index left by the last iteration; the data file is not included.
void IndexedInsert(benchmark::State& state, bool inOrder) {
    const int count = static_cast<int>(state.range(0));
    std::string data = PathFor("insert", count, ".dat"), index = PathFor("insert", count, ".dax");
    const Workload& w = Load(count);
    for (auto _ : state)
        BuildIndexed(data, index, inOrder ? w.inOrder : w.records); // closing syncs both files
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["MB"] = Megabytes(index);
}

void BM_IndexedInsert(benchmark::State& state) {
    IndexedInsert(state, false);
}
void BM_IndexedInsertInOrder(benchmark::State& state) {
    IndexedInsert(state, true);
}

void BM_IndexedOpenLookup(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string data, index;
    IndexedFiles(count, data, index);
    const Workload& w = Load(count);
    char area[kRecordLength];
    size_t next = 0;
    for (auto _ : state) {
        OpenIndexed(data, index);
        // Successive iterations take different keys and wrap at the end of the list: with 10,000
        // keys, a `next` of 10,000 returns to the first. The two closes are timed as well, and
        // they free the file numbers for the next open.
        LookupIndexed(w.records[w.lookupOrder[next++ % w.lookupOrder.size()]], area);
        ctp::CloseFile(1);
        ctp::CloseFile(2);
    }
}

void BM_IndexedLookup(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string data, index;
    IndexedFiles(count, data, index);
    // The files are opened once, outside the loop, so this measures lookups alone;
    // BM_IndexedOpenLookup is the one that pays for opening.
    OpenIndexed(data, index);
    const Workload& w = Load(count);
    char area[kRecordLength];
    for (auto _ : state)
        for (int i : w.lookupOrder)
            LookupIndexed(w.records[i], area);
    ctp::CloseFile(1);
    ctp::CloseFile(2);
    state.SetItemsProcessed(state.iterations() * count);
}

// --- SQLite -----------------------------------------------------------------------------------

const char* TableDefinition(bool withoutRowid) {
    return withoutRowid ? "CREATE TABLE records(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID"
                        : "CREATE TABLE records(k BLOB PRIMARY KEY, v BLOB)";
}

sqlite3* OpenSqlite(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    // A negative cache size is in KiB, so this is 256 MiB, against about 64 MB of raw records at
    // the largest size. The setting belongs to the connection, so it is made again at each open.
    sqlite3_exec(db, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
    return db;
}

void BuildSqlite(const std::string& path, const std::vector<std::string>& records, bool withoutRowid) {
    std::filesystem::remove(path);
    sqlite3* db = OpenSqlite(path);
    sqlite3_exec(db, TableDefinition(withoutRowid), nullptr, nullptr, nullptr);
    // Without an explicit transaction SQLite would commit each row by itself, and the time would
    // be mostly that of the commits.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES(?, ?)", -1, &insert, nullptr);
    for (const std::string& record : records) {
        // SQLITE_STATIC tells SQLite not to copy the bytes, so the record must stay unchanged
        // until the step is done. Parameters are numbered from 1, while result columns are
        // numbered from 0.
        sqlite3_bind_blob(insert, 1, record.data(), kKeyLength, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 2, record.data() + kKeyLength, kRecordLength - kKeyLength, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        // A statement must be reset before it can run again; the next round then overwrites both
        // bindings.
        sqlite3_reset(insert);
    }
    // The statement goes before the connection, because sqlite3_close refuses to close while a
    // prepared statement remains.
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(db);
}

// The two table layouts have separate file names and separate flags, so a lookup on one never
// reads the other's database. Each is built once per size.
std::string SqliteFile(int count, bool withoutRowid) {
    static std::map<std::pair<int, bool>, bool> built;
    std::string path = PathFor(withoutRowid ? "lookup-without-rowid" : "lookup", count, ".sqlite");
    if (!built[{count, withoutRowid}]) BuildSqlite(path, Load(count).records, withoutRowid);
    built[{count, withoutRowid}] = true;
    return path;
}

void LookupSqlite(sqlite3_stmt* select, const std::string& record, char* area) {
    sqlite3_bind_blob(select, 1, record.data(), kKeyLength, SQLITE_STATIC);
    if (sqlite3_step(select) != SQLITE_ROW) std::abort();
    // The blob belongs to SQLite and is valid only until the statement is stepped or reset, so it
    // is copied first. Just the value was selected, hence 48 bytes and not 64.
    std::memcpy(area, sqlite3_column_blob(select, 0), kRecordLength - kKeyLength);
    benchmark::DoNotOptimize(area);
    sqlite3_reset(select);
}

void SqliteInsert(benchmark::State& state, bool inOrder, bool withoutRowid) {
    const int count = static_cast<int>(state.range(0));
    // Both table layouts use this same path. That works in any order of runs because BuildSqlite
    // removes the file before it creates its table.
    std::string path = PathFor("insert", count, ".sqlite");
    const Workload& w = Load(count);
    for (auto _ : state)
        BuildSqlite(path, inOrder ? w.inOrder : w.records, withoutRowid);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["MB"] = Megabytes(path);
}

void BM_SqliteInsert(benchmark::State& state) {
    SqliteInsert(state, false, false);
}
void BM_SqliteWithoutRowidInsertInOrder(benchmark::State& state) {
    SqliteInsert(state, true, true);
}

void SqliteOpenLookup(benchmark::State& state, bool withoutRowid) {
    const int count = static_cast<int>(state.range(0));
    std::string path = SqliteFile(count, withoutRowid);
    const Workload& w = Load(count);
    char area[kRecordLength];
    size_t next = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
        sqlite3_stmt* select = nullptr;
        // SQLite puts off reading the schema until it is needed, so part of the cost of opening
        // falls in this prepare. It stays inside the loop for that reason.
        sqlite3_prepare_v2(db, "SELECT v FROM records WHERE k = ?", -1, &select, nullptr);
        LookupSqlite(select, w.records[w.lookupOrder[next++ % w.lookupOrder.size()]], area);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
}

void SqliteLookup(benchmark::State& state, bool withoutRowid) {
    const int count = static_cast<int>(state.range(0));
    sqlite3* db = OpenSqlite(SqliteFile(count, withoutRowid));
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT v FROM records WHERE k = ?", -1, &select, nullptr);
    const Workload& w = Load(count);
    char area[kRecordLength];
    // The read transaction starts at the first SELECT and lasts until the COMMIT. Without it each
    // lookup would take and release the file lock again.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (auto _ : state)
        for (int i : w.lookupOrder)
            LookupSqlite(select, w.records[i], area);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_SqliteOpenLookup(benchmark::State& state) {
    SqliteOpenLookup(state, false);
}
void BM_SqliteWithoutRowidOpenLookup(benchmark::State& state) {
    SqliteOpenLookup(state, true);
}
void BM_SqliteLookup(benchmark::State& state) {
    SqliteLookup(state, false);
}
void BM_SqliteWithoutRowidLookup(benchmark::State& state) {
    SqliteLookup(state, true);
}

constexpr int kRepetitions = 5;

// Whole passes over the records: one per run, repeated.
void Passes(benchmark::internal::Benchmark* b) {
    // One iteration is already a pass of at least 10,000 operations, so a single one per
    // repetition is enough. CPU time is taken for the whole process, so work done on other threads
    // counts too.
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Repetitions(kRepetitions);
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}
void Opens(benchmark::internal::Benchmark* b) {
    // One open is too short to time alone, so each repetition goes on for at least 0.2 seconds.
    // The medians come from the repetitions.
    b->Arg(10000)->Arg(100000)->Arg(1000000)->MinTime(0.2)->Repetitions(kRepetitions);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_IndexedInsert)->Apply(Passes);
BENCHMARK(BM_SqliteInsert)->Apply(Passes);
BENCHMARK(BM_IndexedInsertInOrder)->Apply(Passes);
BENCHMARK(BM_SqliteWithoutRowidInsertInOrder)->Apply(Passes);
BENCHMARK(BM_IndexedOpenLookup)->Apply(Opens);
BENCHMARK(BM_SqliteOpenLookup)->Apply(Opens);
BENCHMARK(BM_SqliteWithoutRowidOpenLookup)->Apply(Opens);
BENCHMARK(BM_IndexedLookup)->Apply(Passes);
BENCHMARK(BM_SqliteLookup)->Apply(Passes);
BENCHMARK(BM_SqliteWithoutRowidLookup)->Apply(Passes);

// Shows the runs as usual and keeps the median CPU times for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times_[Key(run.run_name.function_name, run.run_name.args)] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        struct Pair {
            const char* what;
            const char* ours;
            const char* theirs;
        };
        // The library has one file layout and SQLite is run with two, so the library's lookup and
        // open results each appear in two pairs. Both members of a pair use the same time unit, so
        // it cancels in the ratio.
        const Pair pairs[] = {
            {"Insert", "BM_IndexedInsert", "BM_SqliteInsert"},
            {"Insert in order (WITHOUT ROWID)", "BM_IndexedInsertInOrder",
             "BM_SqliteWithoutRowidInsertInOrder"},
            {"Open + one lookup", "BM_IndexedOpenLookup", "BM_SqliteOpenLookup"},
            {"Open + one lookup (WITHOUT ROWID)", "BM_IndexedOpenLookup", "BM_SqliteWithoutRowidOpenLookup"},
            {"Lookup", "BM_IndexedLookup", "BM_SqliteLookup"},
            {"Lookup (WITHOUT ROWID)", "BM_IndexedLookup", "BM_SqliteWithoutRowidLookup"},
        };
        std::printf("\nMedian CPU time, indexed-file library / SQLite:\n");
        for (const Pair& pair : pairs) {
            for (const char* size : {"10000", "100000", "1000000"}) {
                auto ours = times_.find(Key(pair.ours, size));
                auto theirs = times_.find(Key(pair.theirs, size));
                // A benchmark that was filtered out on the command line has no median, and its
                // pair is passed over. The last test avoids a division by zero.
                if (ours == times_.end() || theirs == times_.end() || theirs->second <= 0) continue;
                // Below 1 the library used less CPU time: 30 ms against 60 ms prints 0.50.
                std::printf("  %-34s %8s keys: %.2f\n", pair.what, size, ours->second / theirs->second);
            }
        }
    }

  private:
    static std::string Key(const std::string& function, const std::string& args) {
        return function + "/" + args;
    }
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunInterleaved(argc, argv, &reporter);
    // The ratios need the medians gathered during the run, so they come after it. The folder goes
    // last, since the lookup files in it are shared by the benchmarks until the run ends.
    reporter.PrintRatios();
    std::filesystem::remove_all(Folder());
    return 0;
}
