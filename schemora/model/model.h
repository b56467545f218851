// The DTD model: one DTD in memory with its element and parameter-entity definitions, attribute
// lists, shared attributes, entities and notations, its views, its undo log and the syntax
// services that decide how its names compare.
//
// Every change marks the model modified and tells its views (SyncWithModel with a
// ChangeCode). Structural edits are linked by the edit rules, checked against the structure
// grammar, put back when the check fails, and recorded for undo (undo.h). Operations that refuse
// a change answer 0 (or null) and leave the model as it was.
#pragma once

#include "decls.h"
#include "deflist.h"
#include "syntax.h"
#include "viewport.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class ContentCheck;
class UndoRecorder;

// Entities by a key of their names or titles; its nodes come from the pool.
using EntityKeyIndex =
    std::unordered_multimap<uint64_t, Entity*, std::hash<uint64_t>, std::equal_to<uint64_t>,
                            PoolAllocator<std::pair<const uint64_t, Entity*>>>;

// Categories of the structure grammar (FindStructureError).
enum StructureCategory : int {
    kCategoryOccurrence = 4,
    kCategoryContent = 5,
    kCategoryElementRef = 8,
    kCategoryElementDef = 9,
    kCategoryDeclared = 11,
    kCategoryPcdata = 12,
    kCategoryAny = 15,
    kCategoryExclusion = 16,
    kCategoryInclusion = 17,
    kCategoryParamDef = 20,
    kCategoryParamRef = 21,
};

// Values of the redefinition warning that InsertCopy leaves.
enum RedefinitionWarning : uint16_t {
    kRedefinitionNone = 0,
    kRedefinitionContentDropped = 1, // string 4640
    kRedefinitionRefused = 2,        // string 4641
};

class Model {
  public:
    Model();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // --- settings ----------------------------------------------------------------------------
    void SetCaseSensitivity(bool general, bool entity);
    void SetTitle(const XText& text);
    const XString& Title() const { return title_; }
    // The root's name, or a shared empty string.
    const XString& RootName() const;
    // A non-empty name must name an element definition; an empty one takes the current root,
    // else the first element definition, else a new one named "Untitled". Moves it to the head.
    int SetRoot(const XText& name);
    DefNode* Root() const { return root_; }
    const SyntaxServices* Syntax() const { return syntax_; }
    bool GeneralCaseSensitive() const { return generalCase_ != 0; }
    bool EntityCaseSensitive() const { return entityCase_ != 0; }
    // The name begins with the parameter-entity marker "%".
    bool IsParamEntityName(const XText& name) const;

    // --- definitions and nodes ---------------------------------------------------------------
    DefNode* GetElementDef(const XText& name);
    DefNode* GetParamEntityDef(const XText& name);
    // Places a definition listed as an element (parameter entity) definition again, as finding
    // it by name with the two above does; null when it cannot be placed.
    DefNode* PlaceAgain(DefNode* definition, bool parameter);
    // With `listsByKind` the caller vouches that every listed definition is of its list's kind
    // (it made them all): the reference then takes its type without asking the definition.
    RefNode* NewElementRef(const XText& name, bool listsByKind = false);
    RefNode* NewParamEntityRef(const XText& name, bool listsByKind = false);
    ContentNode* NewContentNode(NodeType type);
    ContentNode* NewOccurrenceNode(NodeType type) { return NewContentNode(type); }
    ContentNode* NewGroupNode(NodeType type) { return NewContentNode(type); }
    // A reference (of either kind) in the content of any definition points at it.
    bool IsReferenced(const DefNode* definition) const;
    ModelDefList& Elements() { return elements_; }
    ModelDefList& ParamEntities() { return paramEntities_; }
    const ModelDefList& Elements() const { return elements_; }
    const ModelDefList& ParamEntities() const { return paramEntities_; }
    // The element or parameter-entity list that a definition belongs to by its type.
    ModelDefList& ListOf(const DefNode* definition);
    // The title a new definition of this kind and name gets: the name (a parameter entity's
    // without its "%"), numbered while a definition of the same list has it.
    XString NewDefinitionTitle(const XText& name, bool parameter) const;
    // The title a name gives, as titles are saved (without a parameter entity's marker).
    void TitleFromName(XString& title, const XText& name, bool parameter) const;

    // --- iterations (cursors kept in the model; null ends) -----------------------------------
    AttList* FirstElementAttList() { return elementAttLists_.First(elementAttListCursor_); }
    AttList* NextElementAttList() { return elementAttLists_.Next(elementAttListCursor_); }
    AttList* FirstNotationAttList() { return notationAttLists_.First(notationAttListCursor_); }
    AttList* NextNotationAttList() { return notationAttLists_.Next(notationAttListCursor_); }
    Attribute* FirstAttribute() { return attributes_.First(attributeCursor_); }
    Attribute* NextAttribute() { return attributes_.Next(attributeCursor_); }
    Entity* FirstEntity() { return entities_.First(entityCursor_); }
    Entity* NextEntity() { return entities_.Next(entityCursor_); }
    Notation* FirstNotation() { return notations_.First(notationCursor_); }
    Notation* NextNotation() { return notations_.Next(notationCursor_); }
    Entity* FirstExternalParamEntity(PtrRing<Entity>::Cell*& cursor) const {
        return externalParamEntities_.First(cursor);
    }
    Entity* NextExternalParamEntity(PtrRing<Entity>::Cell*& cursor) const {
        return externalParamEntities_.Next(cursor);
    }
    const PtrRing<AttList>& ElementAttLists() const { return elementAttLists_; }
    const PtrRing<AttList>& NotationAttLists() const { return notationAttLists_; }
    const PtrRing<Attribute>& SharedAttributes() const { return attributes_; }
    const PtrRing<Entity>& Entities() const { return entities_; }
    const PtrRing<Entity>& ExternalParamEntities() const { return externalParamEntities_; }
    const PtrRing<Notation>& Notations() const { return notations_; }
    // Ahead of searches by these keys (NameKey) among the element attribute lists' names and the
    // shared attributes' titles or names, as DefList::Prefetch is for definitions.
    void PrefetchAttListNames(const uint64_t* keys, size_t count) const {
        elementAttListNames_.Prefetch(keys, count);
    }
    void PrefetchSharedAttributes(const uint64_t* keys, size_t count, bool byTitle) const {
        (byTitle ? sharedTitles_ : sharedNames_).Prefetch(keys, count);
    }

    // --- views, modified state, captions -----------------------------------------------------
    void AddView(ModelView* view) { views_.Append(view); }
    void RemoveView(ModelView* view) { views_.Remove(view); }
    // Tells every view in ring order; true when any view handled the change.
    bool NotifyViews(ContentNode* node, int changeCode);
    void SetModified(bool state, bool force = false);
    void NotifyModified();
    bool IsModified() const { return modified_ != 0; }
    // "* " when modified, the title, and " : n" (the current view number plus one) with views.
    void GetCaption(XString& caption) const;
    int ViewCount() const { return static_cast<int>(views_.Count()); }
    int AllocViewNumber();
    int CurrentViewNumber() const { return currentViewNumber_; }
    // Views may defer redrawing while this is off (multi-step operations).
    bool ViewRefresh() const { return viewRefresh_ != 0; }
    void SetViewRefresh(bool on) { viewRefresh_ = on ? 1 : 0; }

    // --- reachability and searches -----------------------------------------------------------
    // Mark 1: reachable from the root (every definition with `all` or without a root), 0 not.
    void MarkDefinitionsFrom(bool all);
    // Mark 1: top level (the root and definitions no earlier one reaches), 0: reached.
    void MarkReachableDefinitions();
    // The references from the user of the definition up to a top-level definition (which ends
    // the ring); null for a non-definition. The caller deletes the ring.
    PtrRing<ContentNode>* ReferencePath(DefNode* definition);
    void ClearScratchLinks();
    void SetAttListWord(uint16_t value);
    // Numbers a taken text: "-" and the digits of n (plus 2 with skipOne) when n is 0, else the
    // trailing digits replaced. Gives n + 1.
    static int AppendSerial(XString& text, int n, bool skipOne, int width = 3);
    // The decimal digits of a value of 0 or more, at least `width` of them with leading zeros,
    // written to end just before `end`; gives the first. Room for 20 digits at most.
    static uint16_t* SerialDigits(int value, int width, uint16_t* end);

    // --- structural edit rules (editrules.cpp) -----------------------------------------------
    // 1 when the link is allowed; else 0 and the id (4700-4727) of the first rule broken.
    int CheckLink(ContentNode* target, ContentNode* node, int mode, bool checkCycles,
                  int* messageId = nullptr) const;
    int CanSetOccurrence(ContentNode* node, int occurrenceType, int* messageId = nullptr) const;
    // Links after adjusting target and mode to the node types; neither checks nor records.
    static int LinkByRules(ContentNode* target, ContentNode* node, int mode);
    // The first node at which the tree breaks the grammar of the category, or null.
    static ContentNode* FindStructureError(ContentNode* node, int category, bool lenient);
    // The edit entry point: links, checks, records, notifies.
    int LinkNode(ContentNode* target, ContentNode* node, int mode);
    // The topmost node of a node's tree (its definition, when it has one).
    static ContentNode* TopOf(ContentNode* node);

    // --- structural edit operations (editops.cpp, copy.cpp) ----------------------------------
    int RemoveNode(ContentNode* node);
    int DetachSubtree(ContentNode* node);
    int RemoveReference(ContentNode* reference);
    int DeleteDefinition(DefNode* definition);
    int SetOccurrence(ContentNode* node, int occurrenceType);
    int ChangeNodeType(ContentNode* node, NodeType newType);
    int RenameElement(ContentNode* node, const XText& name, bool checkOnly);
    int RenameParamEntity(ContentNode* node, const XText& name, bool checkOnly);
    int SetElementTitle(ContentNode* node, const XText& title, bool checkOnly);
    int SetParamEntityTitle(ContentNode* node, const XText& title, bool checkOnly);
    int RetargetReference(ContentNode* reference, const XText& name);
    int RetargetParamEntityReference(ContentNode* reference, const XText& name);
    // Moves read-only references to a renamed definition onto a definition under the old name.
    void RetargetReadOnlyRefs(DefNode* definition, const XText& oldName, const XText& oldTitle);
    // Copies the model nodes behind a proxy tree into this model; the new proxy tree (owned by
    // the caller) or null, with the model as before.
    ProxyNode* InsertCopy(ContentNode* target, ProxyNode* source, int mode);
    DefNode* ImportDefinition(const DefNode* definition);
    uint16_t RedefinitionWarning() const { return redefinitionWarning_; }

    // --- undo --------------------------------------------------------------------------------
    UndoRecorder* Undo() const { return undo_; }
    void RecordStep();

    // --- validation (validate.cpp) -----------------------------------------------------------
    // The check's result when it found a problem (the caller deletes it), else null.
    ContentCheck* CheckElement(DefNode* definition, bool checkSyntax);
    ContentCheck* CheckNextElement(bool checkSyntax);
    void ClearErrorMarks();
    DefNode* ValidationCursor() const { return validationCursor_; }

    // --- attribute lists, attributes, entities, notations (declmodel.cpp) ---------------------
    AttList* FindElementAttList(const XText& name);
    AttList* FindNotationAttList(const XText& name);
    AttList* GetAttList(bool elementList, const XText& name);
    int AddElementAttList(AttList* list, bool loading);
    int AddNotationAttList(AttList* list, bool loading);
    int RenameAttList(AttList* list, const XText& name, bool checkOnly);
    DefNode* AttachElementToAttList(const XText& elementName, AttList* list);
    Notation* AttachNotationToAttList(const XText& notationName, AttList* list);
    DefNode* DetachElementFromAttList(const XText& elementName, AttList* list);
    Notation* DetachNotationFromAttList(const XText& notationName, AttList* list);
    AttList* RemoveElementAttList(AttList* list);
    AttList* RemoveNotationAttList(AttList* list);
    // Moves a list from the element lists to the notation lists (the model builder).
    void MoveAttListToNotations(AttList* list);
    void RelinkElementAttLists();
    void RelinkNotationAttLists();
    bool SameAttribute(const Attribute& a, const Attribute& b) const;
    // *holder: the attribute, replaced by the shared match when there is one (the attribute is
    // then deleted). Check only: 0 when the title clashes without a match.
    int ShareAttribute(Attribute** holder, bool checkOnly);
    // Whether sharing would give the attribute the title its name gives: its own clashes with
    // another's, or it has none, and no shared attribute takes its place.
    bool SharingTitlesByName(const Attribute& attribute) const;
    // The shared attribute that sharing puts in the attribute's place, or null.
    Attribute* SharedReplacement(const Attribute& attribute) const;
    int AddAttributeToList(Attribute** holder, AttList* list);
    int ReplaceAttribute(Attribute* old, const Attribute& edited, AttList* list, bool checkOnly);
    Attribute* RemoveAttributeFromList(const XText& name, AttList* list);
    // Takes a shared attribute that no listed attribute list holds out of the shared ones and
    // deletes it (the model builder, for the attributes of a list it drops: no file keeps them).
    void DropUnlistedAttribute(Attribute* attribute);
    Attribute* FindAttributeByTitle(const XText& title) const;
    AttList* ImportAttList(const AttList* list);
    Entity* GetEntity(const XText& name, bool parameter);
    Entity* FindEntity(const XText& name, bool parameter) const;
    // Every entity of the kind with that name, in ring order.
    std::vector<Entity*> FindEntities(const XText& name, bool parameter) const;
    Entity* FindEntityByTitle(const XText& title) const;
    Entity* RemoveEntity(Entity* entity);
    // The editors' rename: the entity stays found under its new name and title. The name may be
    // the entity's own (only the title changes).
    void RenameEntity(Entity* entity, const XText& name, const XText& title);
    void AddExternalParamEntity(Entity* entity, PtrRing<Entity>::Cell* before);
    void RemoveExternalParamEntity(PtrRing<Entity>::Cell* cell);
    Notation* GetNotation(const XText& name);
    void AddNotation(Notation* notation);
    Notation* FindNotationByName(const XText& name) const;
    Notation* FindNotationByTitle(const XText& title) const;
    int UpdateNotation(Notation* notation, const Notation& edited);
    Notation* RemoveNotation(Notation* notation);

    // --- output options and the model's own comments ----------------------------------------
    int32_t documentTypeFlag = 0;   // the writer writes the root name
    int32_t allDefinitionsFlag = 0; // the writer writes every definition
    PtrRing<XString>* comments = nullptr;
    uintptr_t scratch1 = 0;
    uintptr_t scratch2 = 0;
    int32_t saveTargetFlag = 1;
    XString filePath;
    // A model from a read-only source; the model properties' New Copy clears both.
    int32_t readOnlyFlag = 0;
    uintptr_t originWord = 0;

  private:
    friend class UndoRecorder;
    friend class CopyRun;

    // A unique title: numbered with AppendSerial while `taken` finds another holder.
    template <class Taken> static void MakeUnique(XString& text, bool skipOne, Taken taken) {
        for (int n = 0; taken(text) && n < kMaxSerial;)
            n = AppendSerial(text, n, skipOne);
    }
    static constexpr int kMaxSerial = 1000000;
    // The finds by an index key the caller has already made of the name or title.
    Entity* FindEntity(const XText& name, uint64_t key, bool parameter) const;
    Entity* FindEntityByTitle(const XText& title, uint64_t key) const;
    DefNode* FindDefinition(const XText& name, bool parameter) const;
    // A new definition of a name that no listed definition has, placed; null when out of memory.
    DefNode* AddDefinition(const XText& name, bool parameter);
    // Places a definition: after the run of definitions with content (behind the root).
    int PlaceElementDef(DefNode* definition);
    int PlaceParamEntityDef(DefNode* definition);
    // Where the last placement found the end of a list's leading run of definitions with
    // content: the next walk starts there while nothing before it can have changed.
    struct RunEnd {
        const DefNode* start = nullptr; // where the run begins (the root, or null for the head)
        DefNode* end = nullptr;         // the last definition passed, or the start
        DefNode* beforeEnd = nullptr;   // the one before it
        uint64_t reorders = ~0ull;
        uint64_t contentLosses = ~0ull;
    };
    int PlaceAfterRun(ModelDefList& list, RunEnd& run, DefNode* start, DefNode* definition);
    // Definitions referenced from a definition's content.
    template <class Visit> static void ForEachReferenced(const DefNode* definition, Visit visit) {
        for (ContentNode* n = NextInContent(definition, definition); n; n = NextInContent(n, definition))
            if (n->IsReference())
                if (DefNode* referenced = static_cast<RefNode*>(n)->Definition()) visit(referenced);
    }
    // Clears what still names a definition that leaves the model (root, validation cursor).
    void ForgetDefinition(const DefNode* definition);
    int RemoveDefinition(DefNode* definition);
    int RenameDefinition(ContentNode* node, const XText& name, bool checkOnly, bool parameter);
    int SetDefinitionTitle(ContentNode* node, const XText& title, bool checkOnly, bool parameter);
    int Retarget(ContentNode* reference, const XText& name, bool parameter);
    bool AttListNameTaken(const XText& name, const AttList* except) const;
    // The first list of the ring, in ring order, whose name equals the text.
    AttList* FindAttList(const PtrRing<AttList>& lists, const TextIndex& names, const XText& name) const;
    // A list joins or leaves the element or notation lists.
    void ListAttList(PtrRing<AttList>& lists, AttList* list);
    bool UnlistAttList(PtrRing<AttList>& lists, AttList* list);
    TextIndex& AttListNames(const PtrRing<AttList>& lists) {
        return &lists == &elementAttLists_ ? elementAttListNames_ : notationAttListNames_;
    }
    // What sharing does with an attribute (ShareAttribute acts on it).
    struct SharingChoice {
        Attribute* match = nullptr; // the shared attribute that is the same, if any
        bool clash = false;         // its title is another's
        bool shares = false;        // the match takes its place
        bool titleFromName = false; // else it takes the title its name gives
    };
    SharingChoice ChooseSharing(const Attribute& attribute) const;
    // The first shared attribute, in ring order, that `match` accepts among those of the index
    // equal to the text.
    template <class Match>
    Attribute* FirstShared(const TextIndex& index, const XText& text, const XSCmp* comparer,
                           Match match) const;
    // A list name of the form "<base>-<digits>" goes: the count of <base> starts again.
    void ForgetAttListSerial(const XText& name);
    void ReplaceRoot(DefNode* definition) { root_ = definition; }

    PtrRing<ModelView> views_;
    ModelDefList elements_;
    XString title_;
    ModelDefList paramEntities_;
    uint16_t redefinitionWarning_ = kRedefinitionNone;
    uint16_t copyDepth_ = 0;
    PtrRing<AttList>::Cell* elementAttListCursor_ = nullptr;
    PtrRing<Attribute>::Cell* attributeCursor_ = nullptr;
    int32_t generalCase_ = 1;
    int32_t entityCase_ = 1;
    int32_t viewRefresh_ = 1;
    PtrRing<Entity>::Cell* entityCursor_ = nullptr;
    DefNode* validationCursor_ = nullptr;
    int32_t modified_ = 0;
    int32_t notifiedModified_ = 0;
    PtrRing<AttList> elementAttLists_;
    PtrRing<Attribute> attributes_;
    // The lists by name and the shared attributes by name and title, with the attributes' places
    // in their ring, in the order they were shared: lookups without walking the rings.
    TextIndex elementAttListNames_;
    TextIndex notationAttListNames_;
    TextIndex sharedNames_;
    TextIndex sharedTitles_;
    PtrMap<Attribute, uint64_t> sharedOrder_;
    uint64_t nextSharedPlace_ = 0;
    PtrRing<Entity> entities_;
    // Entities by a key of their names, and of their titles, that every name comparer agrees
    // with; each hit is still checked with the comparer in force.
    EntityKeyIndex entityNames_;
    EntityKeyIndex entityTitles_;
    PtrRing<Entity> externalParamEntities_;
    PtrRing<Notation> notations_;
    DefNode* root_ = nullptr;
    UndoRecorder* undo_ = nullptr;
    PtrRing<Notation>::Cell* notationCursor_ = nullptr;
    PtrRing<AttList> notationAttLists_;
    PtrRing<AttList>::Cell* notationAttListCursor_ = nullptr;
    int32_t currentViewNumber_ = 0;
    uint16_t viewNumberMask_ = 0;
    int unnamedListSerial_ = 0; // where the numbering of unnamed attribute lists goes on
    // The unnamed lists' suffix from the string table, kept while that table and type are in force.
    XString unnamedListSuffix_;
    HINSTANCE unnamedListSuffixModule_ = nullptr;
    const XSFormat* unnamedListSuffixType_ = nullptr;
    bool unnamedListSuffixKnown_ = false;
    std::unordered_map<std::u16string, int> attListSerials_; // the last number given to a name
    SyntaxServices* syntax_ = nullptr;
    RunEnd elementRun_;
    RunEnd paramEntityRun_;
};

// The model's string-table texts.
enum ModelStringId : unsigned {
    kStrUntitled = 4630,
    kStrRedefinitionsIgnored = 4640,
    kStrAttemptedRedefinition = 4641,
    kStrReadOnly = 4663,
    kStrNoErrorsFound = 4744,
    kStrAttributeListSuffix = 4746,
    kStrBlankLabel = 5223,
};
