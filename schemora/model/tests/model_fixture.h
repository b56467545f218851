// Test helpers for the DTD model: a model per test, content models written as SGML-like text and
// linked without the edit rules, a text dump of the whole model for before/after comparisons,
// and a view that records what it is told.
#pragma once

#include "fixture.h"
#include "model.h"
#include "undo.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

inline std::string Narrow(const XText& text) {
    std::string s;
    for (uint16_t i = 0; i < text.Length(); ++i)
        s += static_cast<char>(text.Data()[i]);
    return s;
}

inline XString N(const std::string& text) {
    return X(std::u16string(text.begin(), text.end()));
}

// A view that records every notification and answers that it handled it.
class RecordingView : public ModelView {
  public:
    int SyncWithModel(ContentNode* node, int changeCode) override {
        changes.emplace_back(node, changeCode);
        return 1;
    }
    void UpdateTitle() override { ++titleUpdates; }
    std::vector<std::pair<ContentNode*, int>> changes;
    int titleUpdates = 0;
};

// Content written as text: #PCDATA CDATA EMPTY RCDATA ANY, element names, %entity references,
// groups (a,b) (a|b) (a&b), G(...) a generic node, and the suffixes ? * +. Exceptions follow
// the content as -(a,b) and +(c). Nodes are linked directly, so trees may break the rules.
class ContentParser {
  public:
    ContentParser(Model& model, const std::string& text) : model_(model), text_(text) {}

    // The nodes, in order, to hang under a definition.
    std::vector<ContentNode*> ParseAll() {
        std::vector<ContentNode*> nodes;
        Skip();
        while (pos_ < text_.size()) {
            if ((text_[pos_] == '-' || text_[pos_] == '+') && pos_ + 1 < text_.size() &&
                text_[pos_ + 1] == '(') {
                NodeType type = text_[pos_] == '-' ? kTypeExclusion : kTypeInclusion;
                ++pos_;
                nodes.push_back(Group(type));
            } else {
                nodes.push_back(Particle());
            }
            Skip();
        }
        return nodes;
    }

  private:
    void Skip() {
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
    }
    std::string Name() {
        size_t start = pos_;
        while (pos_ < text_.size() &&
               (isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '#' ||
                text_[pos_] == '%' || text_[pos_] == '.' || text_[pos_] == '-'))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    ContentNode* Group(NodeType exceptionType) {
        ++pos_; // (
        std::vector<ContentNode*> members;
        NodeType connector = kTypeSequence;
        for (;;) {
            Skip();
            members.push_back(Particle());
            Skip();
            char c = pos_ < text_.size() ? text_[pos_++] : ')';
            if (c == ')') break;
            connector = c == ',' ? kTypeSequence : c == '|' ? kTypeSelection : kTypeAll;
        }
        ContentNode* group = model_.NewGroupNode(exceptionType != kTypeNone ? exceptionType : connector);
        for (ContentNode* m : members)
            group->AppendChild(m);
        return group;
    }
    ContentNode* Particle() {
        ContentNode* node = nullptr;
        if (text_[pos_] == '(') {
            node = Group(kTypeNone);
        } else if (text_.compare(pos_, 2, "G(") == 0) {
            ++pos_;
            node = Group(kTypeNone);
            node->SetType(kTypeGeneric);
        } else {
            std::string name = Name();
            static const std::pair<const char*, NodeType> kKeywords[] = {
                {"#PCDATA", kTypePcdata}, {"CDATA", kTypeCdata}, {"EMPTY", kTypeEmpty},
                {"RCDATA", kTypeRcdata},  {"ANY", kTypeAny},
            };
            for (auto& [word, type] : kKeywords)
                if (name == word) node = model_.NewContentNode(type);
            if (!node) node = model_.NewElementRef(N(name));
        }
        if (pos_ < text_.size() && (text_[pos_] == '?' || text_[pos_] == '*' || text_[pos_] == '+') &&
            !(pos_ + 1 < text_.size() && text_[pos_ + 1] == '(')) {
            char c = text_[pos_++];
            ContentNode* occurrence = model_.NewOccurrenceNode(c == '+'   ? kTypeOneOrMore
                                                               : c == '*' ? kTypeZeroOrMore
                                                                          : kTypeZeroOrOne);
            occurrence->AppendChild(node);
            node = occurrence;
        }
        return node;
    }

    Model& model_;
    std::string text_;
    size_t pos_ = 0;
};

// One node as text: its type and, for references, the name it points at.
inline std::string NodeText(const ContentNode* node) {
    if (node->IsReference()) {
        const DefNode* d = static_cast<const RefNode*>(node)->Definition();
        return (node->Type() == kTypeParamRef ? "&" : "@") + (d ? Narrow(d->name) : std::string("?"));
    }
    return "t" + std::to_string(node->Type());
}

inline std::string TreeText(const ContentNode* node) {
    std::string s = NodeText(node);
    if (!node->HasOwnChildren()) return s;
    s += "(";
    for (const ContentNode* c = node->FirstContent(); c; c = c->NextContent())
        s += TreeText(c) + (c->Next() ? " " : "");
    return s + ")";
}

// The whole model as text: both definition lists in order with names, titles, omitted-tag codes,
// attribute lists and content; the root; the declaration rings.
// With `sorted`, the definitions are listed by name (their list order is not part of the state).
inline std::string Dump(Model& model, bool sorted = false) {
    std::string s = "root=" + Narrow(model.RootName()) + "\n";
    for (ModelDefList* list : {&model.Elements(), &model.ParamEntities()}) {
        std::vector<DefNode*> definitions;
        for (DefNode* d = list->Head(); d; d = DefList::After(d))
            definitions.push_back(d);
        if (sorted)
            std::sort(definitions.begin(), definitions.end(),
                      [](DefNode* a, DefNode* b) { return Narrow(a->name) < Narrow(b->name); });
        for (DefNode* d : definitions) {
            s += Narrow(d->name) + "[" + Narrow(d->title) + "]" + std::to_string(d->omitTag);
            if (d->attList) s += "<" + Narrow(d->attList->name) + ">";
            s += ":";
            for (const ContentNode* c = d->FirstContent(); c; c = c->NextContent())
                s += " " + TreeText(c);
            s += "\n";
        }
        s += "--\n";
    }
    for (auto* c = model.ElementAttLists().FirstCell(); c; c = model.ElementAttLists().NextCell(c))
        s += "attlist " + Narrow(c->data->name) + " " + std::to_string(c->data->members.Count()) + "\n";
    return s;
}

class ModelFixture : public TextFixture {
  public: // the edit tables of the tests reach in from lambdas
    void SetUp() override { model = std::make_unique<Model>(); }
    void TearDown() override { model.reset(); }

    // An element definition with content written as text (linked directly), placed as the
    // model builder places it: among the definitions with content, in the order of definition.
    DefNode* Def(const std::string& name, const std::string& content = "") {
        std::vector<ContentNode*> nodes = ContentParser(*model, content).ParseAll();
        DefNode* d = model->GetElementDef(N(name));
        for (ContentNode* n : nodes)
            d->AppendChild(n);
        return model->GetElementDef(N(name));
    }
    DefNode* ParamDef(const std::string& name, const std::string& content = "") {
        return Def("%" + name, content);
    }
    DefNode* Find(const std::string& name) {
        return name[0] == '%' ? model->ParamEntities().FindByName(N(name), model->Syntax()->entityNames)
                              : model->Elements().FindByName(N(name), model->Syntax()->generalNames);
    }
    // The first node in a definition's content (pre-order, not entering references) of a type,
    // or referring to a name.
    ContentNode* Node(DefNode* d, int type, const std::string& name = "", int skip = 0) {
        for (ContentNode* n = NextInContent(d, d); n; n = NextInContent(n, d)) {
            if (n->Type() != type) continue;
            if (!name.empty() &&
                (!n->IsReference() || Narrow(static_cast<RefNode*>(n)->Definition()->name) != name))
                continue;
            if (skip-- == 0) return n;
        }
        return nullptr;
    }

    std::unique_ptr<Model> model;
};
