// schemora from start-up to the first painted model window with DocBook 4.5 imported, in its
// parts: the program's start (application, frame, splash, status panel), the DTD parse alone (the
// parser into a sink that drops every token), the import (the same parse building the model, as
// the Import command runs it), and the model window (opened, shown and painted); beside OpenSP's
// onsgmls parsing a document on the same DTD. Headless, on a data root of its own. The ratios of
// the medians are printed after the runs.
#include "io/bindings.h"
#include "app.h"
#include "mainframe.h"
#include "treeview.h"

#include "interleaved.h"
#include "onsgmls.h"
#include "schemora_app.h"

#include "win32/win32.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr const char* kDocBook = "/usr/share/sgml/docbook/dtd/4.5/docbook.dtd";
constexpr const char* kParser = "parsecore";
constexpr const char* kEntities = "entmgr /etc/sgml/catalog";

// RunningApp is made on the heap so that its end can be chosen: reset() runs while the timer is
// paused, so only construction is measured. After SkipWithError the loop has to be left by hand.
void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        auto running = std::make_unique<RunningApp>();
        if (!running->ok) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.PauseTiming(); // the end is not the start
        running.reset();
        state.ResumeTiming();
    }
}

// The set-up the parse needs is timed with it: the parser binding, the entity manager and the
// loading of its catalog are made anew in each iteration. The model only lends its syntax to the
// pump and takes in no tokens, since the pump writes to the sink.
void BM_ParseOnly(benchmark::State& state) {
    RunningApp running;
    for (auto _ : state) {
        Model model;
        ParserBinding parser{AppString(kParser)};
        EntityManagerBinding entities;
        entities.Load(kEntities);
        TokenSource* input = entities.CreateStdIn(kDocBook);
        if (!input) {
            state.SkipWithError("DocBook 4.5 is not installed");
            break;
        }
        TokenSink drop;
        TokenPump pump(&parser, input, &drop, &entities, model.Syntax());
        benchmark::DoNotOptimize(pump.Run(nullptr));
        // The input belongs to this loop, so it is deleted here, once the pump has finished
        // reading from it.
        delete input;
    }
}

// No window is opened, so the model can live on the stack. Its construction and destruction fall
// inside the timed loop, along with the import.
void BM_Import(benchmark::State& state) {
    RunningApp running;
    for (auto _ : state) {
        Model model;
        model.SetCaseSensitivity(false, false);
        if (!g_frame->ImportDtd(&model, nullptr, kDocBook, kParser, kEntities, 1, 0, 1)) {
            state.SkipWithError("import failed (is DocBook 4.5 installed?)");
            break;
        }
        benchmark::DoNotOptimize(model.Elements().Count());
    }
}

// The import runs with the timer paused, so that PrintRatios can add this time to the import's
// without counting the import twice. The model is deleted here only when the import fails; once it
// has been passed to OpenModelWindow this loop no longer frees it.
void BM_ModelWindow(benchmark::State& state) {
    RunningApp running;
    for (auto _ : state) {
        state.PauseTiming();
        auto* model = new Model;
        model->SetCaseSensitivity(false, false);
        if (!g_frame->ImportDtd(model, nullptr, kDocBook, kParser, kEntities, 1, 0, 1)) {
            delete model;
            state.SkipWithError("import failed");
            break;
        }
        state.ResumeTiming();
        TreeWindow* window = g_frame->OpenModelWindow(model, AppString("docbook"));
        if (!window) {
            state.SkipWithError("no window");
            break;
        }
        // UpdateWindow paints at once instead of leaving the paint to a later message, which puts
        // it inside the timed part.
        window->UpdateWindow();
        state.PauseTiming();
        // Closing the window in each iteration, untimed, keeps windows from piling up and slowing
        // the later iterations.
        g_frame->MDIGetActive()->MDIDestroy();
        state.ResumeTiming();
    }
}

void BM_OpenSpParse(benchmark::State& state) {
    // The process id in the file name keeps two runs at the same time apart. The document is just
    // a DOCTYPE and one start tag, so nearly all of the parse is the DTD.
    OnsgmlsRuns(state,
                (std::filesystem::temp_directory_path() /
                 ("schemora_shell_bench_" + std::to_string(::getpid()) + ".sgm"))
                    .string(),
                std::string("<!DOCTYPE book SYSTEM \"") + kDocBook + "\">\n<book>\n");
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ModelWindow)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenSpParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// Keeps the median of each benchmark while the normal console table is printed. Medians exist only
// because the benchmarks are repeated. BM_OpenSpParse is registered with manual time, which the
// library reports as real time; the others are read as CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times_[run.run_name.function_name] = run.run_name.function_name == "BM_OpenSpParse"
                                                         ? run.GetAdjustedRealTime()
                                                         : run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        // A benchmark that did not run, or was filtered out on the command line, yields -1, and
        // the check below then prints no ratios.
        auto time = [&](const char* name) {
            auto it = times_.find(name);
            return it == times_.end() ? -1.0 : it->second;
        };
        double start = time("BM_StartUp"), parse = time("BM_ParseOnly"), import = time("BM_Import"),
               window = time("BM_ModelWindow"), opensp = time("BM_OpenSpParse");
        if (start < 0 || parse < 0 || import < 0 || window < 0 || opensp <= 0) return;
        std::printf("\nDocBook 4.5, start-up to the first painted model window: %.2f ms\n",
                    start + import + window);
        // The model build is a difference, not a measurement: an import of 30 ms with a parse of
        // 20 ms gives 10 ms.
        std::printf(
            "  start-up %.2f ms, import %.2f ms (parse %.2f ms, model build %.2f ms), window %.2f ms\n",
            start, import, parse, import - parse, window);
        std::printf("  import / onsgmls = %.2f (onsgmls %.2f ms CPU)\n", import / opensp, opensp);
    }

  private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    // The data root must exist before the first RunningApp and stay until the runs are over, so it
    // is a local of main.
    OwnDataRoot root("schemora_shell_bench");
    RatioReporter reporter;
    RunInterleaved(argc, argv, &reporter);
    reporter.PrintRatios();
    return 0;
}
