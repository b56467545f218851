// DTD import and export at DocBook size: Debian's DocBook 3.1 and 4.5 DTDs with their entity
// sets read by our parser and entity manager into a model (import), and that model written back
// as DTD text (import + export), beside OpenSP's onsgmls parsing the same DTD (a one-line
// document that uses it) in a process of its own.
// onsgmls is timed by its own CPU time (what the system charges the child), and so is its
// start-up: the same run on a document with a one-element DTD. OpenSP's parse alone is the one
// less the other. The benchmarks run interleaved in random order, repeated; the ratios of the
// medians are printed after the runs.
#include "io/bindings.h"
#include "io/builder.h"
#include "io/writer.h"
#include "model.h"
#include "schemora_services.h"

#include "interleaved.h"
#include "onsgmls.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* DocBook(int64_t version) {
    return version == 31 ? "/usr/share/sgml/docbook/dtd/3.1/docbook.dtd"
                         : "/usr/share/sgml/docbook/dtd/4.5/docbook.dtd";
}

std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("schemora_bench_" + std::to_string(::getpid()) + name))
        .string();
}

// Imports the DTD into `model`; false when it cannot be read or parsed.
bool Import(ParserBinding& parser, EntityManagerBinding& entities, const char* dtd, Model& model) {
    TokenSource* input = entities.CreateStdIn(dtd);
    if (!input) return false;
    bool ok;
    {
        ModelBuilder builder(&model, nullptr, true, false, 13);
        TokenPump pump(&parser, input, &builder, &entities, model.Syntax());
        ok = pump.Run(nullptr);
    }
    delete input;
    return ok;
}

bool Export(ParserBinding& parser, EntityManagerBinding& entities, Model& model, const std::string& path) {
    TokenSink* output = entities.CreateStdOut(path.c_str());
    model.allDefinitionsFlag = 1;
    ModelTokenSource source(&model, false);
    TokenPump pump(&parser, &source, output, &entities, model.Syntax());
    bool ok = pump.Run(nullptr);
    delete output;
    return ok;
}

void OurImport(benchmark::State& state, bool andExport) {
    Services services;
    const char* dtd = DocBook(state.range(0));
    std::string exported = Scratch(".dtd");
    for (auto _ : state) {
        Model model;
        ParserBinding parser(AppString("parsecore"));
        EntityManagerBinding entities;
        entities.Load("entmgr");
        if (!Import(parser, entities, dtd, model)) {
            state.SkipWithError("import failed (is DocBook installed?)");
            break;
        }
        if (andExport && !Export(parser, entities, model, exported)) {
            state.SkipWithError("export failed");
            break;
        }
        benchmark::DoNotOptimize(model.Elements().Count());
    }
    std::remove(exported.c_str());
}

void BM_Import(benchmark::State& state) {
    OurImport(state, false);
}
void BM_ImportAndExport(benchmark::State& state) {
    OurImport(state, true);
}

void BM_OpenSpParse(benchmark::State& state) {
    OnsgmlsRuns(state, Scratch(".sgm"),
                std::string("<!DOCTYPE book SYSTEM \"") + DocBook(state.range(0)) + "\">\n<book>\n");
}

// The same run on a DTD of one element: what every run of onsgmls costs before the DTD.
void BM_OpenSpStartUp(benchmark::State& state) {
    OnsgmlsRuns(state, Scratch(".sgm"), "<!DOCTYPE t [<!ELEMENT t - - (#PCDATA)>]>\n<t></t>\n");
}

constexpr int kRepetitions = 7;

BENCHMARK(BM_Import)->Arg(31)->Arg(45)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ImportAndExport)->Arg(31)->Arg(45)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenSpParse)
    ->Arg(31)
    ->Arg(45)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_OpenSpStartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// Shows the runs as usual and keeps the medians: CPU time for ours, the child's CPU time
// (the manual time) for onsgmls.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            bool manual = run.run_name.function_name.find("OpenSp") != std::string::npos;
            times_[run.run_name.function_name + "/" + run.run_name.args] =
                manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        auto time = [&](const std::string& key) {
            auto it = times_.find(key);
            return it == times_.end() ? -1.0 : it->second;
        };
        double startUp = time("BM_OpenSpStartUp/");
        std::printf("\nonsgmls start-up (median CPU): %.2f ms\n", startUp);
        for (const char* version : {"31", "45"}) {
            double parse = time(std::string("BM_OpenSpParse/") + version);
            double import = time(std::string("BM_Import/") + version);
            double both = time(std::string("BM_ImportAndExport/") + version);
            if (parse <= 0 || import <= 0 || both <= 0 || startUp < 0 || parse <= startUp) continue;
            std::printf("DocBook %c.%c: onsgmls %.2f ms, its parse alone %.2f ms; ours: import %.2f ms, "
                        "import + export %.2f ms\n",
                        version[0], version[1], parse, parse - startUp, import, both);
            std::printf(
                "  import / OpenSP's parse alone = %.2f, import + export / OpenSP's parse alone = %.2f "
                "(against onsgmls whole: %.2f, %.2f)\n",
                import / (parse - startUp), both / (parse - startUp), import / parse, both / parse);
        }
    }

  private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    RunInterleaved(argc, argv, &reporter);
    reporter.PrintRatios();
    return 0;
}
