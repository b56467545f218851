// The model's undo log: records of operand words with an operation code on top, on an undo and a
// redo stack. Replaying a record performs the inverse change and pushes the record of that change
// onto the other stack, so one routine serves undo and redo. Groups (2 ... 3) are undone together;
// marks (19) and joins (20) tie the groups of a move between two models.
//
// A record owns the object whose removal it describes (a removed definition, a node taken out)
// and its string copies; freeing a record frees them.
#pragma once

#include "text/containers.h"
#include "treenode.h"

#include <initializer_list>

class Model;

enum UndoOp : uint16_t {
    kUndoBottom = 0,
    kUndoEmptyStep = 1,
    kUndoGroupStart = 2,
    kUndoGroupEnd = 3,
    kUndoElementDefRemoved = 4,       // definition (owns), previous definition
    kUndoParamEntityDefRemoved = 5,   // definition (owns), previous definition
    kUndoElementDefAdded = 6,         // definition, definition it follows
    kUndoParamEntityDefAdded = 7,     // definition, definition it follows
    kUndoLinked = 8,                  // anchor, node, mode
    kUndoSubtreeLinked = 9,           // anchor, node, mode
    kUndoLinkedAround = 10,           // node
    kUndoRemovedKeepingChildren = 11, // first child, last child, node (owns)
    kUndoTakenOut = 12,               // anchor, node (owns), mode
    kUndoDetached = 13,               // anchor, node (owns), mode
    kUndoRetargeted = 16,             // reference, old definition, new definition
    kUndoRenamed = 17,                // definition, old name (owns a copy)
    kUndoRetitled = 18,               // definition, old title (owns a copy)
    kUndoMark = 19,
    kUndoJoin = 20,
    kUndoTypeChanged = 21, // node, old type, new type
};

class UndoRecorder {
  public:
    // Suspended, both stacks holding their bottom word.
    explicit UndoRecorder(Model* model);
    ~UndoRecorder();
    UndoRecorder(const UndoRecorder&) = delete;
    UndoRecorder& operator=(const UndoRecorder&) = delete;

    void SuspendAndClear();
    void Resume() { suspended_ = 0; }
    bool Suspended() const { return suspended_ != 0; }
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();

    // Every recording goes through Push: a new change frees the redo records. The recordings of
    // a removal answer whether the record now owns the removed object (not while suspended).
    void Push(Word word);
    void BeginGroup();
    void EndGroup();
    void RecordStep();
    void RecordMark();
    void RecordJoin();
    bool RecordElementDefRemoved(DefNode* definition, DefNode* previous);
    bool RecordParamEntityDefRemoved(DefNode* definition, DefNode* previous);
    void RecordElementDefAdded(DefNode* definition, DefNode* previous);
    void RecordParamEntityDefAdded(DefNode* definition, DefNode* previous);
    void RecordLinked(TreeNode* anchor, TreeNode* node, int mode);
    void RecordSubtreeLinked(TreeNode* anchor, TreeNode* node, int mode);
    bool RecordRemovedKeepingChildren(TreeNode* firstChild, TreeNode* lastChild, TreeNode* node);
    bool RecordTakenOut(TreeNode* anchor, TreeNode* node, int mode);
    bool RecordDetached(TreeNode* anchor, TreeNode* node, int mode);
    void RecordRetargeted(TreeNode* reference, DefNode* oldDefinition, DefNode* newDefinition);
    void RecordRenamed(DefNode* definition, const XText& oldName);
    void RecordRetitled(DefNode* definition, const XText& oldTitle);
    void RecordTypeChanged(TreeNode* node, int oldType, int newType);

    // Frees the records of one stack (and what they own), leaving its bottom word.
    void ClearStack(BlockStack& stack);

  private:
    // One step from `source` to `target`; see the replay rules in undo.cpp.
    void Replay(BlockStack& source, BlockStack& target, bool followMarks);
    void ReplayRecord(Word code, BlockStack& source, BlockStack& target);
    bool PushRecord(std::initializer_list<Word> words);
    bool PushRecordOn(BlockStack& stack, std::initializer_list<Word> words);
    static Word Top(const BlockStack& stack);
    static Word PopWord(BlockStack& stack);
    static void Reset(BlockStack& stack);

    int32_t suspended_ = 1;
    bool replaying_ = false; // model operations made by a replay record nothing
    Model* model_;
    BlockStack redo_{20};
    BlockStack undo_{20};
};
