// Structural edit rules, in their two forms: the check of one planned link (CheckLink, which
// names the first rule broken by a message id) and the structure grammar over a whole tree
// (FindStructureError); and the edit entry point LinkNode, which links, checks, records and
// notifies.
#include "model.h"
#include "undo.h"

namespace {

// The ids up to 4727 answer a planned link in CheckLink, and those from 4730 answer
// CanSetOccurrence. They leave through the messageId pointers as plain ints, so renumbering one
// changes what callers receive.
enum RuleMessage : int {
    kMsgPopulatedTarget = 4700,
    kMsgPopulatedParent = 4701,
    kMsgParentOfException = 4702,
    kMsgParentOfElement = 4703,
    kMsgParentOfParamEntity = 4704,
    kMsgIntoItself = 4705,
    kMsgUnnamedRoot = 4706,
    kMsgParentOfRoot = 4707,
    kMsgDuplicateRoot = 4708,
    kMsgParamEntityNesting = 4709,
    kMsgOnlyElementsInExceptions = 4710,
    kMsgOccurrenceOneChild = 4711,
    kMsgOccurrenceInOccurrence = 4712,
    kMsgTerminalInOccurrence = 4713,
    kMsgParamEntityOneChild = 4714,
    kMsgExclusionAfterContent = 4715,
    kMsgExclusionBeforeInclusion = 4716,
    kMsgInclusionAfterContent = 4717,
    kMsgInclusionAfterExclusion = 4718,
    kMsgOneContentModel = 4719,
    kMsgOneInclusionSet = 4720,
    kMsgOneExclusionSet = 4721,
    kMsgDefinedContentExceptions = 4722,
    kMsgContentBeforeExceptions = 4723,
    kMsgDefinedContentOnlyInElements = 4724,
    kMsgExceptionsOnlyInElements = 4725,
    kMsgTerminalChildren = 4726,
    kMsgDefinedContentChildren = 4727,
    kMsgRootOccurrence = 4730,
    kMsgTerminalOccurrence = 4731,
    kMsgDefinedContentOccurrence = 4732,
    kMsgExceptionOccurrence = 4733,
    kMsgOccurrenceInException = 4734,
};

// Allowed, or refused with a message (0: refused without one).
struct Verdict {
    bool allowed;
    int message;
};
constexpr Verdict kAllowed = {true, 0};
constexpr Verdict Refuse(int message) {
    return {false, message};
}

// A null node gives false here and in IsKind, which lets the placement rules pass a missing
// neighbour without testing it first.
bool IsCdataEmptyRcdata(const TreeNode* node) {
    return node && (node->Type() == kTypeCdata || node->Type() == kTypeEmpty || node->Type() == kTypeRcdata);
}

bool IsKind(const TreeNode* node, NodeKind kind) {
    return node && node->Kind() == kind;
}

// The node, or one of its ancestors, is a parameter-entity definition.
bool InsideParamEntity(const TreeNode* node) {
    for (; node; node = node->Parent())
        if (node->Type() == kTypeParamDef) return true;
    return false;
}

// The node is, or holds in its content, a parameter-entity reference or definition.
bool HoldsParamEntity(const ContentNode* node) {
    // The node itself is judged by kind, but the nodes below it count only when their type is
    // kTypeParamRef.
    if (node->Kind() == kKindParamEntity) return true;
    for (const ContentNode* n = NextInContent(node, node); n; n = NextInContent(n, node))
        if (n->Type() == kTypeParamRef) return true;
    return false;
}

// An exception (k) placed under an element definition between prev and next.
Verdict ExceptionInElement(int32_t type, const TreeNode* prev, const TreeNode* next) {
    if (type == kTypeExclusion) {
        if (IsCdataEmptyRcdata(prev)) return Refuse(kMsgDefinedContentExceptions);
        if (prev && prev->Type() == kTypeExclusion) return Refuse(kMsgOneExclusionSet);
        if (prev && prev->Type() == kTypeInclusion) return Refuse(kMsgExclusionBeforeInclusion);
        // An inclusion is the one neighbour that may follow an exclusion, so another following
        // node ends in one of the three refusals below.
        if (next && next->Type() != kTypeInclusion) {
            if (IsKind(next, kKindDeclared)) return Refuse(kMsgDefinedContentExceptions);
            if (next->Type() == kTypeExclusion) return Refuse(kMsgOneExclusionSet);
            return Refuse(kMsgExclusionAfterContent);
        }
        return kAllowed;
    }
    // An inclusion has to come last, so it can be accepted only when nothing follows. From here on
    // the presence of next already means refusal, and the remaining tests just pick the message
    // that fits.
    if (!next) {
        if (IsCdataEmptyRcdata(prev)) return Refuse(kMsgDefinedContentExceptions);
        if (prev && prev->Type() == kTypeInclusion) return Refuse(kMsgOneInclusionSet);
        return kAllowed;
    }
    if (IsKind(next, kKindDeclared)) return Refuse(kMsgDefinedContentExceptions);
    if (next->Type() == kTypeInclusion) return Refuse(kMsgOneInclusionSet);
    if (next->Type() == kTypeExclusion) return Refuse(kMsgInclusionAfterExclusion);
    return Refuse(kMsgInclusionAfterContent);
}

// Step 8: may a node of kind k stand under `parent` between prev and next?
Verdict PlaceUnder(const TreeNode* parent, const TreeNode* node, const TreeNode* prev, const TreeNode* next) {
    NodeKind k = node->Kind();
    switch (parent->Kind()) {
    case kKindGeneric:
        return kAllowed;
    case kKindTerminal:
        return Refuse(kMsgTerminalChildren);
    case kKindDeclared:
        return Refuse(kMsgDefinedContentChildren);
    case kKindException:
        return k == kKindElement ? kAllowed : Refuse(kMsgOnlyElementsInExceptions);
    case kKindOccurrence:
        // An occurrence holds a single child, so a neighbour on either side proves that the place
        // is taken. This comes before the kind tests and therefore decides the message when both
        // rules are broken.
        if (prev || next) return Refuse(kMsgOccurrenceOneChild);
        if (k == kKindTerminal) return Refuse(kMsgTerminalInOccurrence);
        if (k == kKindDeclared) return Refuse(kMsgDefinedContentOnlyInElements);
        if (k == kKindException) return Refuse(kMsgExceptionsOnlyInElements);
        if (k == kKindOccurrence) return Refuse(kMsgOccurrenceInOccurrence);
        return kAllowed;
    case kKindConnector:
        if (k == kKindDeclared) return Refuse(kMsgDefinedContentOnlyInElements);
        if (k == kKindException) return Refuse(kMsgExceptionsOnlyInElements);
        return kAllowed;
    case kKindElement:
        switch (k) {
        case kKindGeneric:
            return kAllowed;
        case kKindTerminal:
        case kKindDeclared:
        case kKindOccurrence:
        case kKindConnector:
        case kKindElement:
        case kKindParamEntity:
            // Content must be the first child of an element, so a previous sibling always refuses
            // it. After an exclusion the message is kMsgContentBeforeExceptions; after a sequence
            // it is kMsgOneContentModel, because the element already has its content.
            if (prev)
                return Refuse(IsKind(prev, kKindException) ? kMsgContentBeforeExceptions
                                                           : kMsgOneContentModel);
            // With no previous sibling, content may still go in front of an exclusion or inclusion
            // that was added earlier.
            if (next && !IsKind(next, kKindException)) return Refuse(kMsgOneContentModel);
            return kAllowed;
        case kKindException:
            return ExceptionInElement(node->Type(), prev, next);
        default:
            // A kind without a rule is refused with message 0, so a caller must not take a zero id
            // for permission; the return value decides.
            return Refuse(0);
        }
    case kKindParamEntity:
        switch (k) {
        case kKindGeneric:
            return kAllowed;
        case kKindTerminal:
        case kKindOccurrence:
        case kKindConnector:
        case kKindElement:
            return prev || next ? Refuse(kMsgParamEntityOneChild) : kAllowed;
        case kKindDeclared:
            return Refuse(kMsgDefinedContentOnlyInElements);
        case kKindException:
            return Refuse(kMsgExceptionsOnlyInElements);
        case kKindParamEntity:
            return Refuse(kMsgParamEntityNesting);
        default:
            return Refuse(0);
        }
    default:
        return kAllowed;
    }
}

// The cast is unchecked, so callers must have established IsReference() first. The result can be
// null for a reference without a definition, and the callers test for that.
DefNode* DefinitionOf(ContentNode* reference) {
    return static_cast<RefNode*>(reference)->Definition();
}

// Every exit of CheckLink and CanSetOccurrence goes through here, so a messageId that was passed
// in is always written, with 0 when the answer is yes. Passing null is fine when only the answer
// matters.
int Answer(Verdict verdict, int* messageId) {
    if (messageId) *messageId = verdict.allowed ? 0 : verdict.message;
    return verdict.allowed ? 1 : 0;
}

} // namespace

// --- CheckLink ----------------------------------------------------------------------------------

int Model::CheckLink(ContentNode* target, ContentNode* node, int mode, bool checkCycles,
                     int* messageId) const {
    if (!target || !node) return Answer(Refuse(0), messageId);
    if (mode == kLinkAppendChild) {
        // Children appended to a reference belong to its definition, so the rules are applied
        // there. A reference without a definition stays the target itself.
        if (target->IsReference() && DefinitionOf(target)) target = DefinitionOf(target);
        // Append is accepted only on a target without children of its own, which is why prev and
        // next can stay null for this mode further down.
        if (target->HasOwnChildren()) return Answer(Refuse(kMsgPopulatedTarget), messageId);
    }
    if (mode == kLinkAbove) {
        // In this mode the node becomes the parent of the target, so it must arrive empty, and the
        // kinds refused below cannot be put around existing content.
        if (node->HasOwnChildren()) return Answer(Refuse(kMsgPopulatedParent), messageId);
        switch (node->Kind()) {
        case kKindException:
            return Answer(Refuse(kMsgParentOfException), messageId);
        case kKindElement:
            return Answer(Refuse(kMsgParentOfElement), messageId);
        case kKindParamEntity:
            return Answer(Refuse(kMsgParentOfParamEntity), messageId);
        default:
            break;
        }
    }

    // These three describe the slot the node would fill: its parent and the neighbours on each
    // side. PlaceUnder sees the planned position only through them.
    TreeNode* parent = nullptr;
    TreeNode* prev = nullptr;
    TreeNode* next = nullptr;
    switch (mode) {
    case kLinkAbove:
        // The node takes over the place of the target, so the target's neighbours become its own
        // and the target is not one of them.
        parent = target->Parent();
        prev = target->PrevSibling();
        next = target->Next();
        break;
    case kLinkAppendChild:
        parent = target;
        break;
    case kLinkBefore:
        parent = target->Parent();
        prev = target->PrevSibling();
        next = target;
        break;
    case kLinkAfter:
        parent = target->Parent();
        prev = target;
        next = target->Next();
        break;
    default:
        break;
    }

    // The walk starts at the parent itself and goes up by pointer comparison. Moving X below its
    // own grandchild meets X on the way and gives kMsgIntoItself. Definitions and references skip
    // the walk.
    if (checkCycles && parent && !node->IsDefinition() && !node->IsReference()) {
        for (TreeNode* a = parent; a; a = a->Parent())
            if (a == node) return Answer(Refuse(kMsgIntoItself), messageId);
    }

    // Without a parent the node would become a root. A reference then stands for its definition,
    // and what remains must be a definition whose name is still free.
    if (!parent) {
        if (node->IsReference() && DefinitionOf(node)) node = DefinitionOf(node);
        if (mode == kLinkAbove) return Answer(Refuse(kMsgParentOfRoot), messageId);
        if (!node->IsDefinition()) return Answer(Refuse(kMsgUnnamedRoot), messageId);
        const XString& name = static_cast<DefNode*>(node)->name;
        // Element definitions are looked up in one list and other definitions in the second, each
        // under its own name syntax. A name used in one list therefore does not block the same
        // name in the other.
        bool taken = node->Type() == kTypeElementDef ? elements_.FindByName(name, syntax_->generalNames)
                                                     : paramEntities_.FindByName(name, syntax_->entityNames);
        return Answer(taken ? Refuse(kMsgDuplicateRoot) : kAllowed, messageId);
    }

    // The range test relies on the numeric order of the link mode constants, so reordering them
    // changes which modes are covered. PlaceUnder sees just the direct parent, so nesting at a
    // greater depth has to be caught here.
    if (mode >= kLinkAppendChild && mode <= kLinkAfter && InsideParamEntity(parent) && HoldsParamEntity(node))
        return Answer(Refuse(kMsgParamEntityNesting), messageId);

    Verdict verdict = PlaceUnder(parent, node, prev, next);
    // Linking above creates two links, and the second puts the target under the node as its only
    // child, hence the null neighbours. An occurrence put above a terminal in a connector passes
    // the first test and fails this one with kMsgTerminalInOccurrence.
    if (verdict.allowed && mode == kLinkAbove) verdict = PlaceUnder(node, target, nullptr, nullptr);
    return Answer(verdict, messageId);
}

// Nothing is changed here; the answer comes from the kind of the node and, for elements and
// parameter entities, from the kind of its parent.
int Model::CanSetOccurrence(ContentNode* node, int occurrenceType, int* messageId) const {
    // kTypeExactlyOne is a valid request here, although LinkByRules and the grammar recognise only
    // the other three as types of an occurrence node.
    bool occurrence = occurrenceType == kTypeOneOrMore || occurrenceType == kTypeZeroOrMore ||
                      occurrenceType == kTypeZeroOrOne || occurrenceType == kTypeExactlyOne;
    if (!node || !occurrence) return Answer(Refuse(0), messageId);
    switch (node->Kind()) {
    case kKindTerminal:
        return Answer(Refuse(kMsgTerminalOccurrence), messageId);
    case kKindDeclared:
        return Answer(Refuse(kMsgDefinedContentOccurrence), messageId);
    case kKindException:
        return Answer(Refuse(kMsgExceptionOccurrence), messageId);
    case kKindOccurrence:
    case kKindConnector:
        return Answer(kAllowed, messageId);
    case kKindElement:
    case kKindParamEntity: {
        // An element or parameter entity without a parent is a root, and a root cannot carry an
        // occurrence.
        TreeNode* parent = node->Parent();
        if (!parent) return Answer(Refuse(kMsgRootOccurrence), messageId);
        switch (parent->Kind()) {
        case kKindException:
            return Answer(Refuse(kMsgOccurrenceInException), messageId);
        case kKindOccurrence:
        case kKindConnector:
        case kKindElement:
        case kKindParamEntity:
            return Answer(kAllowed, messageId);
        default:
            return Answer(Refuse(0), messageId);
        }
    }
    default:
        return Answer(Refuse(0), messageId);
    }
}

// Each pass either links, refuses, or redirects the request to another target and starts again, so
// the tests at the top also apply to the new target and mode. Returns 0 on refusal, otherwise the
// result of Link.
int Model::LinkByRules(ContentNode* target, ContentNode* node, int mode) {
    for (;;) {
        if (!target || !node || node->IsDefinition()) return 0;
        if (mode == kLinkAbove && node->HasOwnChildren()) return 0;
        int32_t type = target->Type();
        // An occurrence that already has its child cannot take a second, so the append becomes a
        // link above that child. Appending sequence S to an occurrence holding A is retried as S
        // above A. The next pass then refuses S if it has children of its own.
        if ((type == kTypeOneOrMore || type == kTypeZeroOrMore || type == kTypeZeroOrOne) &&
            mode == kLinkAppendChild && target->FirstChild()) {
            target = target->FirstContent();
            mode = kLinkAbove;
            continue;
        }
        if (target->IsReference() && mode == kLinkAppendChild) {
            // The definition may be null; the test at the top of the next pass catches that.
            target = DefinitionOf(target);
            continue;
        }
        // A definition takes new children but can be neither wrapped nor given siblings by a link.
        if (target->IsDefinition() && mode != kLinkAppendChild) return 0;
        if ((type == kTypeCdata || type == kTypePcdata || type == kTypeEmpty) && mode == kLinkAppendChild)
            return 0;
        return target->Link(node, mode);
    }
}

// --- the structure grammar ----------------------------------------------------------------------

namespace {

// Each method returns null when its part of the tree is well formed and otherwise the node to
// blame. The first error found ends the check, and its node is passed up unchanged.
struct Grammar {
    // Lenient mode accepts generic nodes in many places and nodes that are still empty; strict
    // mode refuses both.
    bool lenient;

    ContentNode* Check(ContentNode* node, int category, bool insideParamEntity) const;
    bool Generic(const ContentNode* node) const { return lenient && node->Type() == kTypeGeneric; }

    // Strict mode refuses an empty node that should hold something.
    ContentNode* Empty(ContentNode* node) const { return lenient ? nullptr : node; }
    ContentNode* Reference(ContentNode* node, NodeType referenceType, NodeType definitionType) const;
    ContentNode* ElementDefinition(ContentNode* node) const;
    ContentNode* Exception(ContentNode* node, NodeType type, bool mustBeLast) const;
};

ContentNode* Grammar::Reference(ContentNode* node, NodeType referenceType, NodeType definitionType) const {
    if (node->Type() != referenceType && !Generic(node)) return node;
    TreeNode* first = node->FirstChild();
    // Strict mode wants a reference that leads to a definition which itself has a child. The check
    // goes no deeper into the definition, so definitions that refer to each other cannot make it
    // run forever.
    if (!lenient && (!first || !first->FirstChild())) return node;
    if (first &&
        (first->Type() != definitionType || (first->Next() && first->Next()->Type() != definitionType)))
        return node;
    return nullptr;
}

ContentNode* Grammar::Exception(ContentNode* node, NodeType type, bool mustBeLast) const {
    if (node->Type() != type && !Generic(node)) return node;
    if (!node->FirstChild() && !lenient) return node;
    for (ContentNode* child = node->FirstContent(); child; child = child->NextContent())
        if (ContentNode* error = Check(child, kCategoryElementRef, false)) return error;
    // The error is the sibling that follows, not this node, because the surplus part is what
    // stands in the wrong place.
    if (mustBeLast && node->Next()) return node->NextContent();
    return nullptr;
}

// The children are consumed from left to right: content, exclusion, inclusion, each of them
// optional. For sequence, inclusion, exclusion the exclusion step is skipped, the inclusion is
// checked as the last part, and the trailing exclusion is returned as the error.
ContentNode* Grammar::ElementDefinition(ContentNode* node) const {
    ContentNode* child = node->FirstContent();
    if (!child) return Empty(node);
    // Declared content must stand alone and be a leaf. A child of it is reported first, then a
    // following sibling; null from NextContent means that neither exists.
    if (IsCdataEmptyRcdata(child)) {
        if (child->FirstChild()) return child->FirstContent();
        return child->NextContent();
    }
    if (child->Kind() != kKindException) {
        // kTypeAny is accepted only here, as the whole content of an element. Inside a group the
        // kCategoryContent rule reports it as an error.
        ContentNode* error = child->Type() == kTypeAny ? Check(child, kCategoryAny, false)
                                                       : Check(child, kCategoryContent, false);
        if (error) return error;
        child = child->NextContent();
    }
    if (child && (child->Type() == kTypeExclusion || Generic(child))) {
        if (ContentNode* error = Check(child, kCategoryExclusion, false)) return error;
        child = child->NextContent();
    }
    if (child && (child->Type() == kTypeInclusion || Generic(child)))
        return Check(child, kCategoryInclusion, false);
    // A child left over at this point matched none of the steps and is the error; null means that
    // everything was consumed.
    return child;
}

// The category says what the node is expected to be. insideParamEntity becomes true under a
// parameter-entity definition and is handed down through groups and occurrences, so that a
// parameter-entity reference at any depth there is refused. A null node counts as correct.
ContentNode* Grammar::Check(ContentNode* node, int category, bool insideParamEntity) const {
    if (!node) return nullptr;
    switch (category) {
    case kCategoryOccurrence: {
        int32_t type = node->Type();
        bool occurrence = type == kTypeOneOrMore || type == kTypeZeroOrMore || type == kTypeZeroOrOne;
        if (!occurrence && !Generic(node)) return node;
        if (!node->FirstChild()) return Empty(node);
        // With two children the occurrence itself is blamed, whereas kCategoryParamDef blames the
        // second child.
        if (node->FirstChild()->Next()) return node;
        return Check(node->FirstContent(), kCategoryContent, insideParamEntity);
    }
    case kCategoryContent:
        switch (node->Type()) {
        case kTypePcdata:
            return Check(node, kCategoryPcdata, insideParamEntity);
        case kTypeElementRef:
            return Check(node, kCategoryElementRef, insideParamEntity);
        case kTypeParamRef:
            return insideParamEntity ? node : Check(node, kCategoryParamRef, insideParamEntity);
        case kTypeOneOrMore:
        case kTypeZeroOrMore:
        case kTypeZeroOrOne:
            return Check(node, kCategoryOccurrence, insideParamEntity);
        case kTypeSequence:
        case kTypeSelection:
        case kTypeAll:
            break;
        default:
            // A generic node in lenient mode goes on to the group check below, so its children
            // still have to be valid content.
            if (!Generic(node)) return node;
        }
        if (!node->FirstChild()) return Empty(node);
        for (ContentNode* child = node->FirstContent(); child; child = child->NextContent())
            if (ContentNode* error = Check(child, kCategoryContent, insideParamEntity)) return error;
        return nullptr;
    case kCategoryElementRef:
        return Reference(node, kTypeElementRef, kTypeElementDef);
    case kCategoryParamRef:
        return Reference(node, kTypeParamRef, kTypeParamDef);
    case kCategoryElementDef:
        // This category serves both kinds of definition, so a caller holding a definition need not
        // find out which one it is.
        if (node->Type() == kTypeParamDef) return Check(node, kCategoryParamDef, insideParamEntity);
        if (node->Type() != kTypeElementDef) return node;
        return ElementDefinition(node);
    case kCategoryDeclared:
        if (!IsCdataEmptyRcdata(node)) return node;
        // Leaf types must have no children, so the first child, if there is one, is the error and
        // null is success. The same holds for kCategoryPcdata and kCategoryAny.
        return node->FirstContent();
    case kCategoryPcdata:
        if (node->Type() != kTypePcdata && !Generic(node)) return node;
        return node->FirstContent();
    case kCategoryAny:
        if (node->Type() != kTypeAny) return node;
        return node->FirstContent();
    case kCategoryExclusion:
        return Exception(node, kTypeExclusion, false);
    case kCategoryInclusion:
        return Exception(node, kTypeInclusion, true);
    case kCategoryParamDef:
        if (node->Type() != kTypeParamDef) return node;
        if (!node->FirstChild()) return Empty(node);
        if (node->FirstChild()->Next()) return node->FirstContent()->NextContent();
        return Check(node->FirstContent(), kCategoryContent, true);
    default:
        return node;
    }
}

} // namespace

ContentNode* Model::FindStructureError(ContentNode* node, int category, bool lenient) {
    return Grammar{lenient}.Check(node, category, false);
}

ContentNode* Model::TopOf(ContentNode* node) {
    // A listed definition's parent search would walk back along the whole list to find none.
    ContentNode* top = node;
    // Ends at a definition or, in a tree that hangs under none, at the node without a parent.
    // LinkNode chooses the grammar category by which of the two it gets. The node must not be
    // null.
    while (!top->IsDefinition())
        if (TreeNode* parent = top->Parent())
            top = static_cast<ContentNode*>(parent);
        else
            break;
    return top;
}

// --- LinkNode -----------------------------------------------------------------------------------

int Model::LinkNode(ContentNode* target, ContentNode* node, int mode) {
    // Links made while a copy is running keep the warning collected so far.
    if (copyDepth_ == 0) redefinitionWarning_ = kRedefinitionNone;
    if (!target || !node || node->IsDefinition()) return 0;
    if (target->IsDefinition() && mode != kLinkAppendChild) return 0;
    // Resolved before linking so that the top search, the check and the undo record work with the
    // definition rather than the reference.
    if (mode == kLinkAppendChild && target->IsReference()) {
        target = DefinitionOf(target);
        if (!target) return 0;
    }
    // Must be read before the link, because linking above gives the node a child and would make a
    // single node look like a subtree.
    bool subtree = node->HasOwnChildren();
    if (!LinkByRules(target, node, mode)) return 0;

    ContentNode* top = TopOf(target);
    // The grammar runs over the finished tree, since PlaceUnder-style tests of one position are
    // not made on this path. It is lenient because a tree under construction may hold empty
    // groups: a new sequence without children passes here and would fail in strict mode.
    if (FindStructureError(top, top->IsDefinition() ? kCategoryElementDef : kCategoryContent, true)) {
        // A subtree is taken out whole. A single node is removed alone, so that a target it was
        // put above remains in the tree.
        if (subtree)
            node->Detach();
        else
            node->RemoveKeepChildren();
        return 0;
    }
    // Reached only when the link has stood up to the grammar, so a refused edit leaves no modified
    // mark, notification or undo record.
    SetModified(true);
    NotifyViews(node, subtree ? kChangeLinkedSubtree : kChangeLinkedNode);
    // The two records must match the way the node came in. Target and mode are the ones held here,
    // not those LinkByRules may have switched to, since it changes its own copies.
    if (subtree)
        undo_->RecordSubtreeLinked(target, node, mode);
    else
        undo_->RecordLinked(target, node, mode);
    return 1;
}
