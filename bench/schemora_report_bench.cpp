// schemora's reports: building and paginating (counting the screen's lines) every report kind of
// a generated model of 1 000 and 10 000 element definitions (each with an attribute list, every
// tenth a parameter entity), and exporting the summary of all objects; and every kind of
// DocBook 4.5 when it is installed. Headless, on a data root of its own. The growth from 1 000 to
// 10 000 definitions is printed after the runs (linear: about 10).
#include "report.h"
#include "app.h"
#include "mainframe.h"

#include "interleaved.h"
#include "schemora_app.h"

#include "win32/win32.h"

#include <benchmark/benchmark.h>
#include <climits>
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
constexpr int kKinds[] = {kReportDefinitions,  kReportAttributes, kReportElementAttributes,
                          kReportSupplemental, kReportTerminals,  kReportAllObjects,
                          kReportModelSummary};

std::string g_root;

// A DTD of `count` elements in a chain, each with an attribute list, every tenth a parameter entity.
std::string GeneratedDtd(int count) {
    std::string path = g_root + "/generated" + std::to_string(count) + ".dtd";
    std::ofstream out(path);
    for (int i = 0; i < count; i += 10)
        out << "<!ENTITY % p" << i << " \"e" << (i + 2) % count << "\" >\n";
    for (int i = 0; i < count; ++i) {
        out << "<!-- Element number " << i << " of the generated model. -->\n";
        out << "<!ELEMENT e" << i << " - O (#PCDATA | e" << (i + 1) % count;
        if (i % 10 == 0) out << " | %p" << i << ";";
        out << ")* >\n";
        out << "<!ATTLIST e" << i << " id ID #IMPLIED kind (a | b | c" << i % 7 << ") a >\n";
    }
    out << "<!ENTITY company \"Zelta Works\" >\n";
    return path;
}

// A report view on a model imported from `dtd` (its tree view keeps the model).
ReportWindow* OpenReportOn(const std::string& dtd) {
    auto* model = new Model;
    model->SetCaseSensitivity(false, false);
    if (!g_frame->ImportDtd(model, nullptr, dtd.c_str(), kParser, kEntities, 1, 0, 1)) {
        delete model;
        return nullptr;
    }
    if (!g_frame->OpenModelWindow(model, AppString("bench"))) return nullptr;
    auto* view = static_cast<ReportWindow*>(g_app->OpenView(model, AppString("report"), 1));
    if (view) view->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    return view;
}

// Builds every kind for the screen and walks it as page counting does.
void BuildAndPaginate(ReportWindow* view) {
    for (int kind : kKinds) {
        view->kind = kind;
        ReportDocument* report = view->BuildDocument(false);
        view->BeginDraw(nullptr, false);
        int lines = INT_MAX, height = INT_MAX;
        report->ResetEnded(0);
        benchmark::DoNotOptimize(report->Paginate(0, lines, height, false, false, true));
        view->EndDraw(false);
        delete report;
    }
}

void BM_GeneratedReports(benchmark::State& state) {
    RunningApp running;
    ReportWindow* view = running.ok ? OpenReportOn(GeneratedDtd(static_cast<int>(state.range(0)))) : nullptr;
    if (!view) {
        state.SkipWithError("import failed");
        return;
    }
    for (auto _ : state)
        BuildAndPaginate(view);
    state.counters["ms_per_report"] =
        benchmark::Counter(static_cast<double>(std::size(kKinds)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GeneratedExport(benchmark::State& state) {
    RunningApp running;
    ReportWindow* view = running.ok ? OpenReportOn(GeneratedDtd(static_cast<int>(state.range(0)))) : nullptr;
    if (!view) {
        state.SkipWithError("import failed");
        return;
    }
    view->kind = kReportAllObjects;
    std::string path = g_root + "/export.txt";
    for (auto _ : state)
        benchmark::DoNotOptimize(view->ExportToFile(path.c_str()));
}

void BM_DocBookReports(benchmark::State& state) {
    RunningApp running;
    ReportWindow* view = running.ok ? OpenReportOn(kDocBook) : nullptr;
    if (!view) {
        state.SkipWithError("DocBook 4.5 is not installed");
        return;
    }
    for (auto _ : state)
        BuildAndPaginate(view);
}

constexpr int kRepetitions = 3;
BENCHMARK(BM_GeneratedReports)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_GeneratedExport)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_DocBookReports)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    return RunOnOwnDataRoot("schemora_report_bench", argc, argv, g_root,
                            {"BM_GeneratedReports", "BM_GeneratedExport"}, 1000, 10000);
}
