// Editing in a tree view: the view's commands (clipboard, insert positions, delete and remove,
// expand and contract, the declaration dialogs), the double click that toggles a node, and the
// drop zones of a box. The view only chooses target and direction; every change is a model
// operation inside one undo group, closed on every path.
#include "viewbase.h"
#include "treeview.h"

#include "undo.h"

#include <cstdio>
#include <vector>

namespace {

// One undo group for the life of the object.
class UndoGroup {
  public:
    // The recorder is fetched once and kept, so EndGroup goes to the same recorder that got
    // BeginGroup. The model and its recorder must outlive the group.
    explicit UndoGroup(Model* model) : undo_(model->Undo()) { undo_->BeginGroup(); }
    ~UndoGroup() { undo_->EndGroup(); }
    // A copy would call EndGroup a second time for a single BeginGroup, so copying is ruled out.
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

  private:
    UndoRecorder* undo_;
};

// Gives the outer node of a pair: the occurrence indicator if the node has one, otherwise the node
// itself. Moves and removals start here so that an indicator travels with its node.
DisplayNode* Governing(DisplayNode* node) {
    return static_cast<DisplayNode*>(node->WithOccurrence());
}

// The counterpart of Governing: steps over an indicator to the node it applies to, whose type,
// target and read-only state are the ones to test.
DisplayNode* Past(DisplayNode* node) {
    return static_cast<DisplayNode*>(node->SkipOccurrence());
}

// An id of 0 means that there is no text to show, so the user hears the beep alone. The same holds
// when the view has no host.
void Refuse(ViewHost* host, UINT id) {
    ::MessageBeep(MB_ICONEXCLAMATION);
    if (host && id) host->ShowMessageId(id, 1);
}

// The string named by id may use no more than two integer conversions. Arguments it does not use
// are ignored, and a result over 511 characters is cut off.
std::string Format(UINT id, int first, int second) {
    std::string format = LoadProgramString(id);
    char text[512] = "";
    std::snprintf(text, sizeof text, format.c_str(), first, second);
    return text;
}

} // namespace

// The short ends of a box win over its long sides. In a box 100 wide and 40 high, the point (10,
// 20) is 10 from the left and 20 from the nearer long side, so it gives left; (50, 5) is 50 from
// both ends and gives top. On a tie the end wins, since the comparison is <=.
int DropSide(const RECT& box, POINT point) {
    int fromLeft = point.x - box.left, fromRight = box.right - point.x;
    int fromTop = point.y - box.top, fromBottom = box.bottom - point.y;
    if (box.right - box.left >= box.bottom - box.top) {
        int across = std::min(fromTop, fromBottom);
        if (fromLeft <= across) return kSideLeft;
        if (fromRight <= across) return kSideRight;
        return point.y < (box.top + box.bottom) / 2 ? kSideTop : kSideBottom;
    }
    // In a box higher than wide the roles are swapped: top and bottom are the ends, and left and
    // right share the rest, divided at the middle.
    int across = std::min(fromLeft, fromRight);
    if (fromTop <= across) return kSideTop;
    if (fromBottom <= across) return kSideBottom;
    return point.x < (box.left + box.right) / 2 ? kSideLeft : kSideRight;
}

int DropCursor(int side) {
    switch (side) {
    case kSideLeft:
        return 151;
    case kSideRight:
        return 152;
    case kSideTop:
        return 153;
    case kSideBottom:
        return 154;
    default:
        return 0;
    }
}

// The counts select one of four texts. With 2 regular and 1 read-only reference the text is
// kStrDeleteRegularAll with 2 and 1. No regular reference also takes the plural form, as only
// exactly 1 is singular.
std::string DeleteQuestion(int regular, int readOnly) {
    if (readOnly == 0) return Format(regular == 1 ? kStrDeleteOne : kStrDeleteAll, regular, 0);
    return Format(regular == 1 ? kStrDeleteRegularOne : kStrDeleteRegularAll, regular, readOnly);
}

// --- insert positions ----------------------------------------------------------------------------

bool ViewPort::ResolveInsert(InsertPlace& place, ProxyNode* item, UINT* message) const {
    *message = 0;
    // Turns the display target and direction in place into the model node and link direction to
    // use, and overwrites both fields on the way. A false result with message still 0 means
    // refusal without an explanation, which Refuse answers with a beep only.
    ProxyNode* past = item->SkipOccurrence();
    ContentNode* itemNode = past->target;
    bool exception = itemNode && itemNode->Kind() == kKindException;
    // This comparison relies on the numeric order of the link constants: for an exception, every
    // direction from kLinkAppendChild upward becomes kLinkAppendChild, so it ends up among the
    // children of the target.
    if (exception && place.direction >= kLinkAppendChild) place.direction = kLinkAppendChild;

    DisplayNode* node = place.display;
    DisplayNode* target = nullptr;
    switch (place.direction) {
    case kLinkAbove:
        // The outer node is taken, so that the new parent goes above the indicator too and does
        // not come between it and its node.
        target = Governing(node);
        break;
    case kLinkAppendChild:
        // Children belong to the inner node, not to its indicator. An elision marker is kept as it
        // is, so that the test below can refuse it.
        target = node->elided ? node : Past(node);
        break;
    default: {
        // Beside an elision marker the run of hidden siblings is stepped over as a whole.
        target = Governing(node);
        // The loop leaves target on the last node of the run. Going forward from a marker M
        // followed by hidden A and B and then a shown C, target moves over M and A to B, and the
        // new node lands between B and C. A target that is neither elided nor hidden is left
        // alone.
        for (DisplayNode* walk = target; walk->elided || walk->hidden;) {
            target = walk;
            DisplayNode* next = place.direction == kLinkBefore
                                    ? static_cast<DisplayNode*>(walk->PrevSibling())
                                    : walk->After();
            // When the run reaches the end of the siblings, its last node is the target.
            if (!next) break;
            walk = next;
        }
        break;
    }
    }
    place.display = target;
    // Only the position beside a hidden node can be resolved. Above or below it the user would
    // change something that is not displayed.
    if ((place.direction == kLinkAbove || place.direction == kLinkAppendChild) &&
        (target->elided || target->hidden)) {
        *message = kStrHiddenNode;
        return false;
    }
    // A display node without a model node counts as state 0 here and is turned down later, when
    // place.model proves to be null.
    int state = target->target ? target->target->ReadOnlyState() : 0;
    // State 1 allows a new parent or sibling but no child, state 4 allows a child only, and states
    // 2 and 3 allow nothing. The paste commands test the same states before they read the
    // clipboard.
    bool refused = place.direction == kLinkAbove         ? state >= 2
                   : place.direction == kLinkAppendChild ? state >= 1 && state <= 3
                                                         : state > 1;
    if (refused) {
        *message = kStrReadOnlyNode;
        return false;
    }
    place.model = target->target;
    // Directions other than appending are finished at this point. The rest finds the right place
    // among existing children.
    if (place.direction != kLinkAppendChild || !place.model) return place.model != nullptr;
    // A reference has its content in its definition, so a child dropped on the reference goes into
    // the definition and appears wherever that is shown. A reference without a definition ends in
    // refusal.
    if (place.model->IsReference()) place.model = static_cast<RefNode*>(place.model)->Definition();
    // Only a definition that already has content needs a more exact position; connectors and empty
    // definitions keep kLinkAppendChild.
    if (!place.model || !place.model->IsDefinition() || !place.model->FirstChild())
        return place.model != nullptr;
    // The definition has content, but the view displays none of it below the target, so the node
    // must be expanded before anything is placed inside.
    if (!target->FirstChild()) {
        *message = kStrContracted;
        return false;
    }
    ContentNode* first = place.model->FirstContent();
    // Something that is not an exception goes before the first content node instead of being
    // appended, so model and direction are both rewritten.
    if (!exception) {
        place.model = first;
        place.direction = kLinkBefore;
        return true;
    }
    // Finds the node next to which an exception belongs: the first content node if it is an
    // exception itself, otherwise the second one, or the first again when it stands alone.
    ContentNode* at =
        first->Kind() == kKindException ? first : (first->NextContent() ? first->NextContent() : first);
    place.model = at;
    // An exclusion goes before an exception found there, an inclusion after it. With a content
    // model and one inclusion, a new exclusion lands between the two; with the content model
    // alone, either kind follows it.
    place.direction =
        itemNode->Type() == kTypeExclusion && at->Kind() == kKindException ? kLinkBefore : kLinkAfter;
    return true;
}

// Resolves the place in a local copy and then asks the model, so the caller's target and direction
// stay as they were. The question is put for the node without its indicator; InsertItem deals with
// an indicator that does not fit.
bool ViewPort::CheckInsert(DisplayNode* target, ProxyNode* item, int direction, UINT* message) {
    InsertPlace place{target, nullptr, direction};
    if (!ResolveInsert(place, item, message)) return false;
    int id = 0;
    if (model_->CheckLink(place.model, item->SkipOccurrence()->target, place.direction, true, &id))
        return true;
    *message = static_cast<UINT>(id);
    return false;
}

// Resolves the place again from the raw target and direction, since CheckInsert keeps its result
// to itself. No undo group is opened here; CheckedInsert holds one around the call. The result is
// true only if the node was inserted and was not taken back for want of a name.
bool ViewPort::InsertItem(DisplayNode* target, ProxyNode* item, int direction) {
    InsertPlace place{target, nullptr, direction};
    UINT message = 0;
    if (!ResolveInsert(place, item, &message)) {
        Refuse(host_, message);
        return false;
    }
    // For an insertion above or before the target, the previous sibling or else the parent serves
    // as anchor, so that it lies outside the place that changes. The first display root has
    // neither, and the anchor is then null.
    DisplayNode* anchor = place.display;
    if (place.direction == kLinkAbove || place.direction == kLinkBefore)
        anchor = place.display->PrevSibling() ? static_cast<DisplayNode*>(place.display->PrevSibling())
                                              : place.display->Up();
    // The pin holds only while the insertion runs. Each exit after this line must set pinnedRoot
    // back to null.
    pinnedRoot = anchor ? anchor->Root() : nullptr;
    // Applies only when the target is a display root itself. The cursor goes on the target for an
    // insertion before it and on the following root otherwise, and has to be set before
    // InsertCopy.
    if (!place.display->Up() && roots.Contains(place.display))
        roots.cursor = place.direction == kLinkBefore ? place.display : place.display->After();

    // The item is first tried whole, indicator included. If the model declines, the bare node is
    // tried, and the indicator is added afterwards only where CanSetOccurrence agrees. An
    // insertion can therefore succeed without the indicator.
    ProxyNode* made = model_->InsertCopy(place.model, item, place.direction);
    ProxyNode* indicator = item->SkipOccurrence() != item ? item : nullptr;
    if (!made && indicator) {
        made = model_->InsertCopy(place.model, item->SkipOccurrence(), place.direction);
        if (made && made->target && model_->CanSetOccurrence(made->target, indicator->Type()))
            model_->SetOccurrence(made->target, indicator->Type());
    }
    // Reported after a failed insertion as well; the second argument tells the two cases apart.
    if (host_) host_->ShowRedefinitionNotice(model_->RedefinitionWarning(), made ? 0 : 1);
    if (made) {
        // A new child of a contracted node would not be visible, and the search below would find
        // no display node for it.
        if (anchor && place.direction == kLinkAppendChild) ExpandNode(anchor, ExpandMode::Expand);
        ContentNode* shown = made->target;
        DisplayNode* select = nullptr;
        // Looks for a display node that shows the new model node. Several can show it at once; the
        // first in root order and pre-order is selected, and if there is none the selection stays
        // unchanged.
        for (DisplayNode* root = roots.Head(); root && !select; root = root->After()) {
            // NextSkippingChildren gives the first node beyond this root's subtree, which keeps
            // the pre-order walk from running on into the next root.
            TreeNode* end = root->NextSkippingChildren();
            for (TreeNode* n = root; n && n != end && !select; n = n->NextPreorder())
                if (static_cast<DisplayNode*>(n)->target == shown) select = static_cast<DisplayNode*>(n);
        }
        if (select) SelectNode(select);
        RequestUpdate(false);
        // NameNewObject still reads the proxies, so they may be deleted only after it returns.
        bool named = NameNewObject(made);
        delete made; // the proxies only: their nodes are the model's now
        // The user declined to name the object and the insertion has been undone, so the caller
        // must see a failure although made was not null.
        if (!named) {
            pinnedRoot = nullptr;
            return false;
        }
    } else {
        ::MessageBeep(MB_ICONEXCLAMATION);
    }
    pinnedRoot = nullptr;
    return made != nullptr;
}

// Returns true when there is nothing to ask: no reference, no definition, or a definition that
// already has a name. Otherwise the user must choose, and false means that the model no longer
// holds the insertion.
bool ViewPort::NameNewObject(ProxyNode* made) {
    ContentNode* reference = made->SkipOccurrence()->target;
    if (!reference || !reference->IsReference()) return true;
    DefNode* fresh = static_cast<RefNode*>(reference)->Definition();
    if (!fresh) return true;
    // Works on a copy, so the definition's own name keeps its marker and its spacing. A name made
    // up of the marker and white space alone counts as empty.
    XString name(fresh->name);
    if (uint16_t marker = name.PrefixLength(model_->Syntax()->peMarker)) name.Remove(0, marker);
    model_->Syntax()->NormalizeWhiteSpace(name, true, true, true);
    if (name.Length()) return true;
    // Pending updates are carried out first, so that the new node is on screen while the user
    // chooses.
    FlushUpdate();
    // Without a host nobody can be asked, and that is handled like a cancelled choice.
    if (!host_ || host_->ChooseNode(this, made->target) != IDOK) {
        // The insertion is taken back: the reference with its indicator, then the definition.
        SelectNode(nullptr);
        // The selection has been cleared before this, since the display node it may point to goes
        // away with the reference.
        model_->DetachSubtree(made->target);
        model_->RemoveNode(fresh);
        if (host_) host_->FlushTreeViews();
        return false;
    }
    // If the user picked an existing definition, the reference now points there and the unnamed
    // one has no further use. If the new one was named instead, both pointers are equal and it
    // stays.
    if (static_cast<RefNode*>(reference)->Definition() != fresh) model_->RemoveNode(fresh);
    if (host_) host_->FlushTreeViews();
    return true;
}

// One group spans the check, the insertion and a possible withdrawal in NameNewObject, so a single
// undo step covers them all.
void ViewPort::CheckedInsert(DisplayNode* target, ProxyNode* item, int direction) {
    UndoGroup group(model_);
    UINT message = 0;
    if (!CheckInsert(target, item, direction, &message))
        Refuse(host_, message);
    else
        InsertItem(target, item, direction);
}

// --- commands ------------------------------------------------------------------------------------

void ViewPort::DeleteSelection() {
    // The caller must have made sure that something is selected, as selected is used here without
    // a test.
    DisplayNode* node = Past(selected);
    ContentNode* shown = node->target;
    if (!shown) return;
    // Connectors, terminals and other nodes that are neither reference nor definition are removed
    // alone, with no question asked.
    if (!shown->IsReference() && !shown->IsDefinition()) {
        UndoGroup group(model_);
        // An indicator exists only if the selection stands on a different model node than the one
        // past it. It is removed first; shown must survive that, because it is removed next.
        ContentNode* indicator = selected->target != shown ? selected->target : nullptr;
        if (indicator) model_->RemoveNode(indicator);
        model_->RemoveNode(shown);
        return;
    }
    // Deleting a reference means deleting the definition it points to, not just this one
    // occurrence. CMD_REMOVE is the command that takes away a single occurrence.
    DefNode* definition =
        shown->IsReference() ? static_cast<RefNode*>(shown)->Definition() : static_cast<DefNode*>(shown);
    if (!definition) return;
    int readOnly = 0;
    // The total includes the read-only references. With 5 found and 2 of them read-only, the
    // question is built from 3 regular and 2 read-only ones.
    int references = model_->Elements().CountReferences(definition, &readOnly) +
                     model_->ParamEntities().CountReferences(definition, &readOnly);
    // A definition that nothing refers to is deleted without a question.
    if (references > 0) {
        bool parameter = definition->Type() == kTypeParamDef;
        const char* what = parameter ? "Parameter Entities" : references == 1 ? "Element" : "Elements";
        char caption[128] = "";
        std::snprintf(caption, sizeof caption, LoadProgramString(kStrDeleteCaption).c_str(), what);
        // Without a host there is no confirmation, and so no deletion either.
        if (!host_ || !host_->ConfirmDelete(FromText(DeleteQuestion(references - readOnly, readOnly)),
                                            definition->name, definition->title, FromText(caption)))
            return;
    }
    // Opened only once the user has agreed, so that a cancelled deletion leaves no empty undo
    // group behind.
    UndoGroup group(model_);
    model_->DeleteDefinition(definition);
}

namespace {

// The shortcut menu's commands, and the alternative ids of the shelf's types, as those of the
// menu bar.
UINT MenuCommandOf(UINT id) {
    static constexpr struct {
        UINT alternative, command;
    } kAlternatives[] = {{40003, CMD_CUT},
                         {40004, CMD_COPY},
                         {40006, CMD_PASTE_RIGHT},
                         {40007, CMD_PASTE_LEFT},
                         {40008, CMD_PASTE_UP},
                         {40009, CMD_PASTE_DOWN},
                         {40011, CMD_INSERT_RIGHT},
                         {40012, CMD_INSERT_LEFT},
                         {40013, CMD_INSERT_UP},
                         {40014, CMD_INSERT_DOWN},
                         {40015, CMD_ELEMENT},
                         {40017, CMD_EXTERNAL_PE},
                         {40018, CMD_OTHER_ENTITIES},
                         {40019, CMD_NOTATIONS},
                         {40021, CMD_OBJ_ELEMENT},
                         {40022, CMD_OBJ_PARAM},
                         {40023, CMD_OBJ_ORDERED},
                         {40024, CMD_OBJ_SELECTION},
                         {40025, CMD_OBJ_UNORDERED},
                         {40026, CMD_INCLUSION},
                         {40027, CMD_EXCLUSION},
                         {40028, CMD_TERMINAL},
                         {40029, CMD_OCC_ONE},
                         {40030, CMD_OCC_ZERO_ONE},
                         {40031, CMD_OCC_ONE_MORE},
                         {40032, CMD_OCC_ZERO_MORE}};
    for (const auto& a : kAlternatives)
        if (a.alternative == id) return a.command;
    // An id that is not in the table is already a command of the menu bar, or none of this view's,
    // and goes on unchanged.
    return id;
}

} // namespace

// Returns 1 when the command is finished and 0 when others may still act on it. That value decides
// in OnCmdMsg whether the base class gets the command.
int ViewPort::OnViewCommand(UINT id, LPARAM) {
    if (id == CMD_CLOSE_WINDOW) {
        // Must be reset before closing, because the view may no longer exist afterwards.
        ctrlHeld = 0;
        // The view goes with its document: nothing of it may be touched afterwards.
        if (CanCloseView())
            if (CDocument* document = GetDocument()) document->OnCloseDocument();
        // The command counts as handled even if CanCloseView objected and the view stays open.
        return 1;
    }
    if (!model_ || !RunViewCommand(MenuCommandOf(id))) return 0;
    // Leaves an unmodified model alone, so commands that merely change the display do not mark it
    // as changed.
    if (model_->IsModified()) model_->SetModified(true, false);
    ctrlHeld = 0;
    return 1;
}

// The result tells whether the command is used up, not whether it succeeded: refused commands
// return true as well. False lets the command travel on.
bool ViewPort::RunViewCommand(UINT id) {
    DisplayNode* node = selected;
    // Without a node or a model node the state is 0, the same as freely editable, so each command
    // has to test for a missing selection itself.
    auto readOnlyState = [](DisplayNode* d) { return d && d->target ? d->target->ReadOnlyState() : 0; };
    switch (id) {
    case CMD_EXPAND:
        if (node && ExpandNode(node, ExpandMode::Expand)) RequestUpdate(true);
        return true;
    case CMD_EXPAND_ALL:
        // An elision marker can be opened with CMD_EXPAND, but not together with everything below
        // it.
        if (node && node->elided)
            ::MessageBeep(MB_ICONEXCLAMATION);
        else if (node && ExpandNode(node, ExpandMode::ExpandAll))
            RequestUpdate(true);
        return true;
    case CMD_CONTRACT:
        if (node && ExpandNode(node, ExpandMode::Contract)) RequestUpdate(true);
        return true;
    case CMD_DELETE:
        if (!node || node->elided)
            ::MessageBeep(MB_ICONEXCLAMATION);
        else if (int s = readOnlyState(Past(node)); s >= 2)
            Refuse(host_, kStrReadOnlyOperation);
        else
            DeleteSelection();
        return true;
    case CMD_REMOVE:
        // A definition does not stand in a content model as a reference does, so there is no
        // occurrence to take out.
        if (!node || node->elided || Past(node)->IsDefinition()) {
            ::MessageBeep(MB_ICONEXCLAMATION);
        } else if (readOnlyState(Past(node)) >= 2) {
            Refuse(host_, kStrReadOnlyOperation);
        } else {
            UndoGroup group(model_);
            model_->DetachSubtree(Governing(node)->target);
        }
        return true;
    case CMD_COPY:
    case CMD_CUT: {
        if (!node) {
            Refuse(host_, kStrSelectObject);
            return true;
        }
        // A cut checks its rights before anything is copied, so a refused one leaves the clipboard
        // as it was. Copying is allowed for read-only and elided nodes too.
        if (id == CMD_CUT && (node->elided || readOnlyState(Past(node)) >= 2)) {
            Refuse(host_, node->elided ? 0u : static_cast<UINT>(kStrReadOnlyOperation));
            return true;
        }
        // The clone serves the clipboard call only and is deleted whatever the outcome. It starts
        // at the outer node, so an indicator is copied along.
        ProxyNode* tree = Governing(node)->CloneShape();
        UINT message = 0;
        int placed = tree && host_ ? host_->CopyTreeToClipboard(tree, &message) : 0;
        delete tree;
        if (!placed) {
            Refuse(host_, message);
            return true;
        }
        if (host_) host_->ShowMessageId(kStrCopied, 0);
        // The subtree is detached only after the copy has reached the clipboard; a failed copy
        // returned above and removes nothing.
        if (id == CMD_CUT) {
            UndoGroup group(model_);
            model_->DetachSubtree(Governing(node)->target);
        }
        return true;
    }
    case CMD_PASTE:
        // A paste needs a direction, so the plain command only asks the user to pick one of the
        // four below.
        if (host_) host_->ShowMessageId(kStrPasteDirection, 0);
        return true;
    case CMD_PASTE_RIGHT:
    case CMD_PASTE_LEFT:
    case CMD_PASTE_UP:
    case CMD_PASTE_DOWN: {
        // The index is the distance from CMD_PASTE_RIGHT, so the four ids must be consecutive and
        // in the order of this table: CMD_PASTE_LEFT gives index 1 and kSideLeft.
        static constexpr int kSides[4] = {kSideRight, kSideLeft, kSideTop, kSideBottom};
        LogicalDirection direction = MapDirection(kSides[id - CMD_PASTE_RIGHT]);
        if (!node || !host_) return true;
        int state = readOnlyState(node);
        // State 1 accepts all but a child, state 4 only a child. Testing this first avoids reading
        // the clipboard for a paste that cannot succeed.
        bool allowed =
            state == 0 || (state == 1 && direction != kDirInto) || (state == 4 && direction == kDirInto);
        if (!allowed) {
            Refuse(host_, kStrReadOnlyOperation);
            return true;
        }
        UINT message = 0;
        ProxyNode* item = host_->ReadClipboardTree(&message);
        if (!item) {
            Refuse(host_, message);
            return true;
        }
        CheckedInsert(node, item, direction);
        return true;
    }
    case CMD_INSERT_RIGHT:
    case CMD_INSERT_LEFT:
    case CMD_INSERT_UP:
    case CMD_INSERT_DOWN: {
        static constexpr int kSides[4] = {kSideRight, kSideLeft, kSideTop, kSideBottom};
        // The insert ids are expected five apart, in the order right, left, up, down: an id 10
        // above CMD_INSERT_RIGHT gives index 2 and kSideTop. Changing their spacing breaks this
        // mapping.
        LogicalDirection direction = MapDirection(kSides[(id - CMD_INSERT_RIGHT) / 5]);
        ProxyNode* item = node && host_ ? host_->CreateShelfObject() : nullptr;
        if (!item) return true;
        CheckedInsert(node, item, direction);
        // The model has inserted a copy, so the skeleton is deleted whether or not the insertion
        // succeeded.
        DeleteSkeleton(item);
        return true;
    }
    case CMD_OCC_ONE:
    case CMD_OCC_ZERO_ONE:
    case CMD_OCC_ONE_MORE:
    case CMD_OCC_ZERO_MORE:
    case CMD_OBJ_ELEMENT:
    case CMD_OBJ_PARAM:
    case CMD_OBJ_ORDERED:
    case CMD_OBJ_UNORDERED:
    case CMD_OBJ_SELECTION:
    case CMD_INCLUSION:
    case CMD_EXCLUSION:
    case CMD_TERMINAL: {
        static constexpr struct {
            UINT id;
            int type;
        } kTools[] = {{CMD_OCC_ONE, kTypeExactlyOne},      {CMD_OCC_ZERO_ONE, kTypeZeroOrOne},
                      {CMD_OCC_ONE_MORE, kTypeOneOrMore},  {CMD_OCC_ZERO_MORE, kTypeZeroOrMore},
                      {CMD_OBJ_ELEMENT, kTypeElementRef},  {CMD_OBJ_PARAM, kTypeParamRef},
                      {CMD_OBJ_ORDERED, kTypeSequence},    {CMD_OBJ_UNORDERED, kTypeAll},
                      {CMD_OBJ_SELECTION, kTypeSelection}, {CMD_INCLUSION, kTypeInclusion},
                      {CMD_EXCLUSION, kTypeExclusion},     {CMD_TERMINAL, kTypePcdata}};
        int occurrenceType = 0, objectType = 0;
        // The check marks are redrawn from the two types that SelectShelfType reports back, and
        // only if it accepted the choice.
        for (const auto& tool : kTools)
            if (tool.id == id && host_ && host_->SelectShelfType(tool.type, occurrenceType, objectType))
                CheckToolMenus(host_, occurrenceType, objectType);
        return true;
    }
    case CMD_FIND: {
        if (host_) host_->FindNodes(this);
        return true;
    }
    case CMD_CHOOSE:
        if (!node) {
            Refuse(host_, kStrSelectObject);
        } else if (readOnlyState(Past(node)) >= 2) {
            // A node without a parent in the model, such as a definition shown as a root, has no
            // place in which something else could be chosen.
            Refuse(host_, kStrReadOnlyOperation);
        } else if (node->elided || !node->target || !node->target->Parent()) {
            ::MessageBeep(MB_ICONEXCLAMATION);
        } else {
            UndoGroup group(model_);
            if (host_) host_->ChooseNode(this, node->target);
        }
        return true;
    case CMD_ELEMENT: {
        ContentNode* shown = node ? Past(node)->target : nullptr;
        DefNode* definition = nullptr;
        // A reference and its definition lead to the same dialog, since it is always the
        // definition that is edited.
        if (shown && shown->IsReference()) definition = static_cast<RefNode*>(shown)->Definition();
        if (shown && shown->IsDefinition()) definition = static_cast<DefNode*>(shown);
        if (!node) {
            Refuse(host_, kStrSelectObject);
        } else if (!definition) {
            ::MessageBeep(MB_ICONEXCLAMATION);
        } else {
            UndoGroup group(model_);
            if (host_) host_->EditElement(this, definition);
        }
        return true;
    }
    case CMD_OTHER_ENTITIES: {
        if (host_) host_->EditOtherEntities(model_);
        return true;
    }
    case CMD_EXTERNAL_PE: {
        if (host_) host_->EditExternalParamEntities(model_);
        return true;
    }
    case CMD_ATTLIST:
    case CMD_POPUP_ATTLIST:
        if (host_) host_->EditAttributeList(this, node ? node->target : nullptr);
        return true;
    case CMD_NOTATIONS: {
        if (host_) host_->EditNotations(this);
        return true;
    }
    case CMD_ZOOM_IN:
        // The rectangle to be drawn sets the scale, so whole-tree fit, subtree fit and selection
        // tracking are all switched off first.
        fitMode = 0;
        tracked = nullptr;
        g_trackSelection = 0;
        // Resets what an earlier band left behind. Arming only makes the next button press start a
        // rectangle; nothing is captured yet.
        zoom_ = ZoomBand{};
        zoom_.armed = true;
        if (host_) host_->SetBusyCursor(kZoomCursor);
        return true;
    case CMD_FULL_VIEW:
        // Fitting the whole diagram and fitting a subtree exclude each other, so switching one on
        // clears the other.
        fitMode = fitMode ? 0 : 1;
        if (fitMode) {
            tracked = nullptr;
            RequestUpdate(false);
        }
        return true;
    case CMD_FIT_SUBTREE:
        // Choosing the command a second time releases the subtree, whichever node is selected by
        // then.
        if (TrackedNode()) {
            tracked = nullptr;
        } else if (node) {
            tracked = node;
            fitMode = 0;
            RequestUpdate(false);
        }
        return true;
    case CMD_TRACK:
        g_trackSelection = g_trackSelection ? 0 : 1;
        if (g_trackSelection) ScrollToSelection();
        return true;
    case CMD_BLACK_WHITE:
        blackAndWhite = blackAndWhite ? 0 : 1;
        if (host_) host_->SetCheck(CMD_BLACK_WHITE, blackAndWhite);
        // Colours do not affect the layout, so repainting is enough.
        if (m_hWnd) InvalidateRect(nullptr, FALSE);
        return true;
    case CMD_HORIZONTAL:
    case CMD_VERTICAL:
        // The frame also acts on these.
        SetOrientation(id == CMD_HORIZONTAL ? 0 : 1);
        return false;
    case CMD_SHOW_PATH:
        if (node) {
            node->CollapseToPath();
            SelectNode(node);
            RequestUpdate(true);
        }
        return true;
    case CMD_HIDE_STRUCTURE:
        if (node && !node->elided) {
            // Elide may return no node, in which case the selection is left as it is.
            if (DisplayNode* next = node->Elide()) SelectNode(next);
            RequestUpdate(false);
        }
        return true;
    case CMD_POPULATE:
        PopulateUndefined();
        return true;
    default:
        return false;
    }
}

BOOL ViewPort::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // Calls that carry pExtra or pHandlerInfo are queries about a command, not the command itself,
    // and must reach the base class without running anything.
    if (nCode == static_cast<int>(CN_COMMAND) && !pExtra && !pHandlerInfo && OnViewCommand(nID, 0)) {
        if (nID == CMD_CLOSE_WINDOW) return TRUE; // the view may be gone
        UpdateSelectionMenus();
        if (host_) host_->FlushTreeViews();
        return TRUE;
    }
    return QvxCView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void ViewPort::PopulateUndefined() {
    // A scratch node that is never linked: the dialog stores the chosen type in it, the type is
    // read, and the node is deleted on either answer.
    ContentNode* choice = model_->NewContentNode(kTypePcdata);
    if (!choice) return;
    bool chosen = host_ && host_->ChooseTerminalType(choice);
    auto type = static_cast<NodeType>(choice->Type());
    delete choice;
    if (!chosen) return;
    // Opened after the dialog, so that cancelling leaves no group.
    UndoGroup group(model_);
    auto fill = [this, type](DefNode* definition) {
        ContentNode* content = model_->NewContentNode(type);
        // A new node belongs to this function until LinkNode returns 1; any other result means
        // that the definition did not take it.
        if (content && model_->LinkNode(definition, content, kLinkAppendChild) != 1) delete content;
    };
    // Candidates are gathered before anything is filled, because filling and expanding change the
    // very tree that is being walked.
    std::vector<DisplayNode*> empty;
    for (DisplayNode* root = roots.Head(); root; root = root->After()) {
        TreeNode* end = root->NextSkippingChildren();
        for (TreeNode* n = root; n && n != end; n = n->NextPreorder()) {
            auto* d = static_cast<DisplayNode*>(n);
            if (d->Type() != kTypeElementRef && d->Type() != kTypeElementDef) continue;
            if (DefNode* definition = d->ShownDefinition(); definition && !definition->FirstChild())
                empty.push_back(d);
        }
    }
    for (DisplayNode* d : empty) {
        // Filling an earlier definition can rebuild parts of the display, so a collected node may
        // be gone by now.
        if (!InForest(d)) continue;
        DefNode* definition = d->ShownDefinition();
        if (!definition) continue;
        // Several nodes can show the same definition. The first one fills it, the others find
        // content and are merely expanded.
        if (!definition->FirstChild()) fill(definition);
        if (ExpandNode(d, ExpandMode::Expand)) RequestUpdate(false);
    }
    // The second pass reaches the element definitions that no node of this view shows.
    for (DefNode* d = model_->Elements().Head(); d; d = DefList::After(d))
        if (d->Type() == kTypeElementDef && !d->FirstChild()) fill(d);
}

// --- the mouse -----------------------------------------------------------------------------------

void ViewPort::OnLButtonDown(UINT flags, CPoint point) {
    // An armed Zoom In claims the button before any selecting or dragging.
    if (ZoomButtonDown(point)) return QvxCView::OnLButtonDown(flags, point);
    // A drag that never got its button release is abandoned without a drop.
    if (dragging) FinishNodeDrag(false);
    // A drag moves the node unless Ctrl is held at the moment of pressing.
    dragMove = !(flags & MK_CONTROL);
    POINT at{point.x, point.y};
    if (DeviceToLogical(at)) {
        pressed_ = HitTestNode(at, true);
        // A press on an indicator and one on its node are both noted as the outer node, so the
        // comparisons in OnLButtonUp treat them alike.
        if (pressed_) pressed_ = Governing(pressed_);
    }
    if (pressed_) {
        pressedBox = pressed_->box;
        pressedInner = Past(pressed_)->box;
        // With the mouse captured, the release arrives here even if it happens outside the window.
        SetCapture();
    }
    QvxCView::OnLButtonDown(flags, point);
}

void ViewPort::OnLButtonUp(UINT flags, CPoint point) {
    if (ZoomButtonUp(point)) return QvxCView::OnLButtonUp(flags, point);
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (dragging) {
        // The cursor last shown decides: the drop is carried out only if it was not the no-drop
        // cursor.
        FinishNodeDrag(dragShownCursor != kNoDropCursor);
        // Clearing the click state keeps the release that ends a drag from counting as the first
        // half of a double click.
        pressed_ = firstClick_ = nullptr;
        lastButtonUp_ = 0;
        if (host_) {
            host_->UpdateMenus();
            host_->FlushTreeViews();
        }
        QvxCView::OnLButtonUp(flags, point);
        return;
    }
    LONG now = ::GetMessageTime();
    // Double clicks are recognised here from the times of two releases. The unsigned difference
    // stays right when the message time wraps around; 0 stands for no earlier click.
    bool doubleClick = lastButtonUp_ != 0 && static_cast<UINT>(now - lastButtonUp_) <= ::GetDoubleClickTime();
    // After a double click the count starts afresh. With a limit of 500 ms and releases at 1000,
    // 1300 and 1500, the second is a double click and the third a single one.
    lastButtonUp_ = doubleClick ? 0 : now;
    POINT at{point.x, point.y};
    DisplayNode* hit = DeviceToLogical(at) ? HitTestNode(at, true) : nullptr;
    if (hit) hit = Governing(hit);
    // Both clicks must have hit the same node; two quick clicks on neighbours do not toggle
    // anything.
    if (doubleClick && hit && hit == firstClick_) {
        SelectAndRedraw(hit);
        if (Past(hit)->HitTest(at) == kHitInside || hit->HitTest(at) == kHitInside)
            if (ExpandNode(hit, ExpandMode::Toggle)) RequestUpdate(true);
    } else if (hit && hit == pressed_) {
        SelectAndRedraw(hit);
        firstClick_ = hit;
    } else {
        firstClick_ = nullptr;
    }
    pressed_ = nullptr;
    if (host_) {
        host_->UpdateMenus();
        host_->FlushTreeViews();
    }
    QvxCView::OnLButtonUp(flags, point);
}
