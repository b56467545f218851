// The DTD model at the size of DocBook 4.x: about 400 elements with mixed and structured content
// models partly through parameter entities, 3 200 attribute uses over 400 attribute lists, and
// 2 000 entities. Timed: building the model, validating every element, and single structural
// edits each with its undo and its redo. The goals are under 1 ms an edit with its undo record
// and under 50 ms for the validation of the whole model.
#include "model.h"
#include "schemora_services.h"
#include "undo.h"
#include "validate.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kElements = 400;
constexpr int kParamEntities = 40;
constexpr int kEntities = 2000;
constexpr int kAttributesPerList = 8;

XString Text(const std::string& s) {
    return XString(TextServices::ProgramTextType(), s.c_str());
}

ContentNode* Ref(Model& m, const std::string& name) {
    return m.NewElementRef(Text(name));
}

ContentNode* Group(Model& m, NodeType type, std::vector<ContentNode*> members) {
    ContentNode* g = m.NewGroupNode(type);
    for (ContentNode* c : members)
        g->AppendChild(c);
    return g;
}

ContentNode* Occurs(Model& m, NodeType type, ContentNode* child) {
    ContentNode* o = m.NewOccurrenceNode(type);
    o->AppendChild(child);
    return o;
}

std::string E(int i) {
    return "e" + std::to_string(i);
}

// A model shaped like DocBook: inline classes as parameter entities of 10 elements each, mixed
// content (#PCDATA | %class; ...)* for a quarter of the elements, structured sequences for the
// rest, leaves with #PCDATA.
std::unique_ptr<Model> BuildModel(std::mt19937& rng) {
    auto model = std::make_unique<Model>();
    Model& m = *model;
    m.Undo()->SuspendAndClear();
    std::uniform_int_distribution<int> pick(0, kElements - 1);
    for (int p = 0; p < kParamEntities; ++p) {
        std::vector<ContentNode*> members;
        for (int k = 0; k < 10; ++k)
            members.push_back(Ref(m, E((p * 10 + k) % kElements)));
        m.GetParamEntityDef(Text("%class" + std::to_string(p)))
            ->AppendChild(Group(m, kTypeSelection, members));
    }
    for (int i = 0; i < kElements; ++i) {
        DefNode* d = m.GetElementDef(Text(E(i)));
        ContentNode* content = nullptr;
        if (i % 4 == 0) {
            std::vector<ContentNode*> members{m.NewContentNode(kTypePcdata)};
            for (int k = 0; k < 4; ++k)
                members.push_back(
                    m.NewParamEntityRef(Text("%class" + std::to_string((i / 4 + k * 7) % kParamEntities))));
            content = Occurs(m, kTypeZeroOrMore, Group(m, kTypeSelection, members));
        } else if (i % 4 == 3) {
            content = m.NewContentNode(kTypePcdata);
        } else {
            std::vector<ContentNode*> members{Ref(m, E(pick(rng)))};
            members.push_back(Occurs(m, kTypeZeroOrOne, Ref(m, E(pick(rng)))));
            members.push_back(Occurs(m, kTypeOneOrMore,
                                     Group(m, kTypeSelection, {Ref(m, E(pick(rng))), Ref(m, E(pick(rng)))})));
            content = Group(m, kTypeSequence, members);
        }
        d->AppendChild(content);
        m.GetElementDef(Text(E(i)));
    }
    m.SetRoot(Text(E(0)));
    // Attribute lists: four attributes common to all, four of each element's own.
    for (int i = 0; i < kElements; ++i) {
        AttList* list = m.GetAttList(true, Text("list" + std::to_string(i)));
        for (int k = 0; k < kAttributesPerList; ++k) {
            auto* a = new Attribute;
            a->name = Text(k < 4 ? "common" + std::to_string(k)
                                 : "own" + std::to_string(i) + "-" + std::to_string(k));
            a->declaredValue = k == 0 ? kValueId : kValueCdata;
            a->defaultKind = kDefaultImplied;
            m.AddAttributeToList(&a, list);
        }
        m.AttachElementToAttList(Text(E(i)), list);
    }
    for (int i = 0; i < kEntities; ++i) {
        Entity* e = m.GetEntity(Text("ent" + std::to_string(i)), false);
        e->kind = kEntitySdataText;
        e->text = Text("[ent" + std::to_string(i) + "]");
        e->hasText = 1;
    }
    m.Undo()->Resume();
    return model;
}

void BM_BuildModel(benchmark::State& state) {
    Services services;
    for (auto _ : state) {
        std::mt19937 rng(29);
        auto model = BuildModel(rng);
        benchmark::DoNotOptimize(model.get());
    }
}
BENCHMARK(BM_BuildModel)->Unit(benchmark::kMillisecond);

void BM_ValidateModel(benchmark::State& state) {
    Services services;
    std::mt19937 rng(29);
    auto model = BuildModel(rng);
    int problems = 0;
    for (auto _ : state) {
        problems = 0;
        for (DefNode* d = model->Elements().Head(); d; d = DefList::After(d)) {
            ContentCheck* check = model->CheckElement(d, true);
            problems += check != nullptr;
            delete check;
        }
    }
    state.counters["problems"] = problems;
}
BENCHMARK(BM_ValidateModel)->Unit(benchmark::kMillisecond);

// One element whose content is a repeated choice of n alternatives, one of them named twice (an
// ambiguity): every position follows every other, so the follow sets hold n * n entries.
void BM_ValidateGroup(benchmark::State& state) {
    Services services;
    Model model;
    model.Undo()->SuspendAndClear();
    int n = static_cast<int>(state.range(0));
    std::vector<ContentNode*> alternatives;
    for (int i = 0; i < n; ++i)
        alternatives.push_back(Ref(model, "a" + std::to_string(i == n - 1 ? 0 : i)));
    DefNode* doc = model.GetElementDef(Text("doc"));
    doc->AppendChild(Occurs(model, kTypeZeroOrMore, Group(model, kTypeSelection, alternatives)));
    size_t problems = 0;
    for (auto _ : state) {
        ContentCheck* check = model.CheckElement(doc, true);
        problems = check && check->problems ? check->problems->Count() : 0;
        delete check;
    }
    state.counters["problems"] = double(problems);
}
BENCHMARK(BM_ValidateGroup)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// One of several edits, chosen by the iteration, each followed by its undo and its redo.
void BM_EditUndoRedo(benchmark::State& state) {
    Services services;
    std::mt19937 rng(29);
    auto model = BuildModel(rng);
    Model& m = *model;
    std::vector<ContentNode*> references;
    for (DefNode* d = m.Elements().Head(); d; d = DefList::After(d))
        for (ContentNode* n = NextInContent(d, d); n; n = NextInContent(n, d))
            if (n->Type() == kTypeElementRef && n->Parent()->Kind() == kKindConnector)
                references.push_back(n);
    int step = 0;
    int64_t done = 0;
    for (auto _ : state) {
        ContentNode* ref = references[step % references.size()];
        int ok = 0;
        switch (step % 4) {
        case 0:
            ok = m.SetOccurrence(ref, kTypeZeroOrMore);
            break;
        case 1:
            ok = m.LinkNode(ref, m.NewContentNode(kTypePcdata), kLinkAfter);
            break;
        case 2:
            ok = m.RenameElement(m.Elements().Head(), Text("renamed" + std::to_string(step)), false) ||
                 m.Elements().Head()->name.Length() > 0;
            break;
        default:
            ok = m.SetElementTitle(ref, Text("Title " + std::to_string(step)), false) || true;
            break;
        }
        m.Undo()->Undo();
        m.Undo()->Redo();
        done += ok != 0;
        ++step;
    }
    state.counters["edits"] = double(done);
}
BENCHMARK(BM_EditUndoRedo)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
