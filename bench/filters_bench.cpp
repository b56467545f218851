// The two output filters over the same 100 000-record table by the same layout (a paragraph,
// then a table of three cells a record with a bold term), run through the host's sequence:
//   TaggedText  pageemit writing tagged text
//   Html        webemit writing HTML
// Each reports the bytes of output a second; pageemit's goal is within 1.5 times webemit's.
#include "filterrun.h"
#include "interleaved.h"

#include "win32/standin.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;

const std::vector<std::map<std::string, std::string>>& Records() {
    static std::vector<std::map<std::string, std::string>> records = [] {
        std::vector<std::map<std::string, std::string>> made;
        for (int i = 0; i < kRecords; ++i)
            made.push_back({{"Term", "term " + std::to_string(i)},
                            {"Translation", "traduction n\xB0 " + std::to_string(i) + ", <\xE9t\xE9>"},
                            {"Note", "A note of record " + std::to_string(i) + " & more text in it."}});
        return made;
    }();
    return records;
}

void Run(benchmark::State& state, const char* filterName, const char* output) {
    dbhost::Filter filter;
    std::string error;
    if (!filter.Load(filterName, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    dbhost::Layout layout;
    dbhost::ParseLayout(
        "{TAG:P}Glossary\n"
        "{TABLESTART:3,0,}\\\n"
        "@record\n"
        "{ROWSTART:0}{BLD:+}[Term]{NRM}{CELLSEPARATOR}[Translation]{CELLSEPARATOR}[Note]{ROWEND}\\\n"
        "@end\n"
        "{TABLEEND}\n",
        layout, error);
    std::string path = standin::DataRoot() + "/" + output;
    std::vector<std::string> warnings;
    for (auto _ : state) {
        size_t at = 0;
        auto next = [&at](std::map<std::string, std::string>& fields, std::string&) {
            if (at == Records().size()) return false;
            fields = Records()[at++];
            return true;
        };
        if (!filter.Run(path, layout, next, {}, warnings, error)) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void TaggedText(benchmark::State& state) {
    Run(state, "pageemit.flt", "bench.txt");
}
void Html(benchmark::State& state) {
    Run(state, "webemit.flt", "bench.htm");
}

BENCHMARK(TaggedText)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Html)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    OwnDataRoot root("filters_bench"); // where the outputs go
    RunInterleaved(argc, argv);
    return 0;
}
