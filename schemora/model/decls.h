// The other declarations of a DTD model: attribute lists (AttList) of elements and notations,
// attribute definitions (Attribute) shared between lists, entities (Entity) with their data
// attributes, and notations (Notation). The model's operations on them are in model.h.
//
// An attribute belongs to the model's ring of shared attributes, never to the lists that use it;
// a list's members (element definitions or notations) belong to the model's lists.
#pragma once

#include "text/blockpool.h"
#include "text/containers.h"
#include "text/textindex.h"
#include "text/xstring.h"

#include <cstdint>

class DefNode;
class Model;
class Notation;

enum DeclaredValue : uint16_t {
    kValueCdata = 1,
    kValueName = 2,
    kValueNames = 3,
    kValueNmtoken = 4,
    kValueNmtokens = 5,
    kValueNumber = 6,
    kValueNumbers = 7,
    kValueNutoken = 8,
    kValueNutokens = 9,
    kValueEntity = 10,
    kValueEntities = 11,
    kValueId = 12,
    kValueIdref = 13,
    kValueIdrefs = 14,
    kValueNotation = 15,
    kValueNameGroup = 16,
};

enum DefaultKind : uint16_t {
    kDefaultValue = 0, // a plain default value
    kDefaultFixed = 17,
    kDefaultRequired = 18,
    kDefaultImplied = 19,
    kDefaultCurrent = 20,
    kDefaultConref = 21,
};

enum EntityKind : uint16_t {
    kEntityNone = 0,
    kEntityCdata = 1, // external kinds
    kEntitySdata = 2,
    kEntityNdata = 3,
    kEntitySubdoc = 4,
    kEntityText = 5, // internal kinds
    kEntityCdataText = 6,
    kEntitySdataText = 7,
    kEntityPiText = 8,
};

class Attribute : public PooledObject {
  public:
    Attribute() = default;
    Attribute(const Attribute& other) { Assign(other); }
    ~Attribute();
    Attribute& operator=(const Attribute&) = delete;

    // Frees its own values, then copies every field of the other, working words included.
    void Assign(const Attribute& other);
    unsigned TypeLabelId() const;
    unsigned DefaultLabelId() const;

    PtrRing<XString> allowedValues; // owned
    PtrRing<XString> defaultValues; // owned
    PtrRing<XString>* comments = nullptr;
    uintptr_t scratch1 = 0;
    WatchedText name{this};
    WatchedText title{this}; // unique among the model's shared attributes
    uint16_t declaredValue = 0;
    uint16_t defaultKind = 0;
    uintptr_t scratch2 = 0;
    int32_t readOnly = 0; // from a read-only source; New Copy clears it and the origin
    uintptr_t origin = 0; // opaque to the editors
};

class AttList : public PooledObject {
  public:
    AttList() = default;
    // The comments, the name and the two rings' cells; not the attributes or members.
    ~AttList();
    AttList(const AttList&) = delete;
    AttList& operator=(const AttList&) = delete;

    // Same attributes (and members when asked), flag word, REQUIRED flag and name; no comments.
    AttList* Clone(bool withMembers) const;
    // 0 when the list already has an attribute of that name.
    int AddAttribute(Attribute* attribute, const XSCmp* comparer);
    int AddAttributeUnchecked(Attribute* attribute);
    Attribute* FindAttribute(const XText& name, const XSCmp* comparer) const;
    PtrRing<Attribute>::Cell* FindAttributeCell(const XText& name, const XSCmp* comparer) const;
    // No attribute other than `attribute` has the name.
    bool NameIsFree(const XText& name, const XSCmp* comparer, const Attribute* attribute) const;
    // 0 when another attribute has the edited name; else (unless checking) the old one takes the
    // edited values.
    int ReplaceAttribute(Attribute* old, const Attribute& edited, const XSCmp* comparer, bool checkOnly);
    void RecomputeRequired();

    bool FindMember(const void* member) const { return members.Find(member) != nullptr; }
    bool AddMember(void* member) { return FindMember(member) || members.Append(member); }
    void RemoveMember(const void* member) { members.Remove(member); }
    void SetElementMemberLinks();
    void SetNotationMemberLinks();

    Attribute* FirstAttribute() { return attributes.First(attributeCursor_); }
    Attribute* NextAttribute() { return attributes.Next(attributeCursor_); }
    void* FirstMember() { return members.First(memberCursor_); }
    void* NextMember() { return members.Next(memberCursor_); }

    PtrRing<XString>* comments = nullptr;
    uintptr_t scratch1 = 0;
    PtrRing<Attribute> attributes; // shared, not owned
    PtrRing<void> members;         // element DefNodes or Notations, not owned
    uintptr_t scratch2 = 0;
    uint16_t flagWord = 0; // the builder marks notation lists; the writer numbers
    int32_t required = 0;  // an attribute of default kind REQUIRED was added
    WatchedText name{this};
    int32_t readOnly = 0;
    uintptr_t origin = 0;

  private:
    PtrRing<Attribute>::Cell* attributeCursor_ = nullptr;
    PtrRing<void>::Cell* memberCursor_ = nullptr;
};

class Notation : public PooledObject {
  public:
    Notation() = default;
    // Leaves the members of its attribute list; frees its comments and texts.
    ~Notation();
    Notation(const Notation&) = delete;
    Notation& operator=(const Notation&) = delete;

    PtrRing<XString>* comments = nullptr;
    uintptr_t scratch1 = 0;
    XString name;
    XString title;
    XString publicId;
    XString systemId;
    AttList* attList = nullptr;
    int32_t hasPublic = 0;
    int32_t hasSystem = 0;
    uintptr_t scratch2 = 0;
    int32_t readOnly = 0;
    uintptr_t origin = 0;
};

// A data attribute of an external data entity: its values, then its name.
struct DataAttribute : PooledObject {
    ~DataAttribute() { values.DeleteAll(); }
    PtrRing<XString> values;
    XString name;
};

class Entity : public PooledObject {
  public:
    Entity() = default;
    ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    PtrRing<DataAttribute> dataAttributes; // owned
    PtrRing<XString>* comments = nullptr;
    uintptr_t scratch1 = 0;
    // Name and title are given by Model::GetEntity and changed by Model::RenameEntity, which index
    // the entity by both.
    XString name; // parameter entities are named without "%"
    XString title;
    XString text; // replacement text of an internal entity
    XString publicId;
    XString systemId;
    Notation* notation = nullptr;
    uint32_t kind = kEntityNone;
    int32_t hasText = 0;
    int32_t hasPublic = 0;
    int32_t hasSystem = 0;
    int32_t isParameter = 0;
    void* scratchPointer = nullptr;
    const void* readOnlySource = nullptr; // set for an entity from a read-only source
    uintptr_t cloneWord = 0;
    // The model whose list holds it and its cell there: set by Model::GetEntity, cleared by
    // Model::RemoveEntity.
    const Model* listedBy = nullptr;
    PtrRing<Entity>::Cell* listCell = nullptr;
};
