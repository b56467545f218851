// DTD import and export at DocBook size: Debian's DocBook 4.5 DTD with its entity sets read by
// our parser and entity manager into a model and written back as DTD text, beside OpenSP's
// onsgmls parsing the same DTD (a one-line document that uses it) in its own process.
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

constexpr const char* kDocBook = "/usr/share/sgml/docbook/dtd/4.5/docbook.dtd";

std::string Scratch(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("schemora_bench_") + std::to_string(::getpid()) + name))
        .string();
}

void BM_ImportAndExportDocBook(benchmark::State& state) {
    Services services;
    std::string exported = Scratch(".dtd");
    for (auto _ : state) {
        Model model;
        ParserBinding parser(AppString("parsecore"));
        EntityManagerBinding entities;
        entities.Load("entmgr");
        TokenSource* input = entities.CreateStdIn(kDocBook);
        if (!input) {
            state.SkipWithError("DocBook 4.5 is not installed");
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
BENCHMARK(BM_ImportAndExportDocBook)->Unit(benchmark::kMillisecond);

void BM_OpenSpParsesDocBook(benchmark::State& state) {
    std::string document = Scratch(".sgm");
    std::ofstream(document) << "<!DOCTYPE book SYSTEM \"" << kDocBook << "\">\n<book>\n";
    std::string command =
        "SGML_CATALOG_FILES=/etc/sgml/catalog onsgmls -s -wno-valid " + document + " 2>/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
    std::remove(document.c_str());
}
BENCHMARK(BM_OpenSpParsesDocBook)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
