// Content-model validation: a checker tree of CheckNodes over an element's content (parameter-
// entity references replaced by the entities' content), a strict grammar for syntax errors, and
// first/last/follow sets for ambiguities (two positions a parser cannot tell apart). Flagged model
// nodes get error-free flag 0; the result is a ContentCheck.
#pragma once

#include "treenode.h"

#include <vector>

class Model;

class CheckNode : public ProxyNode {
  public:
    explicit CheckNode(ContentNode* modelNode);

    CheckNode* FirstCheck() const { return static_cast<CheckNode*>(FirstChild()); }
    CheckNode* NextCheck() const { return static_cast<CheckNode*>(Next()); }

    int32_t position = 0;           // pre-order number in the checker tree, 0 for the root
    std::vector<CheckNode*> follow; // positions that may come right after this one, by position
    uint32_t seen = 0;              // the stamp of the last set this position was counted in
};

// Nullable flag, first and last sets of one sub-expression.
struct CheckSets {
    int32_t nullable = 0;
    PtrRing<CheckNode> first;
    PtrRing<CheckNode> last;
};

class ContentCheck {
  public:
    // Checks an element definition (anything else gives an empty result).
    ContentCheck(DefNode* definition, bool checkSyntax);
    ~ContentCheck();
    ContentCheck(const ContentCheck&) = delete;
    ContentCheck& operator=(const ContentCheck&) = delete;

    // A copy of the reference path, or null without one.
    PtrRing<ContentNode>* CopyReferencePath() const;

    PtrRing<ContentNode>* problems = nullptr; // ambiguous model nodes, each once
    DefNode* definition;
    int32_t found = 0;
    PtrRing<ContentNode>* referencePath = nullptr;
    ContentNode* syntaxError = nullptr;
    CheckSets* sets = nullptr;
    CheckNode* checker = nullptr;
};
