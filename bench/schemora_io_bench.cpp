// DTD import and export against OpenSP, the same work on both sides:
// - warm: repeated runs in this process, ours (import, import + export) beside libosp parsing a
//   document on the same DTD in process (both CPU time);
// - first call: one run in a fresh process of this program, ours and libosp alike (the CPU time
//   the system charges the child: start-up, loading, the one run);
// - growth: generated DTDs of 400, 4 000 and 40 000 element types (each with an attribute list,
//   a content model naming four others, a parameter entity per ten elements), warm.
// DocBook 3.1 and 4.5 are Debian's, with their entity sets through the catalog. The benchmarks
// run interleaved in random order, repeated; the ratios of the medians are printed at the end.
#include "io/bindings.h"
#include "io/builder.h"
#include "io/writer.h"
#include "model.h"
#include "schemora_services.h"

#include "interleaved.h"

#include <OpenSP/ParserEventGeneratorKit.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kCatalog = "/etc/sgml/catalog";

std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("schemora_bench_" + std::to_string(::getpid()) + name))
        .string();
}

// A DTD of n element types e0 … e(n-1): every tenth starts a group with a parameter entity that
// names two elements; each element has a content model naming four others (sequences, repeated
// choices, a parameter entity, mixed content) and an attribute list (common attributes shared,
// every third element with one of its own).
std::string GeneratedDtd(int n) {
    std::string dtd;
    dtd.reserve(static_cast<size_t>(n) * 200);
    auto e = [n](long i) { return "e" + std::to_string(i % n); };
    for (long i = 0; i < n; ++i) {
        std::string group = "g" + std::to_string(i / 10);
        if (i % 10 == 0) dtd += "<!ENTITY % " + group + " \"" + e(i * 3 + 2) + " | " + e(i * 5 + 7) + "\">\n";
        std::string a = e(i * 7 + 1), b = e(i * 13 + 5), c = e(i * 31 + 11), d = e(i * 17 + 3);
        std::string model;
        if (i % 10 == 5)
            model = "((%" + group + ";)*, " + a + ", " + b + "?, (" + c + " | " + d + ")+)";
        else if (i % 10 == 7)
            model = "(#PCDATA | " + a + " | " + b + " | " + c + " | " + d + ")*";
        else
            model = "(" + a + ", (" + b + " | " + c + ")*, " + d + "?)";
        dtd += "<!ELEMENT " + e(i) + " - O " + model + ">\n";
        dtd += "<!ATTLIST " + e(i) + " id ID #IMPLIED role CDATA #IMPLIED";
        if (i % 3 == 0)
            dtd += " k" + std::to_string(i) + " (x" + std::to_string(i) + "|y" + std::to_string(i) + ") x" +
                   std::to_string(i);
        dtd += ">\n";
    }
    return dtd;
}

// Where each input lives: DocBook by version, a generated DTD by its size (written once).
struct Input {
    std::string dtd;
    std::string document; // a one-element document on the DTD, for OpenSP
};

const Input& InputFor(int64_t which) {
    static std::map<int64_t, Input> inputs;
    auto it = inputs.find(which);
    if (it != inputs.end()) return it->second;
    Input input;
    std::string root;
    if (which == 31 || which == 45) {
        input.dtd = which == 31 ? "/usr/share/sgml/docbook/dtd/3.1/docbook.dtd"
                                : "/usr/share/sgml/docbook/dtd/4.5/docbook.dtd";
        root = "book";
    } else {
        input.dtd = Scratch("_gen" + std::to_string(which) + ".dtd");
        std::ofstream(input.dtd) << GeneratedDtd(static_cast<int>(which));
        root = "e0";
    }
    input.document = Scratch("_doc" + std::to_string(which) + ".sgm");
    std::ofstream(input.document) << "<!DOCTYPE " << root << " SYSTEM \"" << input.dtd << "\">\n<" << root
                                  << ">\n";
    return inputs.emplace(which, input).first->second;
}

void RemoveInputs() {
    for (int64_t which : {31, 45, 400, 4000, 40000}) {
        std::remove(Scratch("_gen" + std::to_string(which) + ".dtd").c_str());
        std::remove(Scratch("_doc" + std::to_string(which) + ".sgm").c_str());
    }
}

// --- ours ----------------------------------------------------------------------------------------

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

// One import (and export), as the program does it: the bindings loaded, the model built.
bool OurRun(const char* dtd, const std::string* exportPath) {
    Model model;
    ParserBinding parser(AppString("parsecore"));
    EntityManagerBinding entities;
    entities.Load("entmgr");
    if (!Import(parser, entities, dtd, model)) return false;
    if (exportPath && !Export(parser, entities, model, *exportPath)) return false;
    benchmark::DoNotOptimize(model.Elements().Count());
    return true;
}

void OurImport(benchmark::State& state, bool andExport) {
    Services services;
    const Input& input = InputFor(state.range(0));
    std::string exported = Scratch(".dtd");
    for (auto _ : state) {
        if (!OurRun(input.dtd.c_str(), andExport ? &exported : nullptr)) {
            state.SkipWithError("import or export failed (is DocBook installed?)");
            break;
        }
    }
    std::remove(exported.c_str());
}

void BM_Import(benchmark::State& state) {
    OurImport(state, false);
}
void BM_ImportAndExport(benchmark::State& state) {
    OurImport(state, true);
}

// Saves an imported model as a model file and opens it again, as the program does: the model
// file round trip at the generated sizes (import + save, then reopening, grew quadratically).
void BM_SaveAndOpen(benchmark::State& state) {
    Services services;
    const Input& input = InputFor(state.range(0));
    std::string saved = Scratch(".mbf");
    Model imported;
    ParserBinding parser(AppString("parsecore"));
    EntityManagerBinding entities;
    entities.Load("entmgr");
    if (!Import(parser, entities, input.dtd.c_str(), imported)) {
        state.SkipWithError("import failed");
        return;
    }
    imported.documentTypeFlag = 1;
    imported.allDefinitionsFlag = 1;
    for (auto _ : state) {
        bool ok;
        {
            FileTokenSink sink;
            PumpStateFactory factory(imported.Syntax());
            ModelTokenSource source(&imported, true);
            ok = sink.Open(saved.c_str()) &&
                 TokenPump(&factory, &source, &sink, nullptr, imported.Syntax()).Run(nullptr) &&
                 sink.Written();
        }
        Model reopened;
        FileTokenSource source(4096);
        if (ok && source.Open(saved.c_str())) {
            PumpStateFactory factory(reopened.Syntax());
            ModelBuilder builder(&reopened, nullptr, false, true, kModelFileOptions);
            ok = TokenPump(&factory, &source, &builder, nullptr, reopened.Syntax()).Run(nullptr) &&
                 !builder.Damaged();
        }
        if (!ok || reopened.Elements().Count() != imported.Elements().Count()) {
            state.SkipWithError("the model file round trip failed");
            break;
        }
    }
    std::remove(saved.c_str());
}

// --- OpenSP in process ---------------------------------------------------------------------------

// Takes no events: the parse alone is measured.
class Discard : public SGMLApplication {};

bool OpenSpRun(const std::string& document) {
    ParserEventGeneratorKit kit;
    kit.setOption(ParserEventGeneratorKit::addCatalog, kCatalog);
    kit.setOption(ParserEventGeneratorKit::enableWarning, "no-valid");
    std::string file = document;
    char* files[] = {file.data()};
    EventGenerator* generator = kit.makeEventGenerator(1, files);
    if (!generator) return false;
    generator->inhibitMessages(true);
    Discard application;
    generator->run(application);
    delete generator;
    return true;
}

void BM_OpenSp(benchmark::State& state) {
    const Input& input = InputFor(state.range(0));
    for (auto _ : state)
        if (!OpenSpRun(input.document)) {
            state.SkipWithError("OpenSP could not start");
            break;
        }
}

// --- first calls, each in a fresh process --------------------------------------------------------

constexpr const char* kFirstCallFlag = "--first-call";

// Runs this program as `--first-call <side> <which>` and gives the child's CPU time in seconds.
double FirstCallSeconds(const char* side, int64_t which) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string flag = kFirstCallFlag, sideArg = side, whichArg = std::to_string(which);
    char* argv[] = {self.data(), flag.data(), sideArg.data(), whichArg.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status;
    struct rusage usage;
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The child's side of a first call: the input is made by the parent (same process id in the
// scratch names), so the child only reads it.
int FirstCall(const char* side, int64_t which) {
    if (std::strcmp(side, "ours") == 0) {
        Services services;
        std::string dtd = which == 31   ? "/usr/share/sgml/docbook/dtd/3.1/docbook.dtd"
                          : which == 45 ? "/usr/share/sgml/docbook/dtd/4.5/docbook.dtd"
                                        : std::string();
        return !dtd.empty() && OurRun(dtd.c_str(), nullptr) ? 0 : 1;
    }
    Input input;
    const char* root = "book";
    input.document = (std::filesystem::temp_directory_path() /
                      ("schemora_bench_first_" + std::to_string(::getpid()) + ".sgm"))
                         .string();
    std::ofstream(input.document) << "<!DOCTYPE " << root << " PUBLIC \""
                                  << (which == 31 ? "-//OASIS//DTD DocBook V3.1//EN"
                                                  : "-//OASIS//DTD DocBook V4.5//EN")
                                  << "\">\n<" << root << ">\n";
    bool ok = OpenSpRun(input.document);
    std::remove(input.document.c_str());
    return ok ? 0 : 1;
}

void FirstCallRuns(benchmark::State& state, const char* side) {
    for (auto _ : state) {
        double seconds = FirstCallSeconds(side, state.range(0));
        if (seconds < 0) {
            state.SkipWithError("the first-call child failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_FirstImport(benchmark::State& state) {
    FirstCallRuns(state, "ours");
}
void BM_FirstOpenSp(benchmark::State& state) {
    FirstCallRuns(state, "opensp");
}

constexpr int kRepetitions = 7;

BENCHMARK(BM_Import)->Arg(31)->Arg(45)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ImportAndExport)->Arg(31)->Arg(45)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenSp)->Arg(31)->Arg(45)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_Import)
    ->Arg(400)
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_SaveAndOpen)
    ->Arg(400)
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_OpenSp)
    ->Arg(400)
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_FirstImport)
    ->Arg(31)
    ->Arg(45)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_FirstOpenSp)
    ->Arg(31)
    ->Arg(45)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);

// Shows the runs as usual and keeps the medians: CPU time in process, the child's CPU time (the
// manual time) for first calls.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            bool manual = run.run_name.function_name.find("First") != std::string::npos;
            times_[run.run_name.function_name + "/" + run.run_name.args] =
                manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        auto time = [&](const std::string& name, int which) {
            auto it = times_.find(name + "/" + std::to_string(which));
            return it == times_.end() ? -1.0 : it->second;
        };
        auto ratio = [](double ours, double peer) { return ours > 0 && peer > 0 ? ours / peer : -1.0; };
        std::printf("\nmedians in ms; ratio = ours / OpenSP (libosp in process warm; a fresh process each "
                    "for first calls)\n");
        for (int version : {31, 45}) {
            double import = time("BM_Import", version), both = time("BM_ImportAndExport", version);
            double opensp = time("BM_OpenSp", version);
            double first = time("BM_FirstImport", version), firstPeer = time("BM_FirstOpenSp", version);
            std::printf(
                "DocBook %d.%d warm: import %.2f, import + export %.2f, libosp %.2f: import / libosp = "
                "%.2f, import + export / libosp = %.2f\n",
                version / 10, version % 10, import, both, opensp, ratio(import, opensp), ratio(both, opensp));
            std::printf("DocBook %d.%d first call: import %.2f, libosp %.2f: ratio %.2f\n", version / 10,
                        version % 10, first, firstPeer, ratio(first, firstPeer));
        }
        double previousSave = -1;
        for (int n : {400, 4000, 40000}) {
            double both = time("BM_SaveAndOpen", n);
            std::printf("generated %5d element types: model file saved and opened again %.2f", n, both);
            if (previousSave > 0 && both > 0) std::printf("; growth at 10x: %.1fx", both / previousSave);
            std::printf("\n");
            previousSave = both;
        }
        double previous = -1, previousPeer = -1;
        for (int n : {400, 4000, 40000}) {
            double import = time("BM_Import", n), opensp = time("BM_OpenSp", n);
            std::printf("generated %5d element types: import %.2f, libosp %.2f: ratio %.2f", n, import,
                        opensp, ratio(import, opensp));
            if (previous > 0 && import > 0)
                std::printf("; growth at 10x: ours %.1fx, libosp %.1fx", import / previous,
                            opensp / previousPeer);
            std::printf("\n");
            previous = import;
            previousPeer = opensp;
        }
    }

  private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kFirstCallFlag) == 0)
        return FirstCall(argv[2], std::atoll(argv[3]));
    RatioReporter reporter;
    RunInterleaved(argc, argv, &reporter);
    reporter.PrintRatios();
    RemoveInputs();
    return 0;
}
