// DTD import and export at DocBook size: Debian's DocBook 3.1 and 4.5 DTDs with their entity sets
// read by our parser and entity manager into a model and written back as DTD text, beside
// OpenSP's onsgmls parsing the same DTD (a one-line document that uses it) in its own process.
#include "io/bindings.h"
#include "io/builder.h"
#include "io/writer.h"
#include "model.h"
#include "schemora_services.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

constexpr const char* kDocBook31 = "/usr/share/sgml/docbook/dtd/3.1/docbook.dtd";
constexpr const char* kDocBook45 = "/usr/share/sgml/docbook/dtd/4.5/docbook.dtd";

std::string Scratch(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("schemora_bench_") + std::to_string(::getpid()) + name))
        .string();
}

void BM_ImportAndExport(benchmark::State& state, const char* dtd) {
    Services services;
    std::string exported = Scratch(".dtd");
    for (auto _ : state) {
        Model model;
        ParserBinding parser(AppString("parsecore"));
        EntityManagerBinding entities;
        entities.Load("entmgr");
        TokenSource* input = entities.CreateStdIn(dtd);
        if (!input) {
            state.SkipWithError("the DTD is not installed");
            return;
        }
        {
            ModelBuilder builder(&model, nullptr, true, false, 13);
            TokenPump pump(&parser, input, &builder, &entities, model.Syntax());
            if (!pump.Run(nullptr)) state.SkipWithError("import failed");
        }
        delete input;
        TokenSink* output = entities.CreateStdOut(exported.c_str());
        model.allDefinitionsFlag = 1;
        ModelTokenSource source(&model, false);
        TokenPump pump(&parser, &source, output, &entities, model.Syntax());
        if (!pump.Run(nullptr)) state.SkipWithError("export failed");
        delete output;
        benchmark::DoNotOptimize(model.Elements().Count());
    }
    std::remove(exported.c_str());
}
BENCHMARK_CAPTURE(BM_ImportAndExport, DocBook31, kDocBook31)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportAndExport, DocBook45, kDocBook45)->Unit(benchmark::kMillisecond);

void BM_OpenSpParses(benchmark::State& state, const char* dtd) {
    std::string document = Scratch(".sgm");
    std::ofstream(document) << "<!DOCTYPE book SYSTEM \"" << dtd << "\">\n<book>\n";
    std::string command =
        "SGML_CATALOG_FILES=/etc/sgml/catalog onsgmls -s -wno-valid " + document + " 2>/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
    std::remove(document.c_str());
}
BENCHMARK_CAPTURE(BM_OpenSpParses, DocBook31, kDocBook31)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenSpParses, DocBook45, kDocBook45)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
