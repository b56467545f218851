// The tree view on large trees: a full relayout and the paint of one screen, on DocBook 4.5's
// book element with every element expanded once, and on generated models of 1k and 10k display
// nodes for the growth. Headless, on a data root of its own. No peer draws these diagrams; the
// growth ratio is printed after the runs.
#include "schemora_app.h"
#include "shell.h"

#include "interleaved.h"

#include "win32/win32.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr const char* kDocBook = "/usr/share/sgml/docbook/dtd/4.5/docbook.dtd";

// A root with `groups` references, each to an element of eight leaf references: ten display
// nodes a group once expanded.
Model* Generated(int groups) {
    auto* model = new Model;
    DefNode* root = model->GetElementDef(AppString("top"));
    model->SetRoot(root->name);
    ContentNode* sequence = model->NewGroupNode(kTypeSequence);
    root->AppendChild(sequence);
    for (int g = 0; g < groups; ++g) {
        std::string name = "g" + std::to_string(g);
        sequence->AppendChild(model->NewElementRef(AppString(name.c_str())));
        DefNode* group = model->GetElementDef(AppString(name.c_str()));
        ContentNode* inner = model->NewGroupNode(kTypeSequence);
        group->AppendChild(inner);
        for (int l = 0; l < 8; ++l)
            inner->AppendChild(model->NewElementRef(AppString((name + "_" + std::to_string(l)).c_str())));
    }
    return model;
}

// The model's window with every element expanded once.
TreeWindow* OpenExpanded(Model* model) {
    TreeWindow* window = g_frame->OpenModelWindow(model, AppString("tree"));
    if (!window || !window->Roots()) return nullptr;
    window->Roots()->Collapse(window);
    window->Roots()->ExpandAllLevels(window);
    window->RequestUpdate(false);
    window->FlushUpdate();
    return window;
}

void Close() {
    if (CMDIChildWnd* child = g_frame->MDIGetActive()) child->MDIDestroy();
}

int Nodes(DisplayNode* root) {
    int n = 1;
    for (DisplayNode* c = root->First(); c; c = c->After())
        n += Nodes(c);
    return n;
}

void Measure(benchmark::State& state, TreeWindow* window, bool paint) {
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        if (paint) {
            window->InvalidateRect(nullptr, FALSE);
            window->UpdateWindow();
        } else {
            window->LayoutAll(0, 0);
        }
    }
    state.counters["nodes"] = Nodes(window->Roots());
}

Model* DocBook() {
    auto* model = new Model;
    model->SetCaseSensitivity(false, false);
    if (!g_frame->ImportDtd(model, nullptr, kDocBook, "parsecore", "entmgr /etc/sgml/catalog", 1, 0, 1)) {
        delete model;
        return nullptr;
    }
    model->SetRoot(AppString("book"));
    return model;
}

void BM_DocBookLayout(benchmark::State& state) {
    RunningApp running;
    Model* model = DocBook();
    if (!model) {
        state.SkipWithError("DocBook 4.5 is not installed");
        return;
    }
    Measure(state, OpenExpanded(model), false);
    Close();
}

void BM_DocBookPaint(benchmark::State& state) {
    RunningApp running;
    Model* model = DocBook();
    if (!model) {
        state.SkipWithError("DocBook 4.5 is not installed");
        return;
    }
    Measure(state, OpenExpanded(model), true);
    Close();
}

void BM_GeneratedLayout(benchmark::State& state) {
    RunningApp running;
    Measure(state, OpenExpanded(Generated(static_cast<int>(state.range(0)))), false);
    Close();
}

void BM_GeneratedPaint(benchmark::State& state) {
    RunningApp running;
    Measure(state, OpenExpanded(Generated(static_cast<int>(state.range(0)))), true);
    Close();
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_DocBookLayout)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_DocBookPaint)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_GeneratedLayout)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_GeneratedPaint)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    std::string root;
    return RunOnOwnDataRoot("schemora_tree_bench", argc, argv, root,
                            {"BM_GeneratedLayout", "BM_GeneratedPaint"}, 100, 1000);
}
