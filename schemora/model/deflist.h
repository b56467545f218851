// Lists of definitions of one kind (element definitions, parameter-entity definitions), chained
// through the definitions' own sibling links: DefList with its cursor and its searches, and the
// model's concrete ModelDefList. A list owns its definitions.
//
// Beside the chain a list keeps its members and an index of their names and titles (by NameKey),
// so that membership, Count and the lookups by name and title do not walk the chain.
#pragma once

#include "treenode.h"

#include <cstdint>

class Model;

class DefList {
  public:
    DefList() = default;
    // Removes and deletes every definition.
    virtual ~DefList();
    // The same, the list staying usable; with `forgetAttLists` the definitions leave their
    // attribute lists untold (the caller deletes those next).
    void DeleteAll(bool forgetAttLists);
    DefList(const DefList&) = delete;
    DefList& operator=(const DefList&) = delete;

    virtual int Insert(DefNode* definition, DefNode* after) = 0;
    virtual DefNode* FindByName(const XText& name, const XSCmp* comparer) const = 0;
    // 0 for a null node, a non-definition or one that is not listed; else unlinks it.
    virtual int Remove(DefNode* definition);
    // Takes a listed definition out of the chain to be inserted again right after (the next
    // change of the list must be that Insert): as Remove and Insert, but its name and title stay
    // filed, since it leaves only to be placed again.
    void Lift(DefNode* definition);

    // The head; the cursor is reset to it.
    DefNode* First();
    // The definition after `after` (after the cursor when none; the head without a cursor); the
    // cursor moves to it.
    DefNode* Next(DefNode* after = nullptr);
    int MoveToHead(DefNode* definition);
    bool Contains(const DefNode* definition) const {
        return definition != lifted_ && members_.Contains(definition);
    }
    DefNode* Head() const { return head_; }
    static DefNode* After(const DefNode* definition) { return static_cast<DefNode*>(definition->Next()); }
    size_t Count() const { return members_.Size() - (lifted_ ? 1 : 0); }
    // Ahead of searches by name or title with these keys (NameKey): each key's slot is asked for,
    // and a few keys later, once it is in, the definition filed there. Changes nothing.
    void Prefetch(const uint64_t* keys, size_t count, bool byTitle) const;
    // Counts every change of order other than a removal: a position found earlier is still
    // good while this stays the same.
    uint64_t Reorders() const { return reorders_; }

    // References to the definition in the content of every listed definition; references whose
    // read-only state is 2, 3 or 4 also count in *readOnly.
    int CountReferences(const DefNode* definition, int* readOnly = nullptr) const;
    // Removes every reference to the definition (Model::RemoveReference).
    void RemoveReferences(Model& model, const DefNode* definition);
    // Depth-first searches in list order; the position is process-wide (one search at a time).
    ContentNode* FindFirstReference(const DefNode* definition);
    ContentNode* FindNextReference(const DefNode* definition);
    // The same for terminal and declared-content nodes.
    ContentNode* FindFirstTerminal();
    ContentNode* FindNextTerminal();

  protected:
    void LinkAsHead(DefNode* definition);
    // Out of the chain, the cursor and the head moved off it; still filed.
    void Unlink(DefNode* definition);
    // Bookkeeping of a definition that joins or leaves the chain.
    void Listed(DefNode* definition);
    void Unlisted(DefNode* definition);
    // The first listed definition, from the head, whose name (title) equals the text.
    DefNode* FindByText(bool byTitle, const XText& text, const XSCmp* comparer) const;

    DefNode* cursor_ = nullptr;
    DefNode* head_ = nullptr;
    DefNode* lifted_ = nullptr; // out of the chain between Lift and its Insert

  private:
    PtrSet<DefNode> members_;
    TextIndex names_;
    TextIndex titles_;
    uint64_t reorders_ = 0;
};

class ModelDefList : public DefList {
  public:
    // Head of an empty list; in front of the head without a position or with one not listed;
    // else right after `after`. Does not test whether the definition is already listed.
    int Insert(DefNode* definition, DefNode* after) override;
    DefNode* FindByName(const XText& name, const XSCmp* comparer) const override;
    DefNode* FindByTitle(const XText& title, const XSCmp* comparer) const;
    // Takes the named definition out of its attribute list's members and out of the list.
    int RemoveByName(const XText& name, const XSCmp* comparer);
    void ClearMarks();
};
