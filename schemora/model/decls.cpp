// The declaration records: attribute lists with their attributes and members, attribute copies
// and labels, and the clean-up of entities and notations.
#include "decls.h"
#include "treenode.h"

#include <new>

namespace {

// Fills target with its own copies of the strings, since each ring deletes the strings it holds.
// The old values go first, so target must not be the same ring as source. When an allocation or an
// append fails, the copying stops and target keeps the values copied until then.
void CopyValues(PtrRing<XString>& target, const PtrRing<XString>& source) {
    target.DeleteAll();
    for (auto* c = source.FirstCell(); c; c = source.NextCell(c)) {
        auto* value = new (std::nothrow) XString(*c->data);
        if (!value || !target.Append(value)) {
            delete value;
            return;
        }
    }
}

} // namespace

// --- Attribute ----------------------------------------------------------------------------------

Attribute::~Attribute() {
    allowedValues.DeleteAll();
    defaultValues.DeleteAll();
    DeleteLines(comments);
}

void Attribute::Assign(const Attribute& other) {
    // Assigning to itself has to stop here: CopyValues empties its target before it reads the
    // source, so the attribute would lose its values.
    if (&other == this) return;
    name.Assign(other.name);
    title.Assign(other.title);
    declaredValue = other.declaredValue;
    defaultKind = other.defaultKind;
    CopyValues(allowedValues, other.allowedValues);
    CopyValues(defaultValues, other.defaultValues);
    DeleteLines(comments);
    comments = CopyLines(other.comments);
    scratch1 = other.scratch1;
    scratch2 = other.scratch2;
    readOnly = other.readOnly;
    origin = other.origin;
}

// The declared values 1 to 16 map to the ids 5224 to 5239, for example kValueId (12) to 5235.
// Anything outside that range gets the base id 5223.
unsigned Attribute::TypeLabelId() const {
    return declaredValue >= kValueCdata && declaredValue <= kValueNameGroup ? 5223u + declaredValue : 5223u;
}

// The ids go on where those of TypeLabelId end: kDefaultFixed (17) gives 5240 and kDefaultConref
// (21) gives 5244. A plain default value (0) is below the range and gets 5223.
unsigned Attribute::DefaultLabelId() const {
    return defaultKind >= kDefaultFixed && defaultKind <= kDefaultConref
               ? 5240u + (defaultKind - kDefaultFixed)
               : 5223u;
}

// --- AttList ------------------------------------------------------------------------------------

AttList::~AttList() {
    DeleteLines(comments);
    attributes.Clear();
    members.Clear();
}

// The copy holds the same attribute and member pointers, not copies of them. A member's attList
// still points at the source list until one of the Set...MemberLinks methods is called on the
// copy.
AttList* AttList::Clone(bool withMembers) const {
    auto* copy = new (std::nothrow) AttList;
    if (!copy) return nullptr;
    copy->flagWord = flagWord;
    copy->required = required;
    copy->name.Assign(name);
    for (auto* c = attributes.FirstCell(); c; c = attributes.NextCell(c))
        if (!copy->attributes.Append(c->data)) {
            // Deleting the half-filled copy frees its cells and leaves the shared attributes
            // alone.
            delete copy;
            return nullptr;
        }
    if (withMembers)
        for (auto* c = members.FirstCell(); c; c = members.NextCell(c))
            if (!copy->members.Append(c->data)) {
                delete copy;
                return nullptr;
            }
    return copy;
}

int AttList::AddAttribute(Attribute* attribute, const XSCmp* comparer) {
    if (!attribute) return 0;
    if (!comparer) { // every name is equal without a comparer
        // Without a comparer the first attribute still goes in, and later ones count as
        // duplicates.
        if (!attributes.Empty()) return 0;
    } else {
        // The name comparers never equate names of different lengths (the name index keys by
        // length too): only names of this one's length are compared.
        const uint16_t length = attribute->name.Length();
        for (auto* c = attributes.FirstCell(); c; c = attributes.NextCell(c))
            if (c->data->name.Length() == length && c->data->name.Equals(comparer, attribute->name)) return 0;
    }
    return AddAttributeUnchecked(attribute);
}

// The attribute must not be null, which AddAttribute tests beforehand. The required flag is only
// ever raised here; to lower it, call RecomputeRequired.
int AttList::AddAttributeUnchecked(Attribute* attribute) {
    if (!attributes.Append(attribute)) return 0;
    if (attribute->defaultKind == kDefaultRequired) required = 1;
    return 1;
}

PtrRing<Attribute>::Cell* AttList::FindAttributeCell(const XText& name, const XSCmp* comparer) const {
    for (auto* c = attributes.FirstCell(); c; c = attributes.NextCell(c))
        if (c->data->name.Equals(comparer, name)) return c;
    return nullptr;
}

Attribute* AttList::FindAttribute(const XText& name, const XSCmp* comparer) const {
    auto* cell = FindAttributeCell(name, comparer);
    return cell ? cell->data : nullptr;
}

// The attribute is skipped by its address, so it may keep its own name. With a null attribute the
// whole list is tested.
bool AttList::NameIsFree(const XText& name, const XSCmp* comparer, const Attribute* attribute) const {
    for (auto* c = attributes.FirstCell(); c; c = attributes.NextCell(c))
        if (c->data != attribute && c->data->name.Equals(comparer, name)) return false;
    return true;
}

// The edit is written into the shared attribute itself, so other lists holding it see the new
// values too. With a null old this only tells whether the name is free. The required flag is not
// updated here, so a changed default kind calls for RecomputeRequired.
int AttList::ReplaceAttribute(Attribute* old, const Attribute& edited, const XSCmp* comparer,
                              bool checkOnly) {
    if (!NameIsFree(edited.name, comparer, old)) return 0;
    if (!checkOnly && old) old->Assign(edited);
    return 1;
}

void AttList::RecomputeRequired() {
    required = 0;
    for (auto* c = attributes.FirstCell(); c; c = attributes.NextCell(c))
        if (c->data->defaultKind == kDefaultRequired) required = 1;
}

void AttList::SetElementMemberLinks() {
    // The ring stores untyped pointers and the cast checks nothing: call this only on a list whose
    // members are element definitions.
    for (auto* c = members.FirstCell(); c; c = members.NextCell(c))
        static_cast<DefNode*>(c->data)->attList = this;
}

void AttList::SetNotationMemberLinks() {
    for (auto* c = members.FirstCell(); c; c = members.NextCell(c))
        static_cast<Notation*>(c->data)->attList = this;
}

// --- Notation and Entity ------------------------------------------------------------------------

Notation::~Notation() {
    // The list is used here, so it must still exist when the notation goes, or attList must have
    // been cleared before.
    if (attList) attList->RemoveMember(this);
    DeleteLines(comments);
}

Entity::~Entity() {
    dataAttributes.DeleteAll();
    DeleteLines(comments);
}
