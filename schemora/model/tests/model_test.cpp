// The model object: titles and placement of definitions, the root, captions and view numbers,
// case settings, notifications, reachability marks and reference paths.
#include "model_fixture.h"

#include "text/textindex.h"

#include <cctype>
#include <functional>

namespace {

using ModelObject = ModelFixture;

// Joins the names in list order, each followed by a space, so the expected strings in the tests
// end with a space too.
std::string Names(const ModelDefList& list) {
    std::string s;
    for (DefNode* d = list.Head(); d; d = DefList::After(d))
        s += Narrow(d->name) + " ";
    return s;
}

// Each case gives the text before, the number asked for, whether one number is skipped, and the
// text after. A serial already at the end is replaced, not added to: "Para-000" with 1 becomes
// "Para-001". Digits without a hyphen belong to the name, so "h1" becomes "h1-000". The number is
// padded to three digits but may grow past them, as "Para-1000" shows.
TEST(AppendSerial, NumbersTakenTexts) {
    struct Case {
        const char* text;
        int n;
        bool skipOne;
        const char* result;
    } cases[] = {
        {"Para", 0, false, "Para-000"},
        {"Para-000", 1, false, "Para-001"},
        {"Para", 0, true, "Para-002"},
        {"Para-002", 1, true, "Para-003"},
        {"h1", 0, false, "h1-000"},
        {"Para-009", 10, false, "Para-010"},
        {"Para-999", 1000, false, "Para-1000"},
        {"Para-1", 1, false, "Para-001"},
    };
    for (const Case& c : cases) {
        XString text = N(c.text);
        // The result is n + 1 even when one number is skipped, so a caller can pass it straight
        // back for the next try: "Para" with 0 gives "Para-002" and returns 1, and "Para-002" with
        // 1 then gives "Para-003".
        EXPECT_EQ(Model::AppendSerial(text, c.n, c.skipOne), c.n + 1);
        EXPECT_EQ(Narrow(text), c.result) << c.text;
    }
}

// Covers two rules for a new definition: its title must differ from the titles already held, and
// its place depends on which definitions have content.
TEST_F(ModelObject, NewDefinitionsGetUniqueTitlesAndTheirPlace) {
    DefNode* q = Def("q");
    q->title = N("p");
    DefNode* p = model->GetElementDef(N("p"));
    // The title "p" is already held by q although no definition has that name, so the new
    // definition takes a number. Numbering of titles starts at 002, the skipping form of
    // AppendSerial.
    EXPECT_EQ(Narrow(p->title), "p-002");
    EXPECT_EQ(p->omitTag, g_omitTagPreference);

    // Definitions with content stay ahead of those without, in the order they were defined.
    model.reset(new Model);
    // Parsing the content makes definitions for a and b before root itself exists. Def() then gets
    // root a second time once its content is linked, and that second call is what puts it ahead of
    // the two empty ones.
    Def("root", "(a, b)");
    model->SetRoot(N("root"));
    Def("a", "#PCDATA");
    EXPECT_EQ(Names(model->Elements()), "root a b ");
    UndoRecorder& undo = *model->Undo();
    // Starts from an empty history, so that CanUndo() at the end can only report what was recorded
    // after Resume().
    model->Undo()->SuspendAndClear();
    model->Undo()->Resume();
    Def("b", "EMPTY");
    EXPECT_EQ(Names(model->Elements()), "root a b ");
    // Getting a name that is already defined returns the same definition and moves it if needed.
    // It must not make a second one.
    DefNode* existing = model->GetElementDef(N("a"));
    EXPECT_EQ(existing, Find("a"));
    EXPECT_FALSE(undo.CanUndo()) << "placing an existing definition again is not recorded";
}

// A root must be a defined element: an unknown name returns 0 and leaves the model without a root.
// An empty name asks the model to provide one.
TEST_F(ModelObject, RootAndItsDefault) {
    EXPECT_EQ(model->SetRoot(N("missing")), 0);
    EXPECT_EQ(model->Root(), nullptr);
    // The model holds no element here, so the default root has to be made, under the name
    // "Untitled". That counts as a change, hence the modified state checked below.
    EXPECT_EQ(model->SetRoot(XString()), 1);
    EXPECT_EQ(Narrow(model->RootName()), "Untitled");
    EXPECT_TRUE(model->IsModified());
    Def("other");
    EXPECT_EQ(model->SetRoot(N("other")), 1);
    // Choosing a root also moves its definition to the head of the list. "other" was defined after
    // "Untitled", so it could not be first otherwise.
    EXPECT_EQ(model->Elements().Head(), model->Root());
}

// Follows one caption through its parts: a star while the model is modified, the title, and a view
// number while a view is attached.
TEST_F(ModelObject, CaptionsViewsAndNumbers) {
    model->SetTitle(N("Book"));
    RecordingView view;
    model->AddView(&view);
    EXPECT_EQ(model->AllocViewNumber(), 1);
    model->SetModified(true);
    XString caption;
    model->GetCaption(caption);
    // Number 1 has been given out, and the caption shows 2, the number that the next
    // AllocViewNumber() returns.
    EXPECT_EQ(Narrow(caption), "* Book : 2");
    EXPECT_EQ(model->AllocViewNumber(), 2);
    EXPECT_EQ(model->AllocViewNumber(), 3);
    // Bit n - 1 of the mask stands for view number n. Once number 2 is released it is handed out
    // again before 4, because the lowest free number wins.
    g_viewReleaseMask = 1u << 1; // view 2 closed
    EXPECT_EQ(model->AllocViewNumber(), 2);
    for (int i = 0; i < 20; ++i)
        model->AllocViewNumber(); // a full mask still answers
    // The view lives on the stack while the model lives until TearDown(), so it has to be taken
    // off the model before the test returns. Without views the caption also loses its number.
    model->RemoveView(&view);
    model->SetModified(false);
    model->GetCaption(caption);
    EXPECT_EQ(Narrow(caption), "Book");
}

// The title is refreshed when the modified state changes, not each time it is set: two calls with
// true give one update.
TEST_F(ModelObject, ModifiedStateReachesTheViewsOnceItChanges) {
    RecordingView view;
    model->AddView(&view);
    model->SetModified(true);
    model->SetModified(true);
    EXPECT_EQ(view.titleUpdates, 1);
    // The second argument forces the update although the state stays the same, which brings the
    // count to 2.
    model->SetModified(true, true);
    EXPECT_EQ(view.titleUpdates, 2);
    // The result tells whether a view handled the change. RecordingView answers 1, so it is true
    // here, and it turns false below once no view is left to answer.
    EXPECT_TRUE(model->NotifyViews(nullptr, kChangeRedrawAll));
    model->RemoveView(&view);
    EXPECT_FALSE(model->NotifyViews(nullptr, kChangeRedrawAll));
}

// The first flag governs element names and the second parameter entity names, where true means
// that case counts. Find() takes its comparer from the syntax at each call, so a changed setting
// applies to definitions made before it.
TEST_F(ModelObject, CaseSettingsChooseHowNamesCompare) {
    Def("PARA");
    ParamDef("ENT");
    model->SetCaseSensitivity(false, true);
    EXPECT_NE(Find("Para"), nullptr);
    EXPECT_EQ(Find("%Ent"), nullptr);
    model->SetCaseSensitivity(true, false);
    EXPECT_EQ(Find("Para"), nullptr);
    EXPECT_NE(Find("%Ent"), nullptr);
}

// The leading "%" of the name decides the kind of reference, not the method called:
// NewElementRef("%mix") gives a parameter entity reference, and NewParamEntityRef("para") an
// element reference. The title is taken from the name without its "%".
TEST_F(ModelObject, ReferencesCreateDefinitionsOfTheirKind) {
    RefNode* pe = model->NewElementRef(N("%mix"));
    EXPECT_EQ(pe->Type(), kTypeParamRef);
    EXPECT_EQ(Narrow(pe->Definition()->title), "mix");
    RefNode* e = model->NewParamEntityRef(N("para"));
    EXPECT_EQ(e->Type(), kTypeElementRef);
    EXPECT_EQ(Find("para")->mark, 1);
    // These references were never linked into a content tree, so no definition owns them and the
    // test has to delete them.
    delete pe;
    delete e;
}

// With no root there is nowhere to start from, so every definition counts as reached, including c,
// which nothing refers to.
TEST_F(ModelObject, MarksWithoutRootReachEverything) {
    Def("a", "b");
    Def("c");
    model->MarkDefinitionsFrom(false);
    for (DefNode* d = model->Elements().Head(); d; d = DefList::After(d))
        EXPECT_EQ(d->mark, 1) << Narrow(d->name);
}

// From doc the marks pass through %mix to b and c, and on from b to d. The definitions lonely and
// e form a tree of their own that doc does not lead to.
TEST_F(ModelObject, MarksFromTheRootThroughParameterEntities) {
    Def("doc", "(%mix, a)");
    ParamDef("mix", "(b | c)");
    Def("b", "d");
    Def("lonely", "e");
    model->SetRoot(N("doc"));
    model->MarkDefinitionsFrom(false);
    for (const char* reached : {"doc", "a", "b", "c", "d", "%mix"})
        EXPECT_EQ(Find(reached)->mark, 1) << reached;
    for (const char* unreached : {"lonely", "e"})
        EXPECT_EQ(Find(unreached)->mark, 0) << unreached;
    // With true, definitions outside the root's tree are marked as well.
    model->MarkDefinitionsFrom(true);
    EXPECT_EQ(Find("lonely")->mark, 1);

    // The marks now read the other way round: the definitions that some content refers to end at
    // 0, while doc and lonely, which nothing refers to, end at 1.
    model->MarkReachableDefinitions();
    for (const char* top : {"doc", "lonely"})
        EXPECT_EQ(Find(top)->mark, 1) << top;
    for (const char* reached : {"a", "b", "c", "d", "e", "%mix"})
        EXPECT_EQ(Find(reached)->mark, 0) << reached;
}

// A path is read from the element upwards: first the reference to it, then the reference to the
// definition that holds that one, and so on until the definition of the root ends it.
TEST_F(ModelObject, ReferencePathThroughAParameterEntity) {
    Def("doc", "(title, %mix)");
    ParamDef("mix", "(para | list)");
    Def("list", "(item+)");
    model->SetRoot(N("doc"));

    // Writes a path as text, with "@" for an element reference, "&" for a parameter entity
    // reference and "def" for the definition at its end.
    auto describe = [this](const char* name) {
        PtrRing<ContentNode>* ring = model->ReferencePath(Find(name));
        std::string s;
        for (auto* c = ring->FirstCell(); c; c = ring->NextCell(c))
            s += (c->data->IsDefinition() ? "def " + Narrow(static_cast<DefNode*>(c->data)->name)
                                          : NodeText(c->data)) +
                 " ";
        // The ring belongs to the caller, but the nodes it points at stay in the model, where the
        // next call walks them again.
        delete ring;
        return s;
    };
    EXPECT_EQ(describe("para"), "@para &%mix def doc ");
    // The groups and the "+" around item leave no entry: item is referred to in list, list in
    // %mix, and %mix in doc, which gives three references and one definition.
    EXPECT_EQ(describe("item"), "@item @list &%mix def doc ");
    // The root needs no reference to be reached, so its path is its own definition alone.
    EXPECT_EQ(describe("doc"), "def doc ");
    EXPECT_EQ(model->ReferencePath(nullptr), nullptr);
    EXPECT_EQ(Find("doc")->mark, 1) << "the marks are restored";
}

TEST_F(ModelObject, ReferenceAndTerminalSearches) {
    Def("doc", "(a, (b | a)*, #PCDATA)");
    Def("b", "(a, EMPTY)");
    ModelDefList& list = model->Elements();
    DefNode* a = Find("a");
    int found = 0;
    // FindNextReference() is not given the last node found: the position is kept between the
    // calls. Starting another search inside this loop could therefore disturb it.
    for (ContentNode* n = list.FindFirstReference(a); n; n = list.FindNextReference(a))
        ++found;
    // Two of the references stand in doc, one of them inside the repeated group, and the third
    // stands in b.
    EXPECT_EQ(found, 3);
    EXPECT_EQ(list.CountReferences(a), 3);
    std::string terminals;
    for (ContentNode* n = list.FindFirstTerminal(); n; n = list.FindNextTerminal())
        terminals += NodeText(n) + " ";
    // Type 12 is the #PCDATA of doc and 13 the EMPTY of b. References to elements are not
    // terminals, and the search crosses from one definition to the next in list order.
    EXPECT_EQ(terminals, "t12 t13 ");
}

} // namespace

// The lists answer lookups and place definitions through their bookkeeping; after every step of
// a table of edits each answer must be the one a walk of the chain gives.
class DefinitionIndex : public ModelFixture {
  public:
    // The plain answer that the lists are measured against: the first definition in list order
    // whose name or title matches. When several match, a lookup must return that same first one.
    static DefNode* Walk(const ModelDefList& list, const XText& text, const XSCmp* comparer, bool byTitle) {
        for (DefNode* d = list.Head(); d; d = DefList::After(d))
            if ((byTitle ? d->title : d->name).Equals(comparer, text)) return d;
        return nullptr;
    }

    // Every name and title of both lists, upper-cased and with a letter more, under every
    // comparer: the lists' answers against the walk's; membership and count against the chain.
    void ExpectLookupsAgreeWithWalk(const std::string& step) {
        const SyntaxServices* syntax = model->Syntax();
        // "absent" is never defined by the steps, so it checks that a lookup without a match gives
        // null as the walk does.
        std::vector<std::string> probes = {"absent", "Untitled"};
        for (const ModelDefList* list : {&model->Elements(), &model->ParamEntities()})
            for (DefNode* d = list->Head(); d; d = DefList::After(d))
                for (const std::string& text : {Narrow(d->name), Narrow(d->title)}) {
                    std::string upper = text;
                    for (char& c : upper)
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    // The upper-cased form tells comparers with and without case apart. The form
                    // with "x" added checks that a longer text does not match on its beginning.
                    probes.insert(probes.end(), {text, upper, text + "x"});
                }
        for (const ModelDefList* list : {&model->Elements(), &model->ParamEntities()}) {
            size_t count = 0;
            for (DefNode* d = list->Head(); d; d = DefList::After(d)) {
                ++count;
                EXPECT_TRUE(list->Contains(d)) << step;
            }
            EXPECT_EQ(list->Count(), count) << step;
            for (const std::string& probe : probes)
                for (const XSCmp* comparer : {syntax->generalNames, syntax->entityNames, syntax->titles}) {
                    XString text = N(probe);
                    // Pointers are compared, not names, so finding a different definition with an
                    // equal name also fails.
                    EXPECT_EQ(list->FindByName(text, comparer), Walk(*list, text, comparer, false))
                        << step << ": name " << probe;
                    EXPECT_EQ(list->FindByTitle(text, comparer), Walk(*list, text, comparer, true))
                        << step << ": title " << probe;
                }
        }
    }

    // Where the placement rule puts a definition: after the run of definitions with content
    // that follows the root (or begins the list), the definition itself left out.
    static DefNode* WalkPlace(const ModelDefList& list, const DefNode* start, const DefNode* placed) {
        // A null start means the run is looked for from the head of the list, and a null result
        // means that the definition belongs first.
        DefNode* after = const_cast<DefNode*>(start);
        for (DefNode* d = after ? DefList::After(after) : list.Head(); d; d = DefList::After(d)) {
            // A definition being placed again may already stand inside the run. Unless it is
            // passed over, it could be named as its own predecessor.
            if (d == placed) continue;
            // The first definition without content ends the run, even if others with content come
            // later. With doc and sect filled, para empty and list filled, the answer is sect.
            if (!d->FirstChild()) break;
            after = d;
        }
        return after;
    }
    // Gets (makes or places again) a definition and checks that it went where the walk says.
    DefNode* Get(const std::string& name) {
        bool parameter = name[0] == '%';
        ModelDefList& list = parameter ? model->ParamEntities() : model->Elements();
        DefNode* existing = Find(name);
        // The root keeps its own place and does not follow the rule for the run, so there is no
        // position to predict.
        if (existing && existing == model->Root()) return model->GetElementDef(N(name));
        const DefNode* root = model->Root();
        // The run starts after the root only for an element other than the root, and only while
        // the root is in this list. In all other cases it starts at the head.
        const DefNode* start = !parameter && root && root != existing && list.Contains(root) ? root : nullptr;
        // Worked out before the call, because getting the definition changes the list that is
        // walked here.
        DefNode* expected = WalkPlace(list, start, existing);
        DefNode* d = parameter ? model->GetParamEntityDef(N(name)) : model->GetElementDef(N(name));
        EXPECT_EQ(d->PrevSibling(), expected) << "placing " << name;
        return d;
    }
};

// The steps share one model and each builds on what the one before left, so their order matters:
// the undo step, for instance, takes back exactly the two edits made just before it.
TEST_F(DefinitionIndex, StaysInStepWithEveryChange) {
    model->SetRoot(N("doc"));
    struct Step {
        const char* what;
        std::function<void(DefinitionIndex&)> apply;
    } steps[] = {
        {"definitions with content and references",
         [](DefinitionIndex& t) {
             for (const char* name : {"doc", "sect", "para", "list"}) {
                 // Each name is got twice: first to make the definition while it is empty, then to
                 // place it again once its new content has made it part of the run.
                 t.Get(name);
                 t.Find(name)->AppendChild(
                     t.model->NewElementRef(N(std::string(name) == "doc" ? "sect" : "item")));
                 t.Get(name);
             }
             t.Get("%inline");
             t.Find("%inline")->AppendChild(t.model->NewContentNode(kTypePcdata));
             t.Get("%inline");
             t.Get("%block");
         }},
        {"a title that another definition has",
         [](DefinitionIndex& t) { t.Find("sect")->title = N("para"); }},
        {"a new definition whose name is that title", [](DefinitionIndex& t) { t.Get("Para"); }},
        {"rename", [](DefinitionIndex& t) { t.model->RenameElement(t.Find("list"), N("items"), false); }},
        {"retitle", [](DefinitionIndex& t) { t.model->SetElementTitle(t.Find("items"), N("Items"), false); }},
        {"undo the retitle and the rename",
         [](DefinitionIndex& t) {
             // The first undo takes back the retitle and the second the rename, so the step that
             // follows has the rename to redo.
             t.model->Undo()->Undo();
             t.model->Undo()->Undo();
         }},
        {"redo the rename", [](DefinitionIndex& t) { t.model->Undo()->Redo(); }},
        {"names edited in place",
         [](DefinitionIndex& t) {
             // These edits go straight to the texts without a call to the model, so the lookups
             // have to learn of them from the texts themselves. The name becomes "paragraph", and
             // a title may also become empty.
             t.Find("para")->name.Append(N("graph"));
             t.Find("%block")->title.Clear();
             t.Find("doc")->title.Assign(N("Document"));
         }},
        {"content taken from a definition in the run, then a new one",
         [](DefinitionIndex& t) {
             // Once sect has lost its content, the run ends before it, and the new definition must
             // go there and not behind the filled definitions that follow sect.
             DefNode* sect = t.Find("sect");
             while (ContentNode* c = sect->FirstContent()) {
                 c->Detach();
                 delete c;
             }
             t.Get("late");
         }},
        {"a definition placed again after it got content",
         [](DefinitionIndex& t) {
             // Content alone does not move a definition. The second Get() places it, and the run
             // then includes it when "later" is placed.
             t.Find("late")->AppendChild(t.model->NewContentNode(kTypeEmpty));
             t.Get("late");
             t.Get("later");
         }},
        {"removed and deleted",
         [](DefinitionIndex& t) {
             // The history is emptied and recording stopped before the definition is deleted
             // outright, so that no recorded step is left pointing at it. Remove() only unlinks
             // it, which leaves the delete to the test.
             t.model->Undo()->SuspendAndClear();
             DefNode* block = t.Find("%block");
             t.model->ParamEntities().Remove(block);
             delete block;
             t.model->Undo()->Resume();
         }},
        {"names that differ in case only, then general names without case",
         [](DefinitionIndex& t) {
             // Both are made while case still counts, so they are separate definitions beside
             // "late". After the setting changes, one text matches all three, and the lookup must
             // give the first in the list.
             t.Get("Late");
             t.Get("LATE");
             t.model->SetCaseSensitivity(false, false);
         }},
        {"the root moved behind another definition and placed again",
         [](DefinitionIndex& t) {
             t.model->Elements().MoveToHead(t.Find("later"));
             t.Get("last");
             t.model->SetRoot(XString());
         }},
    };
    for (const Step& step : steps) {
        step.apply(*this);
        ExpectLookupsAgreeWithWalk(step.what);
    }
}

// Many texts under one key (every empty text, names differing only in case): each text leaves its
// key's slots and is filed again without disturbing the others, whatever the order of changes.
TEST_F(ModelObject, TextIndexAnswersAsAWalkWhenKeysAreShared) {
    const SyntaxServices* syntax = model->Syntax();
    std::vector<std::unique_ptr<WatchedText>> texts;
    // The holders are just the numbers 1 to 12 turned into pointers. They are handed back for
    // comparison and never followed, and starting at 1 keeps null out.
    for (int i = 0; i < 12; ++i)
        texts.push_back(std::make_unique<WatchedText>(reinterpret_cast<void*>(uintptr_t(i + 1))));
    // Declared after the texts, so it is destroyed before them, while every text it may still
    // watch exists.
    TextIndex index;
    // The test's own record of which texts are in the index. The walk relies on it, as a text that
    // is not filed may still hold a matching value.
    std::vector<bool> filed(texts.size(), false);
    auto add = [&](int i, const char* text) {
        texts[i]->Assign(N(text));
        index.Add(*texts[i]);
        filed[i] = true;
    };
    struct Step {
        const char* what;
        std::function<void()> apply;
    } steps[] = {
        {"filed under few keys",
         [&] {
             // Five texts are empty, five are "a" or "A" and two are "b", so each key is shared.
             const char* names[] = {"", "a", "A", "", "b", "a", "", "A", "", "a", "", "b"};
             for (int i = 0; i < 12; ++i)
                 add(i, names[i]);
         }},
        {"the first, a middle and the last of a key removed",
         [&] {
             // These are the first, third and fifth of the five empty texts, which leaves 3 and 8
             // under that key.
             for (int i : {0, 6, 10}) {
                 index.Remove(*texts[i]);
                 filed[i] = false;
             }
         }},
        {"texts changed in place to another shared key",
         [&] {
             // Each text moves to a key that others already use: 1 becomes empty, 4 joins the "a"
             // texts, and 8, which was empty, becomes "A".
             texts[1]->Clear();
             texts[4]->Assign(N("a"));
             texts[8]->Append(N("A"));
         }},
        {"a text destroyed while filed",
         [&] {
             // The new text gets the same holder, 4, but is not filed. If the index still kept the
             // destroyed text, holder 4 would be found where the walk has none.
             texts[3].reset(new WatchedText(reinterpret_cast<void*>(uintptr_t(4))));
             filed[3] = false;
         }},
        {"removed after a change, before any lookup",
         [&] {
             // No lookup comes between the change and the removal, so Remove() meets a text whose
             // value no longer fits the key it was filed under.
             texts[5]->Assign(N("b"));
             index.Remove(*texts[5]);
             filed[5] = false;
             texts[2]->Clear();
         }},
        {"filed again",
         [&] {
             add(0, "a");
             add(5, "");
             add(6, "A");
         }},
    };
    for (const Step& step : steps) {
        step.apply();
        for (const char* probe : {"", "a", "A", "b", "aA"})
            for (const XSCmp* comparer : {syntax->generalNames, syntax->entityNames}) {
                std::vector<void*> found, walked;
                XString text = N(probe);
                // Returning true asks for the next match, so that all holders are collected and
                // not just the first.
                index.ForEachEqual(text, comparer, [&](void* holder) {
                    found.push_back(holder);
                    return true;
                });
                for (size_t i = 0; i < texts.size(); ++i)
                    if (filed[i] && texts[i]->Equals(comparer, text)) walked.push_back(texts[i]->Holder());
                // Both are sorted because only the set of holders matters here, not the order in
                // which texts sharing a key are visited.
                std::sort(found.begin(), found.end());
                std::sort(walked.begin(), walked.end());
                EXPECT_EQ(found, walked) << step.what << ": " << probe;
            }
    }
    // Texts 3 and 10 are the ones left out at the end, so the count is 10.
    EXPECT_EQ(index.Count(), size_t(std::count(filed.begin(), filed.end(), true)));
}

// An abandoned index lets every text go without visiting them: each text, filed or waiting to be
// filed again after a change, leaves it when it changes or is destroyed, whatever went before it,
// and the index serves again once cleared.
TEST_F(ModelObject, TextIndexAbandonedLetsEveryTextGoAsItChangesOrGoes) {
    const XSCmp* comparer = model->Syntax()->generalNames;
    std::vector<std::unique_ptr<WatchedText>> texts;
    TextIndex index;
    const char* names[] = {"a", "A", "a", "b", "", "c"};
    for (int i = 0; i < 6; ++i) {
        texts.push_back(std::make_unique<WatchedText>(reinterpret_cast<void*>(uintptr_t(i + 1))));
        texts[i]->Assign(N(names[i]));
        index.Add(*texts[i]);
    }
    texts[3]->Assign(N("a")); // stale until a lookup
    texts[5]->Clear();
    // The count drops to 0 at once, yet the texts still name the index as their watcher, as the
    // checks below show. The index must therefore stay alive until they have changed or gone.
    index.Abandon();
    EXPECT_EQ(index.Count(), 0u);
    // Destroyed in chain order and out of it, stale ones among them: nothing else is touched.
    for (int i : {0, 3, 2}) {
        texts[i].reset();
    }
    // A change is enough to make a text leave: its watcher becomes null, and it is not filed again
    // under "d" until Add() is called.
    texts[1]->Assign(N("d"));
    EXPECT_EQ(texts[1]->Watcher(), nullptr);
    for (int i : {4, 5}) {
        EXPECT_EQ(texts[i]->Watcher(), &index) << "untouched until it changes or goes";
        texts[i].reset();
    }
    // After Clear() the index can be filled again. Text 1 is the only survivor, so it alone is
    // found and counted.
    index.Clear();
    index.Add(*texts[1]);
    std::vector<void*> found;
    index.ForEachEqual(N("d"), comparer, [&](void* holder) {
        found.push_back(holder);
        return true;
    });
    EXPECT_EQ(found, std::vector<void*>{texts[1]->Holder()});
    EXPECT_EQ(index.Count(), 1u);
}

// Many keys: the index grows while filled, and keys that leave close up the slots of the keys
// filed after them, in any order of removals and changes; every name still finds exactly its own.
TEST_F(ModelObject, TextIndexKeepsManyKeysThroughGrowthAndRemovals) {
    const XSCmp* comparer = model->Syntax()->generalNames;
    constexpr int kTexts = 600;
    std::vector<std::unique_ptr<WatchedText>> texts;
    std::vector<bool> filed(kTexts, true);
    TextIndex index;
    for (int i = 0; i < kTexts; ++i) {
        texts.push_back(std::make_unique<WatchedText>(reinterpret_cast<void*>(uintptr_t(i + 1))));
        texts[i]->Assign(N("n" + std::to_string(i)));
        index.Add(*texts[i]);
    }
    struct Step {
        const char* what;
        std::function<void()> apply;
    } steps[] = {
        {"filled", [] {}},
        {"every third removed, from the end",
         [&] {
             // Takes 599, 596 and so on down to 2, which is 200 texts, in the opposite order to
             // that in which they were filed.
             for (int i = kTexts - 1; i >= 0; i -= 3) {
                 index.Remove(*texts[i]);
                 filed[i] = false;
             }
         }},
        {"every seventh renamed to a name of its own",
         [&] {
             // Some of these, such as 8, were removed in the step before. They change their name
             // without being filed, and must not come back into the index by it.
             for (int i = 1; i < kTexts; i += 7)
                 texts[i]->Assign(N("m" + std::to_string(i)));
         }},
        {"every fifth destroyed while filed or renamed",
         [&] {
             // The replacement is empty and not filed but has the same holder, so an entry left
             // behind by the destroyed text would show up in the lookups.
             for (int i = 2; i < kTexts; i += 5) {
                 texts[i].reset(new WatchedText(reinterpret_cast<void*>(uintptr_t(i + 1))));
                 filed[i] = false;
             }
         }},
        {"the removed ones filed again under their first names",
         [&] {
             // The same 200 texts as were removed. Some have since been renamed, like 8, or
             // replaced by an empty text, like 2, so each gets its first name back before it is
             // added.
             for (int i = kTexts - 1; i >= 0; i -= 3) {
                 texts[i]->Assign(N("n" + std::to_string(i)));
                 index.Add(*texts[i]);
                 filed[i] = true;
             }
         }},
    };
    for (const Step& step : steps) {
        step.apply();
        // Both possible names of each text are looked up after every step, so a renamed text must
        // be found under its new name and no longer under its old one.
        for (int i = 0; i < kTexts; ++i)
            for (XString probe : {N("n" + std::to_string(i)), N("m" + std::to_string(i))}) {
                std::vector<void*> found, walked;
                index.ForEachEqual(probe, comparer, [&](void* holder) {
                    found.push_back(holder);
                    return true;
                });
                for (int k = 0; k < kTexts; ++k)
                    if (filed[k] && texts[k]->Equals(comparer, probe)) walked.push_back(texts[k]->Holder());
                // No sorting is needed, since no two filed texts have the same name and each list
                // holds one holder at most. The assertion ends the test at the first mismatch,
                // which avoids a flood of messages from 1200 lookups a step.
                ASSERT_EQ(found, walked) << step.what << ": " << Narrow(probe);
            }
        // After the last step this is 520: of the 120 texts destroyed, the 40 that were also among
        // the removed ones have been filed again, which leaves 80 out of 600 missing.
        EXPECT_EQ(index.Count(), size_t(std::count(filed.begin(), filed.end(), true))) << step.what;
    }
}
