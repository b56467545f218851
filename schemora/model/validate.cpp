// Content-model validation: the checker tree, the strict grammar, first/last/follow sets and
// the ambiguity search, and the model's Validate Element / Validate Model / Clear Errors.
#include "validate.h"
#include "model.h"
#include "win32/user.h"

#include <initializer_list>
#include <new>
#include <vector>

namespace {

// Checks element definitions in three stages and records the outcome in a ContentCheck.
// BuildChecker copies the content into a tree of CheckNodes with entities expanded;
// StructureDefinition then looks for the first node that breaks the grammar; if there is none,
// ComputeSets derives which positions can start, end and follow one another, and FindAmbiguities
// looks for clashes in those sets. The stages share state on the nodes: flags on model nodes,
// marks on definitions, follow lists on checker nodes. FindAmbiguities empties each list it
// examines, which lets CheckUnorderedGroups compute the sets a second time.
int16_t g_positionCounter = 0;

// Raises the refresh request only when the flag really changes, so checking an element again with
// the same result does not ask the views to redraw. A null node is ignored.
void SetErrorFree(ContentNode* node, int32_t value) {
    if (!node || node->errorFree == value) return;
    node->errorFree = value;
    g_refreshPending = 1;
}

bool IsCdataEmptyRcdata(const TreeNode* node) {
    return node && (node->Type() == kTypeCdata || node->Type() == kTypeEmpty || node->Type() == kTypeRcdata);
}

// --- the checker tree ---------------------------------------------------------------------------

// Builds the checker below `check` (whose target is set). Parameter-entity references are replaced
// by their entity's content; a reference met again inside its own expansion is a cycle and stays a
// reference, which the grammar refuses.
void BuildChecker(CheckNode* check, std::vector<const DefNode*>& expanding, CheckNode** cycle) {
    // Each model node the checker reaches starts out as error-free, which removes marks left by an
    // earlier check. Later stages set the flag to 0 again where they find something.
    SetErrorFree(check->target, 1);
    // A node without a parent is the root and restarts the numbering. This is why children must be
    // linked before the recursive call below: an unlinked child would take position 0 and reset
    // the counter.
    if (!check->Parent()) {
        g_positionCounter = 0;
        check->position = 0;
    } else {
        check->position = ++g_positionCounter;
    }
    // The list of open entities is cut back to this length on return, so it holds just those on
    // the path to the current node. Two sibling references to one entity are therefore no cycle.
    size_t expanded = expanding.size();
    // A loop, because the first node of an entity may itself be a reference to another entity.
    // Each round moves the target one entity deeper and takes over the type found there.
    while (check->Type() == kTypeParamRef) {
        DefNode* definition = static_cast<RefNode*>(check->target)->Definition();
        ContentNode* content = definition ? definition->FirstContent() : nullptr;
        if (!content) break; // an empty entity: the grammar refuses the reference
        bool seen = false;
        for (const DefNode* d : expanding)
            seen = seen || d == definition;
        if (seen) {
            // Only the first cycle met is kept, as one syntax error is reported per check.
            if (!*cycle) *cycle = check;
            break;
        }
        expanding.push_back(definition);
        check->target = content;
        check->SetType(content->Type());
        SetErrorFree(content, 1);
    }
    if (check->Type() == kTypeElementRef) {
        // FindAmbiguities counts references in the definition's mark and expects it to start at 0.
        if (DefNode* definition = static_cast<RefNode*>(check->target)->Definition()) definition->mark = 0;
    } else if (check->Type() != kTypeParamRef) {
        TreeNode* last = nullptr;
        // The children come from the target, which after an expansion is the entity's content and
        // not the reference. A reference left unexpanded gets no children.
        for (ContentNode* child = check->target->FirstContent(); child; child = child->NextContent()) {
            auto* made = new (std::nothrow) CheckNode(child);
            if (!made) break; // the check goes on with what exists
            if (last)
                last->SetSiblingLink(made);
            else
                check->SetChildLink(made);
            last = made;
            BuildChecker(made, expanding, cycle);
        }
    }
    expanding.resize(expanded);
}

// --- the strict grammar -------------------------------------------------------------------------

CheckNode* StructureContent(CheckNode* node);

// Like the other Structure functions, returns the first offending node, or null when the content
// is well formed. An occurrence node must have exactly one child: with none it is itself the
// error, with two or more the second child is.
CheckNode* StructureOccurrence(CheckNode* node) {
    int32_t type = node->Type();
    if (type != kTypeOneOrMore && type != kTypeZeroOrMore && type != kTypeZeroOrOne) return node;
    CheckNode* child = node->FirstCheck();
    if (!child) return node;
    if (child->NextCheck()) return child->NextCheck();
    return StructureContent(child);
}

CheckNode* StructureContent(CheckNode* node) {
    switch (node->Type()) {
    case kTypePcdata:
    case kTypeElementRef:
        return nullptr;
    case kTypeOneOrMore:
    case kTypeZeroOrMore:
    case kTypeZeroOrOne:
        return StructureOccurrence(node);
    case kTypeSequence:
    case kTypeSelection:
    case kTypeAll:
        // A group needs at least two members; with fewer, the group itself is reported. Members
        // are then checked in order, so the earliest error wins.
        if (!node->FirstCheck() || !node->FirstCheck()->NextCheck()) return node;
        for (CheckNode* child = node->FirstCheck(); child; child = child->NextCheck())
            if (CheckNode* error = StructureContent(child)) return error;
        return nullptr;
    // Whatever has no case above is refused here, including a parameter-entity reference that
    // BuildChecker left in place.
    default:
        return node;
    }
}

// Accepts a non-empty exception list made up of element references alone. With mustBeLast, a
// sibling after the list is returned as the error.
CheckNode* StructureException(CheckNode* node, NodeType type, bool mustBeLast) {
    if (node->Type() != type || !node->FirstCheck()) return node;
    for (CheckNode* child = node->FirstCheck(); child; child = child->NextCheck())
        if (child->Type() != kTypeElementRef) return child;
    if (mustBeLast && node->NextCheck()) return node->NextCheck();
    return nullptr;
}

// Expects content, then an optional exclusion, then an optional inclusion, in that order. If the
// inclusion stands before the exclusion, the inclusion itself passes but the exclusion after it is
// returned as the error.
CheckNode* StructureDefinition(CheckNode* node) {
    CheckNode* child = node->FirstCheck();
    if (node->Type() != kTypeElementDef || !child) return node;
    // These content types stand alone, so any following sibling is the error. ANY, by contrast,
    // skips the content check but may still have exceptions after it.
    if (IsCdataEmptyRcdata(child)) return child->NextCheck();
    if (child->Type() != kTypeAny)
        if (CheckNode* error = StructureContent(child)) return error;
    child = child->NextCheck();
    if (child && child->Type() == kTypeExclusion) {
        if (CheckNode* error = StructureException(child, kTypeExclusion, false)) return error;
        child = child->NextCheck();
    }
    if (child && child->Type() == kTypeInclusion) return StructureException(child, kTypeInclusion, true);
    // Null when all children were used up; otherwise the first child that fits no allowed place.
    return child;
}

// --- sets ---------------------------------------------------------------------------------------

void Append(PtrRing<CheckNode>& target, const PtrRing<CheckNode>& source) {
    for (auto* c = source.FirstCell(); c; c = source.NextCell(c))
        target.Append(c->data);
}

std::vector<CheckNode*> Positions(const PtrRing<CheckNode>& set) {
    std::vector<CheckNode*> positions;
    for (auto* c = set.FirstCell(); c; c = set.NextCell(c))
        positions.push_back(c->data);
    return positions;
}

// Strictly rising positions (each position once).
bool Rising(const std::vector<CheckNode*>& set) {
    for (size_t i = 1; i < set.size(); ++i)
        if (set[i]->position <= set[i - 1]->position) return false;
    return true;
}

// Into a follow set kept sorted by position, without duplicates: each position goes in front of
// the first greater one, unless it is met first.
void Merge(std::vector<CheckNode*>& target, const std::vector<CheckNode*>& source, bool sourceRising) {
    // With target positions 2, 5 and source 3, 5, the pass copies 2, adds 3, meets 5 in both lists
    // and skips the source's copy, then takes 5 from the rest of the target: 2, 3, 5.
    if (sourceRising && Rising(target)) {
        // Both in order, as the sets of a checker tree of distinct positions are: one pass.
        std::vector<CheckNode*> merged;
        merged.reserve(target.size() + source.size());
        size_t t = 0;
        for (CheckNode* c : source) {
            while (t < target.size() && target[t] != c && target[t]->position <= c->position)
                merged.push_back(target[t++]);
            // The index stays on the shared entry, which is copied from the target later, either
            // by the loop above or with the remainder.
            if (t < target.size() && target[t] == c) continue;
            merged.push_back(c);
        }
        merged.insert(merged.end(), target.begin() + static_cast<std::ptrdiff_t>(t), target.end());
        target.swap(merged);
        return;
    }
    // The slow way for lists out of order or with repeats, which AppendToFollows can leave behind
    // since it adds without looking.
    for (CheckNode* c : source) {
        auto at = target.begin();
        bool duplicate = false;
        for (; at != target.end(); ++at) {
            if (*at == c) {
                duplicate = true;
                break;
            }
            if ((*at)->position > c->position) break;
        }
        if (!duplicate) target.insert(at, c);
    }
}

// Adds at the end without sorting or removing repeats; FindAmbiguities counts a repeated position
// once. The followers are copied first, so one vector serves every position.
void AppendToFollows(const PtrRing<CheckNode>& positions, const PtrRing<CheckNode>& followers) {
    std::vector<CheckNode*> added = Positions(followers);
    for (auto* c = positions.FirstCell(); c; c = positions.NextCell(c))
        c->data->follow.insert(c->data->follow.end(), added.begin(), added.end());
}

void MergeIntoFollows(const PtrRing<CheckNode>& positions, const PtrRing<CheckNode>& followers) {
    std::vector<CheckNode*> merged = Positions(followers);
    // The source is the same for each position, so its order is tested once here and the answer
    // handed to Merge.
    bool rising = Rising(merged);
    for (auto* c = positions.FirstCell(); c; c = positions.NextCell(c))
        Merge(c->data->follow, merged, rising);
}

// The sets of an expression's first member.
void TakeFirst(CheckSets* sets, const CheckSets* member) {
    Append(sets->first, member->first);
    Append(sets->last, member->last);
    sets->nullable = member->nullable;
}

CheckSets* ComputeSets(CheckNode* node);

// Computes the sets of each member of a group in turn and hands them to `combine`.
template <class Combine> void ForEachMember(CheckNode* group, Combine combine) {
    bool first = true;
    for (CheckNode* child = group->FirstCheck(); child; child = child->NextCheck()) {
        CheckSets* c = ComputeSets(child);
        if (!c) continue;
        combine(c, first);
        first = false;
        delete c;
    }
}

// Returns new sets that the caller must delete, or null without memory. As a side effect it adds
// to the follow lists of the positions below the node, so a second run over the same nodes adds to
// them again unless they were emptied in between.
CheckSets* ComputeSets(CheckNode* node) {
    auto* sets = new (std::nothrow) CheckSets;
    if (!sets) return nullptr;
    switch (node->Type()) {
    case kTypeElementRef:
    case kTypePcdata:
        sets->first.Append(node);
        sets->last.Append(node);
        break;
    case kTypeOneOrMore:
    case kTypeZeroOrMore:
    case kTypeZeroOrOne: {
        CheckNode* child = node->FirstCheck();
        CheckSets* inner = child ? ComputeSets(child) : nullptr;
        if (inner) {
            TakeFirst(sets, inner);
            delete inner;
        }
        // Repetition lets the expression start again after its end. For (a, b)+ the last set is b
        // and the first set is a, so a joins the follow list of b.
        if (node->Type() != kTypeZeroOrOne) MergeIntoFollows(sets->last, sets->first);
        if (node->Type() != kTypeOneOrMore) sets->nullable = 1;
        break;
    }
    case kTypeSequence:
        // The order of steps matters. For (a?, b), b first joins the follow list of a; as a may be
        // absent, b also joins the first set; as b is required, a then leaves the last set. The
        // result is first {a, b}, last {b}, not nullable. Clearing the last set any earlier would
        // lose the link from a to b.
        ForEachMember(node, [sets](CheckSets* c, bool first) {
            if (first) return TakeFirst(sets, c);
            AppendToFollows(sets->last, c->first);
            if (sets->nullable) Append(sets->first, c->first);
            if (!c->nullable) sets->last.Clear();
            Append(sets->last, c->last);
            sets->nullable = sets->nullable && c->nullable;
        });
        break;
    // Alternatives never follow one another, so only the sets are united. One nullable alternative
    // makes the whole selection nullable.
    case kTypeSelection:
        ForEachMember(node, [sets](CheckSets* c, bool) {
            Append(sets->first, c->first);
            Append(sets->last, c->last);
            if (c->nullable) sets->nullable = 1;
        });
        break;
    case kTypeAll: {
        PtrRing<CheckNode> reserve; // the first sets of the nullable members so far
        // Links between members are made here only towards nullable ones. For (a? & b), a joins
        // the follow list of b, but b does not join that of a. CheckUnorderedGroups later covers
        // the required members too.
        ForEachMember(node, [sets, &reserve](CheckSets* c, bool first) {
            if (first) {
                TakeFirst(sets, c);
                if (c->nullable) Append(reserve, c->first);
                return;
            }
            if (c->nullable) AppendToFollows(sets->last, c->first);
            // Must run before this member's first set enters the reserve, or the member would be
            // recorded as following itself.
            MergeIntoFollows(c->last, reserve);
            Append(sets->first, c->first);
            if (c->nullable) Append(reserve, c->first);
            Append(sets->last, c->last);
            sets->nullable = sets->nullable && c->nullable;
        });
        break;
    }
    // Other types give empty sets that are not nullable.
    default:
        break;
    }
    return sets;
}

// --- ambiguities --------------------------------------------------------------------------------

DefNode* Referenced(const CheckNode* node) {
    return static_cast<RefNode*>(node->target)->Definition();
}

// Two references to one element, or two #PCDATA positions, in one set are flagged. Collects the
// model nodes of every flagged position of the set and empties the set.
void FindAmbiguities(std::vector<CheckNode*>& set, PtrRing<ContentNode>& collected) {
    // A position listed twice is still one position.
    static uint32_t stamp = 0; // a new one for every set (0 is never one)
    // Nodes start with seen 0, so a stamp of 0 after the counter wraps round would make untouched
    // nodes look already counted.
    if (++stamp == 0) stamp = 1;
    std::vector<CheckNode*> positions;
    for (CheckNode* p : set) {
        if (p->seen == stamp) continue;
        p->seen = stamp;
        positions.push_back(p);
    }
    CheckNode* pcdata = nullptr;
    for (CheckNode* p : positions) {
        if (p->Type() == kTypeElementRef) {
            if (DefNode* d = Referenced(p))
                if (d->mark < 2) ++d->mark;
        } else if (p->Type() == kTypePcdata) {
            if (pcdata) {
                SetErrorFree(pcdata->target, 0);
                SetErrorFree(p->target, 0);
            } else {
                pcdata = p;
            }
        }
    }
    // Flagging needs its own pass: while counting, the first of two references cannot yet know
    // about the second.
    for (CheckNode* p : positions)
        if (p->Type() == kTypeElementRef && Referenced(p) && Referenced(p)->mark == 2)
            SetErrorFree(p->target, 0);
    // Picks up nodes flagged by an earlier set as well, so one node can be collected several
    // times. The ContentCheck constructor drops the repeats.
    for (CheckNode* p : positions)
        if (p->target->errorFree == 0) collected.Append(p->target);
    // The marks go back to 0 so that the next set counts afresh.
    for (CheckNode* p : positions)
        if (p->Type() == kTypeElementRef && Referenced(p)) Referenced(p)->mark = 0;
    // Swapping with an empty vector gives the memory back at once, which clear() need not do.
    std::vector<CheckNode*>().swap(set);
}

// Walks the node and its following siblings, and recurses into children. Called for the content
// node, it therefore passes over the exceptions after it too.
void FindFollowAmbiguities(CheckNode* node, PtrRing<ContentNode>& collected) {
    for (; node; node = node->NextCheck()) {
        if (node->IsDefinition()) continue;
        FindAmbiguities(node->follow, collected);
        if (node->target && node->target->Type() == node->Type())
            FindFollowAmbiguities(node->FirstCheck(), collected);
    }
}

// The next checker node in pre-order within the subtree of `top`, or null.
CheckNode* NextWithin(CheckNode* node, CheckNode* top) {
    if (node->FirstCheck()) return node->FirstCheck();
    for (TreeNode* n = node; n && n != top; n = n->Parent())
        if (n->Next()) return static_cast<CheckNode*>(n->Next());
    return nullptr;
}

// Unordered groups again, with every member able to follow every other.
bool CheckUnorderedGroups(CheckNode* top, PtrRing<ContentNode>& collected) {
    for (CheckNode* group = top; group; group = NextWithin(group, top)) {
        if (group->Type() != kTypeAll) continue;
        PtrRing<CheckNode> firsts;
        PtrRing<CheckNode> lasts;
        for (CheckNode* child = group->FirstCheck(); child; child = child->NextCheck()) {
            CheckSets* c = ComputeSets(child);
            if (!c) continue;
            // Each new member is linked with the earlier ones in both directions, before its own
            // sets join the totals. Otherwise it would count as following itself.
            AppendToFollows(lasts, c->first);
            MergeIntoFollows(c->last, firsts);
            Append(firsts, c->first);
            Append(lasts, c->last);
            delete c;
        }
        PtrRing<ContentNode> found;
        FindFollowAmbiguities(group, found);
        if (!found.Empty()) {
            for (auto* c = found.FirstCell(); c; c = found.NextCell(c))
                collected.Append(c->data);
            return true;
        }
    }
    return false;
}

} // namespace

CheckNode::CheckNode(ContentNode* modelNode) : ProxyNode(modelNode ? modelNode->Type() : kTypeNone) {
    target = modelNode;
}

// Ends with found set to 1 for either a syntax error or ambiguities, never both, since an error
// returns before any sets are computed. When memory runs out it may stop early with found still 0.
ContentCheck::ContentCheck(DefNode* definition_, bool checkSyntax) : definition(definition_) {
    if (!definition || definition->Type() != kTypeElementDef) return;
    SetErrorFree(definition, 1);
    checker = new (std::nothrow) CheckNode(definition);
    if (!checker) return;
    std::vector<const DefNode*> expanding;
    CheckNode* cycle = nullptr;
    BuildChecker(checker, expanding, &cycle);

    // A parameter entity that contains itself is reported as a syntax error, asked for or not.
    CheckNode* error = cycle ? cycle : checkSyntax ? StructureDefinition(checker) : nullptr;
    if (error) {
        // The checker node leads back to the model node to be marked. Inside an expanded entity
        // that is a node of the entity's content, not of the element's own.
        syntaxError = error->target;
        SetErrorFree(syntaxError, 0);
        found = 1;
        return;
    }

    CheckNode* content = checker->FirstCheck();
    // Content without children is a single position, so no two positions can clash.
    if (!content || !content->FirstChild()) return;
    sets = ComputeSets(content);
    if (!sets) return;

    PtrRing<ContentNode> collected;
    std::vector<CheckNode*> firsts = Positions(sets->first);
    // The first set is moved out into the vector that FindAmbiguities empties, so after this
    // search `sets` keeps its last set but no first set.
    sets->first.Clear();
    FindAmbiguities(firsts, collected);
    FindFollowAmbiguities(content, collected);
    CheckUnorderedGroups(content, collected);
    if (collected.Empty()) return;

    // Each model node once: the flag serves as the seen mark while duplicates are dropped.
    problems = new (std::nothrow) PtrRing<ContentNode>;
    if (!problems) return;
    for (auto* c = collected.FirstCell(); c; c = collected.NextCell(c)) {
        // A flag of 1 means the node was taken on an earlier round. Two checker positions share
        // one model node when an entity is expanded twice, so repeats do occur.
        if (c->data->errorFree != 0) continue;
        c->data->errorFree = 1;
        problems->Append(c->data);
    }
    // Written directly rather than through SetErrorFree, because the flags only return to the
    // value they had before the loop above.
    for (auto* c = problems->FirstCell(); c; c = problems->NextCell(c))
        c->data->errorFree = 0;
    found = 1;
}

ContentCheck::~ContentCheck() {
    if (problems) {
        problems->Clear();
        delete problems;
    }
    if (referencePath) {
        referencePath->Clear();
        delete referencePath;
    }
    delete checker;
    delete sets;
}

// The caller owns the ring; the nodes in it remain the model's. Null can also mean that there was
// no memory for the copy.
PtrRing<ContentNode>* ContentCheck::CopyReferencePath() const {
    if (!referencePath) return nullptr;
    auto* copy = new (std::nothrow) PtrRing<ContentNode>;
    if (!copy) return nullptr;
    for (auto* c = referencePath->FirstCell(); c; c = referencePath->NextCell(c))
        copy->Append(c->data);
    return copy;
}

// --- the model's commands -----------------------------------------------------------------------

ContentCheck* Model::CheckElement(DefNode* definition, bool checkSyntax) {
    if (!definition) return nullptr;
    definition->SetOmitTag(definition->omitTag);
    auto* check = new (std::nothrow) ContentCheck(definition, checkSyntax);
    if (check && check->found) return check;
    delete check;
    return nullptr;
}

namespace {

// A single CDATA, #PCDATA, EMPTY, RCDATA or ANY node without exceptions: nothing to validate.
bool TrivialContent(const DefNode* definition) {
    const TreeNode* content = definition->FirstChild();
    if (!content) return true;
    if (content->Next()) return false;
    NodeKind kind = content->Kind();
    return kind == kKindTerminal || kind == kKindDeclared;
}

// Restores the earlier cursor in the destructor, so each return path of the search puts it back.
class WaitCursor {
  public:
    WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }

  private:
    HCURSOR previous_;
};

} // namespace

ContentCheck* Model::CheckNextElement(bool checkSyntax) {
    WaitCursor wait;
    // Resumes after the element reported last. The cursor is looked up in the list first, because
    // that definition may have been removed since.
    DefNode* start = validationCursor_ && elements_.Contains(validationCursor_)
                         ? DefList::After(validationCursor_)
                         : elements_.Head();
    bool fromFirst = start == elements_.Head();
    // The second pass wraps round to the elements before the start. With A, B, C and the cursor on
    // B, the order is C, A, B, so B is looked at again last. If B was the final element, the start
    // is null and the second pass covers the whole list.
    for (int pass = 0; pass < 2; ++pass) {
        DefNode* stop = pass == 0 ? nullptr : start;
        for (DefNode* d = pass == 0 ? start : elements_.Head(); d && d != stop; d = DefList::After(d)) {
            d->SetOmitTag(d->omitTag);
            if (TrivialContent(d)) continue;
            auto* check = new (std::nothrow) ContentCheck(d, checkSyntax);
            if (!check) continue;
            if (check->found) {
                check->referencePath = ReferencePath(d);
                validationCursor_ = d;
                return check;
            }
            delete check;
        }
        if (fromFirst) break;
    }
    // A full round without findings forgets the place, so the next call begins at the head.
    validationCursor_ = nullptr;
    return nullptr;
}

void Model::ClearErrorMarks() {
    // Entities are included because the checker expands them, and its marks can land on nodes of
    // their content.
    for (ModelDefList* list : {&elements_, &paramEntities_}) {
        for (DefNode* d = list->Head(); d; d = DefList::After(d)) {
            for (ContentNode* n = d; n; n = NextInContent(n, d)) {
                if (n->errorFree != 0) continue;
                n->errorFree = 1;
                g_refreshPending = 1;
                NotifyViews(n, kChangeInPlace);
            }
        }
    }
}
