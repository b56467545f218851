// The model builder: a token sink that turns a token stream into a DTD model (opening a model
// file, pasting from the clipboard, importing a DTD). A postfix stack machine: content tokens
// push nodes, group tokens pop their members, declaration tokens open an object, fill it and
// close it. Titles and comments are gathered by text collectors and attached when a declaration
// ends.
//
// A damaged stream (an entry taken that was never put, an entry of the wrong kind) stops the
// build: Put answers 0 once, every later token is dropped and Damaged() tells the caller to
// discard the model.
#pragma once

#include "io/lookahead.h"
#include "io/pump.h"
#include "text/containers.h"

#include <string>
#include <vector>

class Attribute;
class AttList;
class ContentNode;
struct DataAttribute;
class DefNode;
class Entity;
class Model;
class Notation;
class RefNode;

// Title and comment options of the builder.
enum BuilderOption : uint16_t {
    kTakeTitles = 1,        // a title token gives the object's title
    kTitleAsComment = 2,    // without comments the title becomes the only comment
    kCommentAsTitle = 4,    // without a title the first comment line (cut before 64) is the title
    kTakeComments = 8,      // comments are taken over
    kModelFileOptions = 13, // opening a model file and pasting
};

class TextCollector {
  public:
    explicit TextCollector(Model* model) : model_(model) {}
    ~TextCollector();
    TextCollector(const TextCollector&) = delete;
    TextCollector& operator=(const TextCollector&) = delete;

    void Begin();
    void End();
    void BeginComment();
    void AddCommentText(const XText& text);
    void Flush();
    void SetName(const XText& text);
    void SetTitle(const XText& text);
    // Good until the collector changes next.
    const XString& Title(uint16_t options) const;
    // The title the first non-empty of these comment lines gives (as Title gives it from the
    // collected ones); null when there is none. Good until the next call.
    const XString* LineTitle(const PtrRing<XString>& lines) const;
    // A new ring (the caller owns it), or null when there is nothing to take.
    PtrRing<XString>* Comments(uint16_t options) const;
    bool Active() const { return active_; }

  private:
    void Normalize(XString& text) const;

    Model* model_;
    bool active_ = false;
    bool inComment_ = false;
    XString name_;
    XString title_;
    XString comment_;
    PtrRing<XString> lines_;
    mutable XString lineTitle_; // a title taken from a comment line
};

class ModelBuilder : public TokenSink {
  public:
    ModelBuilder(Model* model, void** outSlot, bool noLookup, bool keepUnreferenced, uint16_t options);
    ~ModelBuilder() override;
    int Put(TokenEvent& event) override;
    // The damage found, for the pump's message.
    int GetPath(XString& text) override;
    bool Damaged() const { return damaged_; }
    TokenLookahead* Lookahead() override {
        lookahead_.Attach(model_);
        return &lookahead_;
    }

  private:
    enum EntryKind { kEmpty, kNode, kAttList, kAttribute, kEntity, kNotation };
    struct Entry {
        EntryKind kind;
        void* object;
    };

    void Handle(const TokenEvent& event);
    void Push(EntryKind kind, void* object) { stack_.push_back({kind, object}); }
    // False (and the stream damaged) when the stack is empty.
    bool Pop(Entry& entry);
    // The object on top when it is of the kind; null otherwise (damage unless the top is an
    // empty entry, which stands for an object that could not be made).
    void* Top(EntryKind kind);
    void Damage(const char* what);
    // The token's text, valid until the next call: one buffer serves every token.
    const XString& Text(const TokenEvent& event);
    TextCollector& Innermost();

    // A name that leaves a definition nothing to be told by (empty, or a parameter entity's
    // "%" alone) damages the stream: the definition's title would be empty too, and a file
    // cannot hold an empty title (the first comment line takes its place when it is read).
    bool Nameless(const XString& name);
    void PushContent(int type);
    void MakeOccurrence(int type);
    void MakeGroup(int type, uint16_t members);
    void BeginParamRef(const XString& name);
    void EndParamRef(const XString& name);
    RefNode* NewMarker(const XString& name, int type);
    // The element definition an attribute list names, found or made.
    DefNode* MemberDefinition(const XString& name);
    void NameDefinition(const XString& name);
    void EndDefinition();
    void EndAttribute();
    // Takes a list without members out of the model, with the shared attributes only it held.
    void DropAttList(AttList* list);
    // After shared attributes went: each attribute whose title a file saves as none takes the
    // title its comment lines give where no attribute holds it now, as it does once reopened.
    void RetitleUnsavedAttributes();
    // At the end: the attributes' titles and sharing as reading the saved model decides them, in
    // the order in which a file keeps the lists, when a name of white space could have them
    // decided otherwise. `numberedAsSaved`: a title numbered from a name of white space is taken
    // as it is read back (trimmed), which can share it or keep it unnumbered.
    void DecideAttributesAsReopened(bool numberedAsSaved);
    // True when the model, saved, opens and saves the same again.
    bool ReopensAlike();
    // Keeps an attribute read for the next one (or deletes it when one is kept already).
    void KeepSpare(Attribute* attribute);
    void EndAttList();
    template <class Object, class GiveTitle>
    void EndTitled(EntryKind kind, const char* damage, GiveTitle give);
    void EndEntity();
    void KeepEntityNamesApart(const XString& name, bool parameter);
    void EndNotation();
    void EndOfStream();
    // True when the content holds a parameter-entity reference afterwards (or may: folded
    // expansions are not looked into).
    bool FoldReferences(DefNode* definition);
    void Simplify(ContentNode* node);
    void DeleteLoose(ContentNode* node);
    // Deletes what the stack holds that no model owns, and empties it.
    void Unwind();
    // Remembers a definition's first declaration; at the end of the stream the lists are put
    // in that order (definitions only referenced follow).
    void Declared(DefNode* definition, bool parameter);
    // The stream's marks on definitions (DefNode::streamMarks), kept on the definition that a
    // search has just brought in instead of in sets whose slots lie anywhere in a large model:
    // whether it has the mark, and setting it (false when it had it already).
    bool HasMark(const DefNode* definition, uint8_t mark) const;
    bool SetMark(DefNode* definition, uint8_t mark);
    // Takes the title from a definition that only a reference of this stream made, so that the
    // taker can have it.
    void FreeTitle(const XString& title, const DefNode* taker);
    // A title of white space alone, which a file saves as no title: reading the file gives the
    // object its first comment line instead. Such an object takes that line at once (when no other
    // holds it), so that it reopens as it is.
    bool Unsaved(const XString& title) const;
    const XString& TitleWhenReopened(const TextCollector& collector) const;
    // Gives a definition a title the stream declared (or its comment gave), freeing it first.
    void GiveDeclaredTitle(DefNode* definition, const XString& title);
    // Sets a definition's title through the model's list of its kind.
    void SetDefinitionTitle(DefNode* definition, const XText& title);
    void PutInDeclarationOrder();

    Model* model_;
    NameLookahead lookahead_;
    std::vector<Entry> stack_;
    // Scratch lists of MakeGroup, NameDefinition, FoldReferences and Simplify, none of which runs
    // inside another's use of its own: kept to spare an allocation for every group and definition.
    std::vector<ContentNode*> groupTaken_, definitionContent_, foldEnds_, simplifyPending_;
    std::vector<DefNode*> groupOpenEnds_;
    void** outSlot_;
    TextCollector definitionCollector_;
    TextCollector attributeCollector_;
    TextCollector modelCollector_;
    bool inDeclaration_ = false;
    bool modelTitleFlag_ = true;
    Entity* skipped_ = nullptr;
    bool skipMode_ = false;
    bool noLookup_;
    uint16_t options_;
    bool keepUnreferenced_;
    int16_t refDepth_ = 0;
    bool contentFlag_ = false;
    uint16_t omitTag_;
    bool freshModel_; // the model had no definitions before the stream
    bool finished_ = false;
    bool reopening_ = false;         // the builder of ReopensAlike's check
    bool whiteSpaceDecided_ = false; // titles were decided again for names of white space
    bool damaged_ = false;
    std::string damage_;
    XString text_; // the buffer Text fills
    // An attribute read that a shared one took the place of, emptied for the next one to read.
    Attribute* spareAttribute_ = nullptr;
    std::vector<DefNode*> declaredElements_, declaredParams_;
    // Definitions whose content may hold a parameter-entity reference, some more than once.
    std::vector<DefNode*> holdingParamRefs_;
    // This stream's number for its marks on definitions: declared by the stream, and made a
    // member of one of its attribute lists. Numbers are not given twice (short of 2^32 streams),
    // so the marks of an earlier stream never count; one stream at a time builds a model.
    uint32_t stream_;
    unsigned long tokens_ = 0;
};
