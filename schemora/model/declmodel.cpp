// The model's operations on its other declarations: attribute lists and their members, shared
// attributes, entities and notations, with unique names and titles, and lists brought over from
// another model.
#include "model.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <new>

namespace {

// Walks the ring from its first cell, so among several matches the earliest in ring order is
// returned; null if there is none.
template <class T, class Key> T* FindIn(const PtrRing<T>& ring, Key key) {
    for (auto* c = ring.FirstCell(); c; c = ring.NextCell(c))
        if (key(*c->data)) return c->data;
    return nullptr;
}

// Several entities can share a key, so the entry is picked by pointer within the key's range. The
// key must be the one the entity was indexed under, hence taken before its text changes.
void Unindex(EntityKeyIndex& index, uint64_t key, const Entity* entity) {
    for (auto [it, last] = index.equal_range(key); it != last; ++it)
        if (it->second == entity) {
            index.erase(it);
            return;
        }
}

// Order counts: the values are compared pair by pair, and both rings must end together. "a b"
// differs from "b a" and from "a".
bool SameValues(const PtrRing<XString>& a, const PtrRing<XString>& b, const XSCmp* comparer) {
    auto* x = a.FirstCell();
    auto* y = b.FirstCell();
    for (; x && y; x = a.NextCell(x), y = b.NextCell(y))
        if (!x->data->Equals(comparer, *y->data)) return false;
    return !x && !y;
}

// "<title><suffix>-<serial>", the serial of three digits at least, as appending the parts and
// numbering the text with AppendSerial makes it, but in one piece. False (nothing made) for an
// encoded part or a name too long for the room here: the caller then appends the parts.
bool NumberedListName(XText& name, const XString& title, const XString& suffix, int serial) {
    constexpr uint32_t kRoom = 128;
    uint32_t base = uint32_t(title.Length()) + suffix.Length();
    // The 12 spare units hold the dash and up to 11 digits: a base of 116 units still fits the
    // room of 128, one of 117 does not.
    if (title.Type() || suffix.Type() || serial < 0 || base + 12 > kRoom) return false;
    uint16_t units[kRoom];
    std::copy(title.Data(), title.Data() + title.Length(), units);
    std::copy(suffix.Data(), suffix.Data() + suffix.Length(), units + title.Length());
    uint16_t* end = units + base;
    *end++ = '-';
    // The digits are written backwards from the end of the array, and SerialDigits returns where
    // they start. Serial 7 makes "-007".
    uint16_t digits[11];
    end = std::copy(Model::SerialDigits(serial, 3, std::end(digits)), std::end(digits), end);
    return name.AssignCounted(nullptr, units, static_cast<uint16_t>(end - units));
}

} // namespace

// --- attribute lists ----------------------------------------------------------------------------

AttList* Model::FindAttList(const PtrRing<AttList>& lists, const TextIndex& names, const XText& name) const {
    // The index answers quickly but is not asked for ring order, so its answer counts only when it
    // is the sole match.
    const XSCmp* comparer = syntax_->titles;
    AttList* found = nullptr;
    int matches = 0;
    if (comparer)
        names.ForEachEqual(name, comparer, [&](void* holder) {
            found = static_cast<AttList*>(holder);
            // Two matches are enough to know that the index cannot decide, so the search stops
            // there.
            return ++matches < 2;
        });
    // With several equal names, or no comparer, the ring is walked so that the first list in its
    // order wins.
    if (comparer && matches <= 1) return found;
    return FindIn(lists, [&](const AttList& l) { return l.name.Equals(comparer, name); });
}

AttList* Model::FindElementAttList(const XText& name) {
    return FindAttList(elementAttLists_, elementAttListNames_, name);
}

AttList* Model::FindNotationAttList(const XText& name) {
    return FindAttList(notationAttLists_, notationAttListNames_, name);
}

// Names must be unique across element and notation lists together. A list passed as except does
// not clash with itself, which lets it keep its own name.
bool Model::AttListNameTaken(const XText& name, const AttList* except) const {
    const XSCmp* comparer = syntax_->titles;
    bool taken = false;
    auto other = [&](void* holder) {
        // An equal name held by except keeps the search going; the first other holder ends it.
        taken = holder != except;
        return !taken;
    };
    if (!comparer) { // every name is equal without a comparer
        for (const PtrRing<AttList>* lists : {&elementAttLists_, &notationAttLists_})
            for (auto* c = lists->FirstCell(); c; c = lists->NextCell(c))
                if (c->data != except) return true;
        return false;
    }
    elementAttListNames_.ForEachEqual(name, comparer, other);
    if (!taken) notationAttListNames_.ForEachEqual(name, comparer, other);
    return taken;
}

void Model::ListAttList(PtrRing<AttList>& lists, AttList* list) {
    // The name is indexed only once the ring has taken the list, so the index does not offer a
    // list that is not there.
    if (lists.Append(list)) AttListNames(lists).Add(list->name);
}

bool Model::UnlistAttList(PtrRing<AttList>& lists, AttList* list) {
    if (!lists.Remove(list)) return false;
    // The name stays indexed while the ring still holds another cell for the same list.
    if (!lists.Find(list)) AttListNames(lists).Remove(list->name);
    return true;
}

// Returns the list of that kind and name, or makes one. An empty name that finds no list gets a
// name built from the model's title, the suffix and a serial.
AttList* Model::GetAttList(bool elementList, const XText& name) {
    AttList* found = elementList ? FindElementAttList(name) : FindNotationAttList(name);
    if (found) return found;
    auto* list = new (std::nothrow) AttList;
    if (!list) return nullptr;
    int n = 0;
    if (name.Length() == 0) {
        // A DTD of many unnamed lists asks for the suffix for each: it is loaded again only when
        // the string table or its type has changed.
        HINSTANCE module = StringResourceModule();
        const XSFormat* type = TextServices::ResourceTextType();
        if (!unnamedListSuffixKnown_ || module != unnamedListSuffixModule_ ||
            type != unnamedListSuffixType_) {
            unnamedListSuffix_ = AppString(kStrAttributeListSuffix);
            unnamedListSuffixModule_ = module;
            unnamedListSuffixType_ = type;
            unnamedListSuffixKnown_ = true;
        }
        // Numbers below the last one given are taken already, unless lists went since: a DTD
        // with hundreds of lists is then not searched from -000 each time.
        if (NumberedListName(list->name, title_, unnamedListSuffix_, unnamedListSerial_)) {
            // The name just built carries unnamedListSerial_ itself, so if it is taken the loop
            // below goes on with the following number.
            n = unnamedListSerial_ + 1;
        } else {
            list->name.Assign(title_);
            list->name.Append(unnamedListSuffix_);
            if (unnamedListSerial_ > 0) {
                static const uint16_t kDash[] = {'-', 0};
                list->name.AppendText(nullptr, kDash);
                n = AppendSerial(list->name, unnamedListSerial_, false);
            } else {
                n = AppendSerial(list->name, n, false);
            }
        }
    } else {
        list->name.Assign(name);
    }
    // A given name can be taken here as well: the search above looked at one kind of list only,
    // while a name must be free in both.
    while (AttListNameTaken(list->name, nullptr) && n < kMaxSerial)
        n = AppendSerial(list->name, n, false);
    PtrRing<AttList>& lists = elementList ? elementAttLists_ : notationAttLists_;
    if (!lists.Append(list)) {
        delete list;
        return nullptr;
    }
    AttListNames(lists).Add(list->name);
    // The next unnamed list starts from this number. With 0 stored, a free "-000" is used and 1 is
    // stored, so the next attempt is "-001".
    if (name.Length() == 0) unnamedListSerial_ = n;
    SetModified(true);
    return list;
}

// While loading, only the name is made unique; the ring, the index and the modified flag are left
// alone.
int Model::AddElementAttList(AttList* list, bool loading) {
    MakeUnique(list->name, false, [this, list](const XString& t) { return AttListNameTaken(t, list); });
    if (!loading) {
        ListAttList(elementAttLists_, list);
        SetModified(true);
    }
    return 1;
}

int Model::AddNotationAttList(AttList* list, bool loading) {
    MakeUnique(list->name, false, [this, list](const XString& t) { return AttListNameTaken(t, list); });
    if (!loading) {
        ListAttList(notationAttLists_, list);
        SetModified(true);
    }
    return 1;
}

// Returns 1 when the list can have exactly this name. With checkOnly nothing changes; otherwise a
// taken name is numbered until it is free, and the result is 0.
int Model::RenameAttList(AttList* list, const XText& name, bool checkOnly) {
    bool free = !AttListNameTaken(name, list);
    if (checkOnly) return free ? 1 : 0;
    // Must run while the list still has its old name: giving up a numbered name frees a number
    // that a later rename may use again.
    ForgetAttListSerial(list->name);
    XString wanted(name);
    // The numbers below the last one given to this name are taken (a name that goes forgets its
    // base's count): lists sharing a title, as an imported DTD's often do, are numbered on. A
    // free name is taken as it is and needs no count.
    if (!free) {
        // The key is the exact text, so names that are equal only to the comparer keep separate
        // counts.
        int& last = attListSerials_[std::u16string(name.Data(), name.Data() + name.Length())];
        // Without a count the numbering starts at 2, after the list that holds the plain name.
        // With a last number of 5 it starts at 6.
        for (int n = std::max(2, last + 1); !free && n < kMaxSerial; ++n) {
            XString suffix;
            suffix.SetInteger(n, 3);
            wanted.Assign(name);
            wanted.Append(AppString("-"));
            wanted.Append(suffix);
            free = !AttListNameTaken(wanted, list);
            if (free) last = n;
        }
    }
    list->name.Assign(wanted);
    SetModified(true);
    // A numbered name is longer than the requested one, so comparing the lengths shows whether a
    // number was added.
    return wanted.Length() == name.Length() ? 1 : 0;
}

// Forgets the count of a numbered name's base. In "book-012" the digits start at 5 after a dash,
// so the count under "book" goes. "book-12" has too few digits and "012" has no base, so both
// leave the counts alone.
void Model::ForgetAttListSerial(const XText& name) {
    const uint16_t* units = name.Data();
    size_t end = name.Length(), digits = end;
    while (digits > 0 && units[digits - 1] >= '0' && units[digits - 1] <= '9')
        --digits;
    if (attListSerials_.empty() || end - digits < 3 || digits == 0 || units[digits - 1] != '-') return;
    attListSerials_.erase(std::u16string(units, units + digits - 1));
}

// An element belongs to one list at most: if it already has one, even this one, the result is
// null. The member entry comes first, so attList is not set when the list refuses the element.
DefNode* Model::AttachElementToAttList(const XText& elementName, AttList* list) {
    DefNode* definition = GetElementDef(elementName);
    if (!definition || definition->attList || !list) return nullptr;
    if (!list->AddMember(definition)) return nullptr;
    definition->attList = list;
    SetModified(true);
    return definition;
}

// Follows the same rule as for elements. GetNotation makes a notation that does not exist yet, so
// the call can add one to the model.
Notation* Model::AttachNotationToAttList(const XText& notationName, AttList* list) {
    Notation* notation = GetNotation(notationName);
    if (!notation || notation->attList || !list) return nullptr;
    if (!list->AddMember(notation)) return nullptr;
    notation->attList = list;
    SetModified(true);
    return notation;
}

// Looks the element up without creating it; an unknown name gives null and changes nothing.
DefNode* Model::DetachElementFromAttList(const XText& elementName, AttList* list) {
    DefNode* definition = elements_.FindByName(elementName, syntax_->generalNames);
    if (!definition) return nullptr;
    list->RemoveMember(definition);
    // The element may be attached to a different list, and that link must survive.
    if (definition->attList == list) definition->attList = nullptr;
    SetModified(true);
    return definition;
}

Notation* Model::DetachNotationFromAttList(const XText& notationName, AttList* list) {
    Notation* notation = FindNotationByName(notationName);
    if (!notation) return nullptr;
    list->RemoveMember(notation);
    if (notation->attList == list) notation->attList = nullptr;
    SetModified(true);
    return notation;
}

// Takes the list out of the model and returns it without deleting it. Its members ring stays
// filled, while members that pointed to it lose that link.
AttList* Model::RemoveElementAttList(AttList* list) {
    UnlistAttList(elementAttLists_, list);
    ForgetAttListSerial(list->name);
    for (auto* c = list->members.FirstCell(); c; c = list->members.NextCell(c)) {
        auto* definition = static_cast<DefNode*>(c->data);
        if (definition->attList == list) definition->attList = nullptr;
    }
    SetModified(true);
    return list;
}

// The notation counterpart: here the members are notations, so the cast must match the kind of
// list passed in.
AttList* Model::RemoveNotationAttList(AttList* list) {
    UnlistAttList(notationAttLists_, list);
    ForgetAttListSerial(list->name);
    for (auto* c = list->members.FirstCell(); c; c = list->members.NextCell(c)) {
        auto* notation = static_cast<Notation*>(c->data);
        if (notation->attList == list) notation->attList = nullptr;
    }
    SetModified(true);
    return list;
}

// The name needs no new check, because names are kept unique across both rings. A list that is not
// among the element lists is left as it is.
void Model::MoveAttListToNotations(AttList* list) {
    if (!UnlistAttList(elementAttLists_, list)) return;
    ListAttList(notationAttLists_, list);
}

// Rebuilds the elements' attList pointers from the member rings of the lists. All are cleared
// first, or an element that is no longer a member of any list would keep its old pointer.
void Model::RelinkElementAttLists() {
    for (DefNode* d = elements_.Head(); d; d = DefList::After(d))
        d->attList = nullptr;
    for (auto* c = elementAttLists_.FirstCell(); c; c = elementAttLists_.NextCell(c))
        c->data->SetElementMemberLinks();
    NotifyViews(elements_.Head(), kChangeInPlace);
}

// Does the same for notations, from the notation lists.
void Model::RelinkNotationAttLists() {
    for (auto* c = notations_.FirstCell(); c; c = notations_.NextCell(c))
        c->data->attList = nullptr;
    for (auto* c = notationAttLists_.FirstCell(); c; c = notationAttLists_.NextCell(c))
        c->data->SetNotationMemberLinks();
}

// --- attributes ---------------------------------------------------------------------------------

bool Model::SameAttribute(const Attribute& a, const Attribute& b) const {
    // Titles are left out on purpose of the comparison: two attributes can be the same under
    // different titles, and ChooseSharing weighs the titles separately.
    const XSCmp* names = syntax_->generalNames;
    return a.name.Equals(names, b.name) && a.declaredValue == b.declaredValue &&
           a.defaultKind == b.defaultKind && SameValues(a.allowedValues, b.allowedValues, names) &&
           SameValues(a.defaultValues, b.defaultValues, names);
}

template <class Match>
Attribute* Model::FirstShared(const TextIndex& index, const XText& text, const XSCmp* comparer,
                              Match match) const {
    if (!comparer) // every text is equal without a comparer: the ring decides
        return FindIn(attributes_, [&](const Attribute& a) { return match(a); });
    // Equal texts may come in any order, so the match with the lowest place in sharedOrder_ is
    // kept. Of matches at places 7 and 3, the one at 3 wins, whichever comes first.
    Attribute* first = nullptr;
    uint64_t firstPlace = 0;
    index.ForEachEqual(text, comparer, [&](void* holder) {
        auto* attribute = static_cast<Attribute*>(holder);
        const uint64_t* place = sharedOrder_.Lookup(attribute);
        // A holder without a place is not shared and is skipped. The match test runs only for a
        // place that could still win.
        if (place && (!first || *place < firstPlace) && match(*attribute)) {
            first = attribute;
            firstPlace = *place;
        }
        // The search must see every equal text, since an earlier place can still follow.
        return true;
    });
    return first;
}

Attribute* Model::FindAttributeByTitle(const XText& title) const {
    return FirstShared(sharedTitles_, title, syntax_->titles, [](const Attribute&) { return true; });
}

// Decides in one place what sharing an attribute would do, so that the checks and ShareAttribute
// itself agree. It changes nothing.
Model::SharingChoice Model::ChooseSharing(const Attribute& attribute) const {
    SharingChoice choice;
    bool hasTitle = attribute.title.Length() != 0;
    // An untitled attribute is looked up by its name, because its title would be made from that
    // name.
    Attribute* found = FindAttributeByTitle(hasTitle ? attribute.title : attribute.name);
    // Only a title of the attribute's own can clash; a hit on the name of an untitled one cannot.
    choice.clash = hasTitle && found;
    bool titlesAgree = false;
    if (found && SameAttribute(*found, attribute)) {
        choice.match = found;
        titlesAgree = true;
    } else {
        // Same attributes have equal names.
        choice.match = FirstShared(sharedNames_, attribute.name, syntax_->generalNames,
                                   [&](const Attribute& a) { return SameAttribute(a, attribute); });
        if (choice.match) titlesAgree = choice.match->title.Equals(syntax_->titles, attribute.title);
    }
    // An untitled "id" shares an existing attribute with the same declaration. One titled "Key"
    // does not share a same attribute titled "Id": it is added under "Key", if that title is free.
    choice.shares = choice.match && (titlesAgree || !hasTitle);
    choice.titleFromName = !choice.shares && (!hasTitle || choice.clash);
    return choice;
}

bool Model::SharingTitlesByName(const Attribute& attribute) const {
    return ChooseSharing(attribute).titleFromName;
}

Attribute* Model::SharedReplacement(const Attribute& attribute) const {
    const SharingChoice choice = ChooseSharing(attribute);
    return choice.shares ? choice.match : nullptr;
}

// On sharing, the caller's attribute is deleted and the holder is pointed at the existing one, so
// other pointers to the old attribute must not be used afterwards.
int Model::ShareAttribute(Attribute** holder, bool checkOnly) {
    Attribute* attribute = *holder;
    const SharingChoice choice = ChooseSharing(*attribute);
    // The check fails only when the title is in use and no same attribute exists to match.
    if (checkOnly) return choice.clash && !choice.match ? 0 : 1;
    if (choice.shares) {
        Attribute* match = choice.match;
        // The match can be the attribute itself when it is already shared; deleting it would
        // destroy the shared one.
        if (match != attribute) delete attribute;
        *holder = match;
        return 1;
    }
    if (choice.titleFromName) {
        TitleFromName(attribute->title, attribute->name, false);
        MakeUnique(attribute->title, true,
                   [this](const XString& t) { return FindAttributeByTitle(t) != nullptr; });
    }
    // On 0 the attribute still belongs to the caller, though its title may have changed above.
    if (!attributes_.Append(attribute)) return 0;
    // Places only grow, so their order is the order in which attributes were appended to the ring.
    // FirstShared relies on this.
    sharedOrder_.Insert(attribute, nextSharedPlace_++);
    sharedNames_.Add(attribute->name);
    sharedTitles_.Add(attribute->title);
    SetModified(true);
    return 1;
}

// Deletes a shared attribute once no element or notation list uses it. One that is not shared, or
// is still in a list, is left alone.
void Model::DropUnlistedAttribute(Attribute* attribute) {
    if (!sharedOrder_.Contains(attribute)) return;
    for (PtrRing<AttList>* lists : {&elementAttLists_, &notationAttLists_})
        for (auto* c = lists->FirstCell(); c; c = lists->NextCell(c))
            if (c->data->attributes.Find(attribute)) return;
    // The cursor points at the cell about to go, so it is cleared before the removal.
    if (attributeCursor_ && attributeCursor_->data == attribute) attributeCursor_ = nullptr;
    attributes_.Remove(attribute);
    sharedOrder_.Erase(attribute);
    // The index entries go while the name and title still exist; the attribute is deleted last.
    sharedNames_.Remove(attribute->name);
    sharedTitles_.Remove(attribute->title);
    delete attribute;
}

// An attribute that is not shared yet is shared first, which may replace it through the holder.
// The list therefore gets *holder as it is after that call.
int Model::AddAttributeToList(Attribute** holder, AttList* list) {
    if (!sharedOrder_.Contains(*holder) && !ShareAttribute(holder, false)) return 0;
    int added = list->AddAttribute(*holder, syntax_->generalNames);
    SetModified(true);
    return added;
}

int Model::ReplaceAttribute(Attribute* old, const Attribute& edited, AttList* list, bool checkOnly) {
    // The edited title may be free or belong to the attribute being replaced; a title of any other
    // shared attribute is refused.
    Attribute* owner = FindAttributeByTitle(edited.title);
    if (owner && owner != old) return 0;
    if (!list->ReplaceAttribute(old, edited, syntax_->generalNames, checkOnly)) return 0;
    if (!checkOnly) SetModified(true);
    return 1;
}

// Takes the attribute out of this list only and returns it. It stays shared, and
// DropUnlistedAttribute can delete it when no other list uses it.
Attribute* Model::RemoveAttributeFromList(const XText& name, AttList* list) {
    auto* cell = list->FindAttributeCell(name, syntax_->generalNames);
    if (!cell) return nullptr;
    Attribute* attribute = list->attributes.RemoveCell(cell);
    list->RecomputeRequired();
    SetModified(true);
    return attribute;
}

// Finds or makes an element list equal to source. A taken name is numbered on until it is free or
// belongs to an element list with the same attributes, which is then reused.
AttList* Model::ImportAttList(const AttList* source) {
    XString name(source->name);
    for (int n = 0; n < kMaxSerial;) {
        AttList* elementList = FindElementAttList(name);
        if (!elementList && !FindNotationAttList(name)) break;
        // The source is one of this model's own lists, so there is nothing to copy.
        if (elementList == source) return elementList;
        // Equal counts let the pairwise walk below reach the end of both rings together; the
        // attributes must agree in order too.
        if (elementList && elementList->attributes.Count() == source->attributes.Count()) {
            bool same = true;
            auto* a = elementList->attributes.FirstCell();
            for (auto* b = source->attributes.FirstCell(); a && b && same;
                 a = elementList->attributes.NextCell(a), b = source->attributes.NextCell(b))
                same = SameAttribute(*a->data, *b->data);
            if (same) return elementList;
        }
        n = AppendSerial(name, n, false);
    }
    AttList* list = GetAttList(true, name);
    if (!list) return nullptr;
    for (auto* c = source->attributes.FirstCell(); c; c = source->attributes.NextCell(c)) {
        XString title(c->data->title);
        Attribute* shared = nullptr;
        // A title held by a different attribute is numbered on. The search ends early with a same
        // attribute, which is shared, or with none, which means that the title is free for a copy.
        for (int n = 0;
             (shared = FindAttributeByTitle(title)) && !SameAttribute(*shared, *c->data) && n < kMaxSerial;)
            n = AppendSerial(title, n, false);
        Attribute* attribute = shared;
        if (!attribute) {
            attribute = new (std::nothrow) Attribute(*c->data);
            // Without memory this attribute is left out and the import goes on with the next.
            if (!attribute) continue;
            attribute->title.Assign(title);
        }
        // The call can fail before or after the sharing. Only an attribute that did not become
        // shared is still owned here.
        if (!AddAttributeToList(&attribute, list) && !sharedOrder_.Contains(attribute)) delete attribute;
    }
    return list;
}

// --- entities -----------------------------------------------------------------------------------

Entity* Model::FindEntity(const XText& name, bool parameter) const {
    return FindEntity(name, NameKey(name), parameter);
}

Entity* Model::FindEntity(const XText& name, uint64_t key, bool parameter) const {
    // The key only narrows the search: different names may have the same key, and general and
    // parameter entities are in one index, so kind and name are both checked.
    auto [first, last] = entityNames_.equal_range(key);
    for (auto it = first; it != last; ++it)
        if ((it->second->isParameter != 0) == parameter &&
            it->second->name.Equals(syntax_->entityNames, name))
            return it->second;
    return nullptr;
}

std::vector<Entity*> Model::FindEntities(const XText& name, bool parameter) const {
    std::vector<Entity*> found;
    auto [first, last] = entityNames_.equal_range(NameKey(name));
    for (auto it = first; it != last; ++it)
        if ((it->second->isParameter != 0) == parameter &&
            it->second->name.Equals(syntax_->entityNames, name))
            found.push_back(it->second);
    // Up to one match has no order to restore, so only duplicates cost a walk over all entities.
    if (found.size() > 1) { // the ring's order
        found.clear();
        for (auto* c = entities_.FirstCell(); c; c = entities_.NextCell(c))
            if ((c->data->isParameter != 0) == parameter && c->data->name.Equals(syntax_->entityNames, name))
                found.push_back(c->data);
    }
    return found;
}

Entity* Model::FindEntityByTitle(const XText& title) const {
    return FindEntityByTitle(title, NameKey(title));
}

Entity* Model::FindEntityByTitle(const XText& title, uint64_t key) const {
    auto [first, last] = entityTitles_.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (it->second->title.Equals(syntax_->titles, title)) return it->second;
    return nullptr;
}

Entity* Model::GetEntity(const XText& name, bool parameter) {
    uint64_t key = NameKey(name);
    if (Entity* found = FindEntity(name, key, parameter)) return found;
    auto* entity = new (std::nothrow) Entity;
    if (!entity) return nullptr;
    // If the name was not stored just as given, the key is taken from the stored text.
    // RemoveEntity computes it from there and would otherwise miss the entry.
    if (!entity->name.Assign(name)) key = NameKey(entity->name);
    entity->isParameter = parameter ? 1 : 0;
    TitleFromName(entity->title, name, false);
    // MakeUnique's last question is about the title it leaves: its key is the index's.
    uint64_t titleKey = 0;
    MakeUnique(entity->title, false, [this, &titleKey](const XString& t) {
        titleKey = NameKey(t);
        return FindEntityByTitle(t, titleKey) != nullptr;
    });
    auto* cell = entities_.Append(entity);
    if (!cell) {
        delete entity;
        return nullptr;
    }
    // These two fields show which model lists the entity and let RemoveEntity take out its cell
    // without searching the ring.
    entity->listedBy = this;
    entity->listCell = cell;
    entityNames_.emplace(key, entity);
    entityTitles_.emplace(titleKey, entity);
    SetModified(true);
    return entity;
}

// Refuses an entity that this model does not list. The removed entity is returned, not deleted,
// and the caller must see to it.
Entity* Model::RemoveEntity(Entity* entity) {
    if (!entity || entity->listedBy != this) return nullptr;
    entities_.RemoveCell(entity->listCell);
    entity->listedBy = nullptr;
    entity->listCell = nullptr;
    Unindex(entityNames_, NameKey(entity->name), entity);
    Unindex(entityTitles_, NameKey(entity->title), entity);
    // No reference record may outlive the entity it names.
    while (externalParamEntities_.Remove(entity)) {
    }
    SetModified(true);
    return entity;
}

void Model::RenameEntity(Entity* entity, const XText& name, const XText& title) {
    // An entity that is not listed here just gets its new texts; the indexes and the modified flag
    // do not concern it.
    bool indexed = entity->listedBy == this;
    uint64_t nameKey = 0;
    if (indexed) {
        // The old keys must be computed before the assignments below, or the old entries could not
        // be found.
        nameKey = NameKey(entity->name);
        Unindex(entityNames_, nameKey, entity);
        Unindex(entityTitles_, NameKey(entity->title), entity);
    }
    // Compares addresses, not texts: a caller that changes only the title passes the entity's own
    // name, and the key computed above is used again.
    bool retitle = &name == &entity->name; // the name stays, and so does its key
    entity->name.Assign(name);
    entity->title.Assign(title);
    if (!indexed) return;
    entityNames_.emplace(retitle ? nameKey : NameKey(entity->name), entity);
    entityTitles_.emplace(NameKey(entity->title), entity);
    SetModified(true);
}

// Puts the entity in front of the given cell. Without one it follows the ring's last cell,
// Head()->previous, and so becomes the last.
void Model::AddExternalParamEntity(Entity* entity, PtrRing<Entity>::Cell* before) {
    externalParamEntities_.Insert(entity,
                                  before ? before->previous : externalParamEntities_.Head()->previous);
    SetModified(true);
}

void Model::RemoveExternalParamEntity(PtrRing<Entity>::Cell* cell) {
    // The head is the ring's anchor and holds no entity, so it must not be removed.
    if (!cell || cell == externalParamEntities_.Head()) return;
    externalParamEntities_.RemoveCell(cell);
    SetModified(true);
}

// --- notations ----------------------------------------------------------------------------------

Notation* Model::FindNotationByName(const XText& name) const {
    return FindIn(notations_, [&](const Notation& n) { return n.name.Equals(syntax_->generalNames, name); });
}

Notation* Model::FindNotationByTitle(const XText& title) const {
    return FindIn(notations_, [&](const Notation& n) { return n.title.Equals(syntax_->titles, title); });
}

// Returns the notation of that name or makes one, with a title derived from the name and numbered
// if another notation has it.
Notation* Model::GetNotation(const XText& name) {
    if (Notation* found = FindNotationByName(name)) return found;
    auto* notation = new (std::nothrow) Notation;
    if (!notation) return nullptr;
    notation->name.Assign(name);
    TitleFromName(notation->title, name, false);
    MakeUnique(notation->title, false,
               [this](const XString& t) { return FindNotationByTitle(t) != nullptr; });
    if (!notations_.Append(notation)) {
        delete notation;
        return nullptr;
    }
    SetModified(true);
    return notation;
}

// Checks neither name nor title, unlike GetNotation, so the caller must make sure that both are
// unique.
void Model::AddNotation(Notation* notation) {
    notations_.Append(notation);
    SetModified(true);
}

int Model::UpdateNotation(Notation* notation, const Notation& edited) {
    // A notation that is not in the model is updated without the clash checks and without marking
    // the model as modified.
    bool inModel = notations_.Find(notation) != nullptr;
    if (inModel) {
        Notation* byName = FindNotationByName(edited.name);
        Notation* byTitle = FindNotationByTitle(edited.title);
        // Refused before any field is written, so a clash leaves the notation as it was. Keeping
        // its own name or title is no clash.
        if ((byName && byName != notation) || (byTitle && byTitle != notation)) return 0;
    }
    notation->title.Assign(edited.title);
    notation->name.Assign(edited.name);
    notation->hasPublic = edited.hasPublic;
    notation->publicId.Assign(edited.publicId);
    // An identifier whose flag is off is emptied, so text and flag agree.
    if (!edited.hasPublic) notation->publicId.Clear();
    notation->hasSystem = edited.hasSystem;
    notation->systemId.Assign(edited.systemId);
    if (!edited.hasSystem) notation->systemId.Clear();
    notation->attList = edited.attList;
    // An edit without comments keeps the old lines, and with them the scratch, origin and
    // read-only fields.
    if (edited.comments) {
        DeleteLines(notation->comments);
        notation->comments = CopyLines(edited.comments);
        notation->scratch1 = edited.scratch1;
        notation->scratch2 = edited.scratch2;
        notation->origin = edited.origin;
        notation->readOnly = edited.readOnly;
    }
    if (inModel) SetModified(true);
    return 1;
}

// Returns the notation for the caller to delete, or null if the model does not list it.
Notation* Model::RemoveNotation(Notation* notation) {
    if (!notations_.Remove(notation)) return nullptr;
    // No entity may keep naming a notation that the caller is about to delete.
    for (auto* c = entities_.FirstCell(); c; c = entities_.NextCell(c))
        if (c->data->notation == notation) c->data->notation = nullptr;
    SetModified(true);
    return notation;
}
