// The model writer: ModelTokenSource hands out a model as a token stream (saving a model file,
// copying to the clipboard, exporting a DTD). Each object's tokens go into a queue in one step
// and are handed out one at a time.
#pragma once

#include "io/pump.h"

#include <vector>

class Model;
class AttList;
class ContentNode;
class DefNode;
class Entity;
class Notation;

class TokenQueue {
  public:
    explicit TokenQueue(const SyntaxServices* syntax) : syntax_(syntax) {}
    void PushUnit(uint16_t unit) {
        *Room(1) = unit;
        ++end_;
    }
    // The text's units; the caller appends the 0 unit.
    void PushText(const XText& text);
    // A count unit, then the text's units.
    void PushCounted(const XText& text);
    // A terminated token: the code, the text and the 0 unit.
    void PushNamed(uint16_t code, const XText& text);
    void PushValue(uint16_t code, uint16_t value) {
        uint16_t* to = Room(2);
        to[0] = code;
        to[1] = value;
        end_ += 2;
    }
    bool Empty() const { return position_ >= end_; }
    // Empties the queue, keeping its room for the next object.
    void Reset() {
        end_ = 0;
        position_ = 0;
    }
    // The next token into the event (its target := the event's count word); false when empty.
    bool PopToken(TokenEvent& event);

  private:
    // Room for n units past the end. The queue keeps its own length: growing a vector unit by
    // unit or by range inserts cost more than the short names copied.
    uint16_t* Room(size_t n) {
        if (units_.size() - end_ < n) Grow(n);
        return units_.data() + end_;
    }
    void Grow(size_t n);
    void PushUnits(const uint16_t* units, size_t n);

    const SyntaxServices* syntax_;
    std::vector<uint16_t> units_; // the room; the queue is units_[0, end_)
    size_t end_ = 0;
    size_t position_ = 0;
    std::vector<uint16_t> converted_; // a text the standard representation changes
};

class ModelTokenSource : public TokenSource {
  public:
    // withComments: titles and comments are written.
    ModelTokenSource(Model* model, bool withComments);
    int Next(TokenEvent& event) override;
    int Progress(int scale) override;

  private:
    enum Stage {
        kHeader,
        kParamDefs,
        kElementDefs,
        kElementAttLists,
        kNotations,
        kNotationAttLists,
        kEntities,
        kExternalRefs,
        kClosing,
        kDone
    };
    void Fill();
    void WriteHeader();
    void WriteDefinition(DefNode* definition);
    void WriteAttList(AttList* list, bool notationMembers);
    void WriteNotation(Notation* notation);
    void WriteEntity(Entity* entity);
    void WriteTitleAndComments(const XString& title, const PtrRing<XString>* comments);
    // Good until the next call: the text itself when it is normal already, else one text that
    // serves every title and comment line.
    const XString& Normalized(const XString& text) const;
    DefNode* NextMarkedElement(DefNode* after) const;
    // Ahead of the element lists after the cell's, in stages a list apart, each from what the one
    // before brought in: a list three on, the first cells of the one two on, and what the next
    // one's cells name (its attributes, its members' marks and names).
    void PrefetchAttLists(const PtrRing<AttList>::Cell* cell) const;

    TokenQueue queue_;
    int writtenElements_ = 0;
    Model* model_;
    bool withComments_;
    int elementCount_;
    Stage stage_ = kHeader;
    DefNode* definition_ = nullptr;
    PtrRing<AttList>::Cell* attList_ = nullptr;
    PtrRing<Notation>::Cell* notation_ = nullptr;
    PtrRing<Entity>::Cell* entity_ = nullptr;
    mutable XString normal_;
    // WriteDefinition's walk, kept between definitions to spare an allocation for each.
    struct Frame {
        ContentNode* node;
        ContentNode* next;
        uint16_t count;
    };
    std::vector<Frame> frames_;
};
