// The tree view on large trees: a full relayout and the paint of one screen, on DocBook 4.5's
// book element (every element expanded once, which passes the diagram's 16-bit coordinates and is
// reported so, and two levels deep), and on generated models of about 120 and 1200 display nodes
// for the growth. Headless, on a data root of its own. No peer draws these diagrams; the
// growth ratio is printed after the runs.
#include "schemora_app.h"
#include "app.h"
#include "mainframe.h"
#include "treeview.h"

#include "interleaved.h"

#include "win32/win32.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// The model's window with every element expanded once, or (levels > 0) the root's references
// expanded that many levels deep.
TreeWindow* OpenExpanded(Model* model, int levels = 0) {
    TreeWindow* window = g_frame->OpenModelWindow(model, AppString("tree"));
    if (!window || !window->Roots()) return nullptr;
    window->Roots()->Collapse(window);
    if (levels == 0) {
        window->Roots()->ExpandAllLevels(window);
    } else {
        window->Roots()->Expand(window);
        for (int level = 1; level < levels; ++level) {
            std::vector<DisplayNode*> leaves;
            std::vector<DisplayNode*> pending{window->Roots()};
            while (!pending.empty()) {
                DisplayNode* n = pending.back();
                pending.pop_back();
                if (!n->First() && n->IsReference()) leaves.push_back(n);
                for (DisplayNode* c = n->First(); c; c = c->After())
                    pending.push_back(c);
            }
            for (DisplayNode* leaf : leaves)
                leaf->Expand(window);
        }
    }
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
    // A tree past the 16-bit diagram is collapsed by the layout ("Tree too large for display."):
    // timing what is left would say nothing.
    if (window->overflowReported) {
        state.SkipWithError("too large for the diagram's 16-bit coordinates");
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
    Measure(state, OpenExpanded(model, static_cast<int>(state.range(0))), false);
    Close();
}

void BM_DocBookPaint(benchmark::State& state) {
    RunningApp running;
    Model* model = DocBook();
    if (!model) {
        state.SkipWithError("DocBook 4.5 is not installed");
        return;
    }
    Measure(state, OpenExpanded(model, static_cast<int>(state.range(0))), true);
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
// DocBook's BOOK every element expanded once (0) passes the diagram's coordinates; two levels fit.
BENCHMARK(BM_DocBookLayout)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_DocBookPaint)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
// 12 and 120 groups: 122 and 1202 display nodes, the larger near the diagram's limit.
BENCHMARK(BM_GeneratedLayout)->Arg(12)->Arg(120)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_GeneratedPaint)->Arg(12)->Arg(120)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    std::string root;
    return RunOnOwnDataRoot("schemora_tree_bench", argc, argv, root,
                            {"BM_GeneratedLayout", "BM_GeneratedPaint"}, 12, 120);
}
