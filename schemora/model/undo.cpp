// The undo log: recording, replaying a record as its inverse onto the other stack, groups, marks
// and joins, and freeing records with what they own.
#include "undo.h"
#include "model.h"

#include <new>

namespace {

// The two overloads turn operands into stack words, pointers by their bits and integers by their
// low 16 bits. A null pointer becomes 0, the same value as kUndoBottom, so a word can be told
// apart as operand or code only by its place in a record.
Word W(const void* pointer) {
    return reinterpret_cast<Word>(pointer);
}
// The value passes through 16 bits, so a negative one comes back only through a signed 16-bit
// cast: -1 is stored as 65535, and the kUndoTypeChanged replay turns it into -1 again.
Word W(int value) {
    return static_cast<Word>(static_cast<uint16_t>(value));
}
template <class T> T* P(Word word) {
    return reinterpret_cast<T*>(word);
}
int Mode(Word word) {
    return static_cast<int>(word & 0xFFFF);
}

} // namespace

// The bottom words let Top be asked at once, without a test for an empty stack. Recording starts
// only after Resume, since suspended_ begins as 1.
UndoRecorder::UndoRecorder(Model* model) : model_(model) {
    undo_.Push(kUndoBottom);
    redo_.Push(kUndoBottom);
}

// The stacks hold plain words, so the definitions, nodes and strings owned by leftover records
// have to be deleted by decoding the records here.
UndoRecorder::~UndoRecorder() {
    ClearStack(undo_);
    ClearStack(redo_);
}

Word UndoRecorder::Top(const BlockStack& stack) {
    return stack.Top();
}

// Popping the bottom word gives kUndoBottom and puts a new one back, so a loop that pops too far
// keeps reading 0 instead of running off the stack.
Word UndoRecorder::PopWord(BlockStack& stack) {
    Word word = 0;
    stack.Pop(&word);
    if (stack.Empty()) stack.Push(kUndoBottom); // the bottom word is never taken away
    return word;
}

// Drops the words without decoding them, so nothing the records own is deleted. ClearStack is the
// way to free a stack whose records are whole.
void UndoRecorder::Reset(BlockStack& stack) {
    stack.Clear();
    stack.Push(kUndoBottom);
}

// When already suspended there is nothing to clear, as neither recording nor replay pushes a word
// in that state.
void UndoRecorder::SuspendAndClear() {
    if (suspended_) return;
    suspended_ = 1;
    ClearStack(undo_);
    ClearStack(redo_);
}

bool UndoRecorder::CanUndo() const {
    return !suspended_ && Top(undo_) != kUndoBottom;
}

bool UndoRecorder::CanRedo() const {
    return !suspended_ && Top(redo_) != kUndoBottom;
}

void UndoRecorder::Undo() {
    if (suspended_ || replaying_) return;
    // While this is set, the model operations that a replay calls cannot record themselves, and a
    // nested Undo or Redo returns at once. Replay writes through PushRecordOn, which does not look
    // at the flag.
    replaying_ = true;
    Replay(undo_, redo_, true);
    replaying_ = false;
}

void UndoRecorder::Redo() {
    if (suspended_ || replaying_) return;
    replaying_ = true;
    Replay(redo_, undo_, true);
    replaying_ = false;
}

// --- recording ----------------------------------------------------------------------------------

void UndoRecorder::Push(Word word) {
    PushRecord({word});
}

// Operands go in first and the operation code last, so the code is on top when the record is read
// and the operands come off in reverse order. False means that no record was kept and the caller
// still owns the object or string it passed.
bool UndoRecorder::PushRecord(std::initializer_list<Word> words) {
    if (suspended_ || replaying_) return false;
    // A new change makes the undone steps unreachable. They are freed by decoding, which also
    // deletes the objects those records own.
    ClearStack(redo_);
    return PushRecordOn(undo_, words);
}

bool UndoRecorder::PushRecordOn(BlockStack& stack, std::initializer_list<Word> words) {
    for (Word word : words)
        if (!stack.Push(word)) {
            Reset(stack); // a log that cannot grow is dropped rather than left torn
            return false;
        }
    return true;
}

void UndoRecorder::BeginGroup() {
    // Pushed without freeing the redo records: a group that stays empty leaves both stacks as
    // they were; the group's first step frees them.
    if (suspended_ || replaying_) return;
    PushRecordOn(undo_, {kUndoGroupStart});
}

void UndoRecorder::EndGroup() {
    if (suspended_ || replaying_) return;
    // A start still on top means that nothing was recorded since BeginGroup, so the start is taken
    // back and no empty step is left for the user to undo.
    if (Top(undo_) == kUndoGroupStart) {
        PopWord(undo_);
        return;
    }
    Push(kUndoGroupEnd);
}

// A step without operands: replaying it changes nothing in the model but moves it to the other
// stack, so it still counts as one undo.
void UndoRecorder::RecordStep() {
    PushRecord({kUndoEmptyStep});
}
void UndoRecorder::RecordMark() {
    PushRecord({kUndoMark});
}
void UndoRecorder::RecordJoin() {
    PushRecord({kUndoJoin});
}
bool UndoRecorder::RecordElementDefRemoved(DefNode* definition, DefNode* previous) {
    return PushRecord({W(definition), W(previous), kUndoElementDefRemoved});
}
bool UndoRecorder::RecordParamEntityDefRemoved(DefNode* definition, DefNode* previous) {
    return PushRecord({W(definition), W(previous), kUndoParamEntityDefRemoved});
}
void UndoRecorder::RecordElementDefAdded(DefNode* definition, DefNode* previous) {
    PushRecord({W(definition), W(previous), kUndoElementDefAdded});
}
void UndoRecorder::RecordParamEntityDefAdded(DefNode* definition, DefNode* previous) {
    PushRecord({W(definition), W(previous), kUndoParamEntityDefAdded});
}
// For a node linked on its own: undoing it takes out just the node and leaves its children in its
// place. RecordSubtreeLinked is for a node that came with its content, which undo detaches as a
// whole.
void UndoRecorder::RecordLinked(TreeNode* anchor, TreeNode* node, int mode) {
    PushRecord({W(anchor), W(node), W(mode), kUndoLinked});
}
void UndoRecorder::RecordSubtreeLinked(TreeNode* anchor, TreeNode* node, int mode) {
    PushRecord({W(anchor), W(node), W(mode), kUndoSubtreeLinked});
}
// The first and last child mark the run of siblings that undo has to wrap in the node again. The
// node itself goes to the record, and on false it stays with the caller.
bool UndoRecorder::RecordRemovedKeepingChildren(TreeNode* firstChild, TreeNode* lastChild, TreeNode* node) {
    return PushRecord({W(firstChild), W(lastChild), W(node), kUndoRemovedKeepingChildren});
}
bool UndoRecorder::RecordTakenOut(TreeNode* anchor, TreeNode* node, int mode) {
    return PushRecord({W(anchor), W(node), W(mode), kUndoTakenOut});
}
bool UndoRecorder::RecordDetached(TreeNode* anchor, TreeNode* node, int mode) {
    return PushRecord({W(anchor), W(node), W(mode), kUndoDetached});
}
void UndoRecorder::RecordRetargeted(TreeNode* reference, DefNode* oldDefinition, DefNode* newDefinition) {
    PushRecord({W(reference), W(oldDefinition), W(newDefinition), kUndoRetargeted});
}
// The state is tested before the copy is made, to spare an allocation that would be thrown away.
// The copy belongs to the record only if the push succeeds, otherwise it is deleted here.
void UndoRecorder::RecordRenamed(DefNode* definition, const XText& oldName) {
    if (suspended_ || replaying_) return;
    auto* copy = new (std::nothrow) XString(oldName);
    if (copy && !PushRecord({W(definition), W(copy), kUndoRenamed})) delete copy;
}
void UndoRecorder::RecordRetitled(DefNode* definition, const XText& oldTitle) {
    if (suspended_ || replaying_) return;
    auto* copy = new (std::nothrow) XString(oldTitle);
    if (copy && !PushRecord({W(definition), W(copy), kUndoRetitled})) delete copy;
}
void UndoRecorder::RecordTypeChanged(TreeNode* node, int oldType, int newType) {
    PushRecord({W(node), W(oldType), W(newType), kUndoTypeChanged});
}

// --- freeing ------------------------------------------------------------------------------------

void UndoRecorder::ClearStack(BlockStack& stack) {
    for (;;) {
        Word code = PopWord(stack);
        switch (code) {
        case kUndoBottom:
            // PopWord has already put the bottom word back. A stack with other words under the 0,
            // or one still spread over several blocks, is reset to its bottom word alone.
            if (Top(stack) != kUndoBottom || stack.Blocks() != 1) Reset(stack);
            return;
        case kUndoEmptyStep:
        case kUndoGroupStart:
        case kUndoGroupEnd:
        case kUndoMark:
        case kUndoJoin:
            break;
        case kUndoElementDefRemoved:
        case kUndoParamEntityDefRemoved:
            // The previous definition lies above the removed one and is only a position, so it is
            // dropped and the one below it is deleted.
            PopWord(stack);
            delete P<DefNode>(PopWord(stack));
            break;
        // An added definition is in the model's list, which keeps it, so both pointers are just
        // dropped. The linked, retargeted and retyped records likewise own nothing.
        case kUndoElementDefAdded:
        case kUndoParamEntityDefAdded:
            PopWord(stack);
            PopWord(stack);
            break;
        case kUndoLinkedAround:
            PopWord(stack);
            break;
        case kUndoRemovedKeepingChildren:
            // The node is the topmost operand here, whereas in the two cases below it lies under
            // the mode word.
            delete P<TreeNode>(PopWord(stack));
            PopWord(stack);
            PopWord(stack);
            break;
        case kUndoTakenOut:
        case kUndoDetached:
            PopWord(stack);
            delete P<TreeNode>(PopWord(stack));
            PopWord(stack);
            break;
        case kUndoRenamed:
        case kUndoRetitled:
            delete P<XString>(PopWord(stack));
            PopWord(stack);
            break;
        case kUndoLinked:
        case kUndoSubtreeLinked:
        case kUndoRetargeted:
        case kUndoTypeChanged:
            PopWord(stack);
            PopWord(stack);
            PopWord(stack);
            break;
        default:
            // Not decodable: the records cannot be walked, so the blocks go (owned objects leak
            // rather than being freed twice).
            Reset(stack);
            return;
        }
    }
}

// --- replay -------------------------------------------------------------------------------------

void UndoRecorder::Replay(BlockStack& source, BlockStack& target, bool followMarks) {
    Word code = PopWord(source);
    switch (code) {
    case kUndoBottom:
        return; // PopWord put the bottom back
    case kUndoGroupEnd:
        // An end directly on a start is an empty group. It is discarded and the step below
        // replayed in its stead, unless that is the start of an enclosing group, whose own loop
        // has to find it.
        if (Top(source) == kUndoGroupStart) {
            PopWord(source);
            if (Top(source) != kUndoGroupStart) Replay(source, target, false);
            return;
        }
        // The start goes to the target first because the inverses pile up in reverse: start, A, B,
        // end becomes start, B', A', end, and replaying that runs A' before B' again. Nested
        // groups are handled by the recursion.
        PushRecordOn(target, {kUndoGroupStart});
        // View refresh is held back for the whole group, and a single full redraw after it stands
        // in for one per record.
        model_->SetViewRefresh(false);
        while (Top(source) != kUndoGroupStart && Top(source) != kUndoBottom)
            Replay(source, target, true);
        if (Top(source) == kUndoGroupStart) PopWord(source);
        model_->SetViewRefresh(true);
        PushRecordOn(target, {kUndoGroupEnd});
        model_->NotifyViews(model_->Elements().Head(), kChangeRedrawAll);
        break;
    case kUndoMark:
        PushRecordOn(target, {kUndoMark});
        // Undo stops after moving a mark unless a join or an empty step lies under it, while redo
        // goes on to the step the mark belongs to. With A, mark, B on the undo stack, undoing B
        // leaves B', mark on the redo stack, and one redo restores mark and B together.
        if (Top(source) == kUndoJoin || Top(source) == kUndoEmptyStep || &source == &redo_)
            Replay(source, target, followMarks);
        return;
    case kUndoJoin:
        // Folds the step under the join, and the one beyond a following mark, into one group. From
        // A, mark, B, join the target gets start, B', A', end, so the way back is a single step.
        PushRecordOn(target, {kUndoGroupStart});
        Replay(source, target, false);
        if (Top(source) == kUndoMark) {
            PopWord(source);
            if (Top(source) != kUndoJoin) {
                Replay(source, target, true);
                PushRecordOn(target, {kUndoGroupEnd});
            } else {
                // With another join under the mark, or with no mark at all, only one step was
                // taken. The join goes on top of the closed group so that the tie is still known
                // on the other stack.
                PushRecordOn(target, {kUndoGroupEnd, kUndoJoin});
            }
        } else {
            PushRecordOn(target, {kUndoGroupEnd, kUndoJoin});
        }
        break;
    case kUndoGroupStart:
        break; // an unclosed group: nothing to undo
    default:
        ReplayRecord(code, source, target);
        break;
    }
    // Only undo carries a mark along after its step. On the redo stack the mark then lies above
    // that step, where the mark case picks up both.
    if (followMarks && &source == &undo_ && Top(source) == kUndoMark) Replay(source, target, followMarks);
}

// Reads the operands from the top down, makes the inverse change, and pushes the record of that
// change on the target. Ownership moves with it: an object put back into the model gets a record
// that does not own it, and one taken out gets a record that does.
void UndoRecorder::ReplayRecord(Word code, BlockStack& source, BlockStack& target) {
    Model& model = *model_;
    switch (code) {
    case kUndoEmptyStep:
        PushRecordOn(target, {kUndoEmptyStep});
        return;
    case kUndoElementDefRemoved: {
        auto* previous = P<DefNode>(PopWord(source));
        auto* definition = P<DefNode>(PopWord(source));
        model.Elements().Insert(definition, previous);
        const AttList* former = definition->formerAttList;
        definition->formerAttList = nullptr;
        // The former list may have been deleted since, so its address is only compared with the
        // lists the model still has. The definition is attached again only on a match, through the
        // model's own pointer.
        for (auto* c = model.ElementAttLists().FirstCell(); c; c = model.ElementAttLists().NextCell(c)) {
            if (c->data != former) continue;
            definition->attList = nullptr;
            model.AttachElementToAttList(definition->name, c->data);
            break;
        }
        PushRecordOn(target, {W(definition), W(previous), kUndoElementDefAdded});
        model.NotifyViews(definition, kChangeInPlace);
        return;
    }
    case kUndoParamEntityDefRemoved: {
        auto* previous = P<DefNode>(PopWord(source));
        auto* definition = P<DefNode>(PopWord(source));
        model.ParamEntities().Insert(definition, previous);
        PushRecordOn(target, {W(definition), W(previous), kUndoParamEntityDefAdded});
        model.NotifyViews(definition, kChangeInPlace);
        return;
    }
    case kUndoElementDefAdded:
    case kUndoParamEntityDefAdded: {
        auto* previous = P<DefNode>(PopWord(source));
        auto* definition = P<DefNode>(PopWord(source));
        model.ListOf(definition).Remove(definition);
        // The definition leaves the model but stays alive in the new record, so the list, the
        // model and the attribute list must each let go of it first.
        model.ForgetDefinition(definition);
        if (AttList* list = definition->attList) {
            list->RemoveMember(definition);
            // Remembered so that the kUndoElementDefRemoved replay can find the list again when
            // the definition returns.
            definition->formerAttList = list;
            definition->attList = nullptr;
        }
        Word inverse = code == kUndoElementDefAdded ? kUndoElementDefRemoved : kUndoParamEntityDefRemoved;
        PushRecordOn(target, {W(definition), W(previous), inverse});
        model.NotifyViews(definition, kChangeRemoved);
        return;
    }
    case kUndoLinked:
    case kUndoSubtreeLinked: {
        Word mode = PopWord(source);
        auto* node = P<ContentNode>(PopWord(source));
        Word anchor = PopWord(source);
        // A node linked on its own gives its children back to the place it took, and one linked as
        // a subtree leaves with its content. The inverse code keeps this difference for the next
        // replay.
        if (code == kUndoLinked)
            node->RemoveKeepChildren();
        else
            node->Detach();
        Word inverse = code == kUndoLinked ? kUndoTakenOut : kUndoDetached;
        PushRecordOn(target, {anchor, W(node), mode, inverse});
        model.NotifyViews(node, code == kUndoLinked ? kChangeRemoved : kChangeDetached);
        return;
    }
    case kUndoLinkedAround: {
        auto* node = P<ContentNode>(PopWord(source));
        // The ends of the run have to be read before the node is taken out, because its children
        // then move up into its place and it no longer leads to them.
        TreeNode* first = node->FirstChild();
        TreeNode* last = node->LastChild();
        node->RemoveKeepChildren();
        PushRecordOn(target, {W(first), W(last), W(node), kUndoRemovedKeepingChildren});
        model.NotifyViews(node, kChangeRemoved);
        return;
    }
    case kUndoRemovedKeepingChildren: {
        auto* node = P<ContentNode>(PopWord(source));
        auto* last = P<TreeNode>(PopWord(source));
        auto* first = P<TreeNode>(PopWord(source));
        // Read before WrapRun, after which the parent of the first child is the node itself.
        TreeNode* parent = first->Parent();
        WrapRun(node, first, last);
        if (parent && !parent->IsDefinition()) {
            // The parent goes out and back so that the views rebuild it.
            model.NotifyViews(static_cast<ContentNode*>(parent), kChangeDetached);
            TreeNode* anchor = nullptr;
            int mode = 0;
            // The position is asked for while the parent is still linked, as its neighbours are
            // unknown once it is detached. A parent that stands alone gives false and stays where
            // it is.
            if (ChildlessAnchor(parent, &anchor, &mode)) {
                parent->Detach();
                anchor->Link(parent, mode);
            }
        }
        PushRecordOn(target, {W(node), kUndoLinkedAround});
        if (parent && !parent->IsDefinition())
            model.NotifyViews(static_cast<ContentNode*>(parent), kChangeLinkedSubtree);
        else
            model.NotifyViews(node, kChangeLinkedNode);
        return;
    }
    case kUndoTakenOut:
    case kUndoDetached: {
        Word mode = PopWord(source);
        auto* node = P<ContentNode>(PopWord(source));
        Word anchor = PopWord(source);
        Model::LinkByRules(P<ContentNode>(anchor), node, Mode(mode));
        Word inverse = code == kUndoTakenOut ? kUndoLinked : kUndoSubtreeLinked;
        PushRecordOn(target, {anchor, W(node), mode, inverse});
        model.NotifyViews(node, code == kUndoTakenOut ? kChangeLinkedNode : kChangeLinkedSubtree);
        return;
    }
    case kUndoRetargeted: {
        auto* newDefinition = P<DefNode>(PopWord(source));
        auto* oldDefinition = P<DefNode>(PopWord(source));
        auto* reference = P<RefNode>(PopWord(source));
        reference->SetDefinition(oldDefinition);
        // Old and new change places, so the same code serves both ways: (r, A, B) sets A and
        // pushes (r, B, A), whose replay sets B.
        PushRecordOn(target, {W(reference), W(newDefinition), W(oldDefinition), kUndoRetargeted});
        model.NotifyViews(reference, kChangeRetargeted);
        return;
    }
    case kUndoRenamed:
    case kUndoRetitled: {
        auto* text = P<XString>(PopWord(source));
        auto* definition = P<DefNode>(PopWord(source));
        XString& field = code == kUndoRenamed ? definition->name : definition->title;
        // The present text is copied before it is overwritten, since it is what the opposite step
        // must restore. If the copy cannot be made, the old text is still put back but no opposite
        // step is pushed.
        auto* current = new (std::nothrow) XString(field);
        field.Assign(*text);
        // The popped record owned this string, and no record refers to it any more.
        delete text;
        if (current) PushRecordOn(target, {W(definition), W(current), code});
        if (code == kUndoRenamed) model.NotifyViews(definition, kChangeRedrawAll);
        return;
    }
    case kUndoTypeChanged: {
        Word newType = PopWord(source);
        Word oldType = PopWord(source);
        auto* node = P<ContentNode>(PopWord(source));
        // The signed 16-bit cast undoes the narrowing in W. The two type words are then pushed in
        // swapped order, so that the next replay sets the newer type.
        node->SetType(static_cast<NodeType>(static_cast<int16_t>(oldType)));
        PushRecordOn(target, {W(node), newType, oldType, kUndoTypeChanged});
        model.NotifyViews(node, kChangeInPlace);
        return;
    }
    default:
        // Not a record: the stack cannot be walked any further.
        Reset(source);
        return;
    }
}
