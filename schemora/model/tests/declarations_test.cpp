// Attribute lists, shared attributes, entities and notations: unique names and titles, sharing,
// membership, REQUIRED, updates and lists brought over from another model.
#include "model_fixture.h"
#include "win32/kernel_modules.h"

#include <functional>

namespace {

using Declarations = ModelFixture;

// The attribute comes back with an empty title, and no one owns it yet. Once a model shares it,
// the model holds it; if the model refuses it, the caller must delete it. Every default text
// becomes its own heap XString in the ring, so the default of a name group, say, is a list of one
// value and not a plain string.
Attribute* NewAttribute(const std::string& name, uint16_t declared, uint16_t kind,
                        std::initializer_list<const char*> defaults = {}) {
    auto* a = new Attribute;
    a->name = N(name);
    a->declaredValue = declared;
    a->defaultKind = kind;
    for (const char* d : defaults)
        a->defaultValues.Append(new XString(N(d)));
    return a;
}

// An unnamed list is called by the model title, a text from the string table and a number of at
// least three digits, starting from 000. A named list is found again by its name. A wanted name
// that is already taken gets a number too, but GetAttList starts at 000 ("graphics-000") while
// RenameAttList starts at 002 ("graphics-002").
TEST_F(Declarations, AttributeListNames) {
    model->SetTitle(N("Book"));
    AttList* first = model->GetAttList(true, XString());
    AttList* second = model->GetAttList(true, XString());
    EXPECT_EQ(Narrow(first->name), "Book - Attribute List-000");
    EXPECT_EQ(Narrow(second->name), "Book - Attribute List-001");
    AttList* named = model->GetAttList(true, N("common"));
    EXPECT_EQ(model->GetAttList(true, N("COMMON")), named) << "names compare by the title comparer";
    AttList* notationList = model->GetAttList(false, N("graphics"));
    EXPECT_EQ(Narrow(notationList->name), "graphics");
    EXPECT_EQ(Narrow(model->GetAttList(true, N("graphics"))->name), "graphics-000")
        << "element and notation lists share one name space";

    // Both calls return 0 because the notation list already holds "graphics". After the second
    // call the list is called "graphics-002" all the same, so 0 means that the name was not given
    // as asked, not that the list kept its old one. A free name such as "fresh" gives 1.
    EXPECT_EQ(model->RenameAttList(named, N("graphics"), true), 0);
    EXPECT_EQ(model->RenameAttList(named, N("graphics"), false), 0);
    EXPECT_EQ(Narrow(named->name), "graphics-002");
    EXPECT_EQ(model->RenameAttList(named, N("fresh"), false), 1);
    EXPECT_EQ(Narrow(named->name), "fresh");

    // The suffix is the string table's in force: another table (here one without the entry)
    // gives another, and the first one's comes back with it.
    HMODULE other = LoadLibraryA("parsecore");
    // The handle must be valid before it becomes the string module, so a failed load ends the test
    // here.
    ASSERT_NE(other, nullptr);
    // The module in force is kept so that it can be put back before FreeLibrary. Otherwise the
    // later names of this process would be looked up in a module that has been let go.
    HINSTANCE strings = StringResourceModule();
    SetStringResourceModule(other);
    // The missing entry yields an error text in place of the suffix. It follows "Book" without a
    // blank, which shows that the " - " seen in the other names belongs to the string entry and
    // not to the code that joins the parts. The number goes on from 001 to 002 although the text
    // before it differs, so numbers are not counted by prefix.
    EXPECT_EQ(Narrow(model->GetAttList(true, XString())->name), "BookError loading resource string-002");
    SetStringResourceModule(strings);
    EXPECT_EQ(Narrow(model->GetAttList(true, XString())->name), "Book - Attribute List-003");
    FreeLibrary(other);
}

// Unnamed lists go on numbering past three digits, and a model title of any length leads their
// names.
TEST_F(Declarations, UnnamedListsAreNumberedOnUnderAnyTitle) {
    std::vector<std::string> names;
    // The loop makes numbers 0 to 1001, so it crosses from three digits to four between index 999
    // and index 1000. No title is set yet, which is why the names start with the blank of the
    // suffix.
    for (int i = 0; i < 1002; ++i)
        names.push_back(Narrow(model->GetAttList(true, XString())->name));
    EXPECT_EQ(names[0], " - Attribute List-000");
    EXPECT_EQ(names[999], " - Attribute List-999");
    EXPECT_EQ(names[1000], " - Attribute List-1000");
    EXPECT_EQ(names[1001], " - Attribute List-1001");
    // Two hundred characters make sure that the name is built at whatever length the title has.
    // The new title does not restart the count: the next number after 1001 is 1002.
    std::string title(200, 'T');
    model->SetTitle(N(title.c_str()));
    EXPECT_EQ(Narrow(model->GetAttList(true, XString())->name), title + " - Attribute List-1002");
}

// Lists that share a title are numbered from 2 up, the lowest number that is free, also after
// numbered lists went or were renamed.
TEST_F(Declarations, ListsSharingATitleTakeTheLowestFreeNumber) {
    std::vector<AttList*> lists;
    // Each list is first made unnamed and then renamed to the same title. The first one gets
    // "shared" itself, the second "shared-002", and the sixth "shared-006"; there is no
    // "shared-001".
    for (int i = 0; i < 6; ++i) {
        lists.push_back(model->GetAttList(true, XString()));
        model->RenameAttList(lists.back(), N("shared"), false);
    }
    std::vector<std::string> names;
    for (AttList* l : lists)
        names.push_back(Narrow(l->name));
    EXPECT_EQ(names, (std::vector<std::string>{"shared", "shared-002", "shared-003", "shared-004",
                                               "shared-005", "shared-006"}));
    // RemoveElementAttList hands the list back to the caller, who then deletes it. The entry
    // lists[2] dangles from here on and must not be used again.
    delete model->RemoveElementAttList(lists[2]);      // shared-003 goes
    model->RenameAttList(lists[4], N("other"), false); // shared-005 goes
    // The free numbers are now 3 and 5, with 4 still taken between them. The first new list
    // therefore gets 003, and the second skips 004 and gets 005. A count of the lists, or the
    // highest number plus one, would give other answers.
    AttList* next = model->GetAttList(true, XString());
    model->RenameAttList(next, N("shared"), false);
    EXPECT_EQ(Narrow(next->name), "shared-003");
    AttList* last = model->GetAttList(true, XString());
    model->RenameAttList(last, N("shared"), false);
    EXPECT_EQ(Narrow(last->name), "shared-005");
}

// AddAttributeToList takes the address of the pointer because it may exchange the attribute for an
// equal one that the model already shares. After the call the caller must go on with the pointer
// as it then stands. Attributes that differ in declared value or default are shared separately,
// and their titles are kept apart by a number.
TEST_F(Declarations, EqualAttributesAreSharedDifferentOnesNumbered) {
    AttList* one = model->GetAttList(true, N("one"));
    AttList* two = model->GetAttList(true, N("two"));
    Attribute* id = NewAttribute("id", kValueId, kDefaultImplied);
    ASSERT_EQ(model->AddAttributeToList(&id, one), 1);
    Attribute* again = NewAttribute("id", kValueId, kDefaultImplied);
    ASSERT_EQ(model->AddAttributeToList(&again, two), 1);
    EXPECT_EQ(again, id) << "the equal attribute was replaced by the shared one";
    EXPECT_EQ(model->SharedAttributes().Count(), 1u);

    Attribute* other = NewAttribute("id", kValueCdata, kDefaultRequired);
    // The result 0 speaks of the list alone. The attribute still became a shared one, titled
    // "id-002", so the model holds it and the test must not delete it. As it did not enter the
    // list, its REQUIRED default leaves two->required at 0.
    ASSERT_EQ(model->AddAttributeToList(&other, two), 0) << "the list already has an id";
    EXPECT_EQ(Narrow(id->title), "id");
    EXPECT_EQ(Narrow(other->title), "id-002");
    EXPECT_EQ(model->SharedAttributes().Count(), 2u);
    EXPECT_EQ(two->required, 0);

    Attribute* role = NewAttribute("role", kValueCdata, kDefaultRequired);
    model->AddAttributeToList(&role, one);
    EXPECT_EQ(one->required, 1);
    // Removal takes the attribute out of this list and brings the list's required value back to 0,
    // but the object lives on, since other lists may use it through the shared ring.
    EXPECT_EQ(model->RemoveAttributeFromList(N("role"), one), role);
    EXPECT_EQ(one->required, 0);
    EXPECT_NE(model->SharedAttributes().Find(role), nullptr) << "it stays a shared attribute";
}

// A list refuses a second attribute of a name its comparer equates with one it has: by case
// under the caseless comparer only, never a name that is longer or shorter; every name without one.
TEST_F(Declarations, AListRefusesANameItAlreadyHas) {
    // The two services differ in their case flags: exact compares with case, caseless without.
    // They are locals, so the comparers taken from them below are usable until the test ends.
    SyntaxServices exact(env_, true, true), caseless(env_, false, false);
    struct Case {
        const XSCmp* comparer;
        const char* name;
        int added;
    } cases[] = {
        {caseless.generalNames, "ROLE", 0},
        {exact.generalNames, "ROLE", 1},
        {exact.generalNames, "role", 0},
        {caseless.generalNames, "rol", 1},
        {caseless.generalNames, "roles", 1},
        {caseless.generalNames, "", 1},
        {nullptr, "other", 0},
    };
    // Each case starts with a list of "id" and "role" and then offers a third name. With a null
    // comparer "role" is already refused, because any second attribute counts as a repeat, so the
    // list holds one instead of two. The expected count is that start plus c.added: offering "rol"
    // caselessly gives 2 + 1 = 3.
    for (const Case& c : cases) {
        AttList list;
        Attribute id, role;
        id.name = N("id");
        role.name = N("role");
        ASSERT_EQ(list.AddAttribute(&id, c.comparer), 1);
        ASSERT_EQ(list.AddAttribute(&role, c.comparer), c.comparer ? 1 : 0);
        Attribute added;
        added.name = N(c.name);
        EXPECT_EQ(list.AddAttribute(&added, c.comparer), c.added) << c.name;
        EXPECT_EQ(list.attributes.Count(), (c.comparer ? 2u : 1u) + c.added) << c.name;
        // The attributes are locals declared after the list, so they are destroyed before it. The
        // ring is emptied first so that the list's destructor finds no pointers to dead objects.
        list.attributes.Clear();
    }
    AttList empty;
    Attribute first;
    EXPECT_EQ(empty.AddAttribute(&first, nullptr), 1) << "an empty list takes any";
    empty.attributes.Clear();
}

TEST_F(Declarations, ShareCheckOnlyReportsATitleClashWithoutMatch) {
    Attribute* shared = NewAttribute("lang", kValueName, kDefaultImplied);
    shared->title = N("Language");
    model->ShareAttribute(&shared, false);
    Attribute* clash = NewAttribute("other", kValueCdata, kDefaultImplied);
    clash->title = N("language");
    std::string before = Dump(*model);
    // "language" and "Language" are equal to the title comparer, while the attributes themselves
    // differ, so the check answers 0. The count stays at 1: the model did not take the attribute,
    // and the test has to delete it.
    EXPECT_EQ(model->ShareAttribute(&clash, true), 0);
    EXPECT_EQ(model->SharedAttributes().Count(), 1u);
    delete clash;
}

TEST_F(Declarations, MembersAndLinks) {
    AttList* list = model->GetAttList(true, N("common"));
    DefNode* para = model->AttachElementToAttList(N("para"), list);
    ASSERT_NE(para, nullptr);
    EXPECT_EQ(para->attList, list);
    EXPECT_EQ(model->AttachElementToAttList(N("para"), list), nullptr) << "already in a list";
    // The link in the element is cleared by hand while the list keeps its member.
    // RelinkElementAttLists restores the link from the membership, so the members of the lists are
    // the record that counts and attList is derived from them.
    para->attList = nullptr;
    model->RelinkElementAttLists();
    EXPECT_EQ(para->attList, list);
    EXPECT_EQ(model->DetachElementFromAttList(N("para"), list), para);
    EXPECT_EQ(para->attList, nullptr);
    EXPECT_FALSE(list->FindMember(para));

    model->AttachElementToAttList(N("para"), list);
    // Taking the list out of the model also clears the links of its members. Without that, para
    // would point to freed memory after the delete below.
    EXPECT_EQ(model->RemoveElementAttList(list), list);
    EXPECT_EQ(para->attList, nullptr);
    delete list;
}

TEST_F(Declarations, EntitiesAndNotations) {
    Entity* general = model->GetEntity(N("amp"), false);
    // General and parameter entities are looked up separately, so both may be named "amp". Titles
    // have one space for both kinds, which is why the second one is titled "amp-000".
    Entity* parameter = model->GetEntity(N("amp"), true);
    EXPECT_NE(general, parameter) << "a parameter entity matches only a parameter entity";
    EXPECT_EQ(Narrow(parameter->title), "amp-000");
    EXPECT_EQ(model->GetEntity(N("amp"), false), general);
    model->AddExternalParamEntity(parameter, nullptr);
    EXPECT_EQ(model->RemoveEntity(parameter), parameter);
    EXPECT_TRUE(model->ExternalParamEntities().Empty()) << "no record of a removed entity stays";
    // Only the model that lists an entity removes it, and only while it lists it.
    EXPECT_EQ(model->RemoveEntity(parameter), nullptr);
    Model other;
    Entity* foreign = other.GetEntity(N("lt"), false);
    EXPECT_EQ(model->RemoveEntity(foreign), nullptr);
    EXPECT_EQ(other.FindEntity(N("lt"), false), foreign);
    EXPECT_EQ(other.RemoveEntity(foreign), foreign);
    EXPECT_EQ(other.Entities().Count(), 0u);
    EXPECT_EQ(model->Entities().Count(), 1u);
    delete foreign;
    delete parameter;

    // Lookups follow the entity-name rule in force, letters outside ASCII included (U+00E9 and
    // U+00C9 are one letter without case); a removed entity is found no more, its title is free.
    struct Case {
        bool caseSensitive;
        std::u16string declared, asked;
        bool found;
    };
    // Every round declares one entity and removes it again, so the rounds do not affect each
    // other. The flag set below is the one for entity names; the flag for general names stays
    // true. The last pair, "ab" and "abc", guards against a comparison that stops at the shorter
    // name.
    for (const Case& c :
         {Case{true, u"Eacute", u"Eacute", true}, Case{true, u"Eacute", u"EACUTE", false},
          Case{false, u"Eacute", u"EACUTE", true}, Case{false, u"caf\u00e9", u"CAF\u00c9", true},
          Case{true, u"caf\u00e9", u"caf\u00c9", false}, Case{false, u"ab", u"abc", false}}) {
        SCOPED_TRACE(Narrow(X(c.declared)) + " / " + Narrow(X(c.asked)));
        model->SetCaseSensitivity(true, c.caseSensitive);
        Entity* declared = model->GetEntity(X(c.declared), false);
        EXPECT_EQ(model->FindEntity(X(c.asked), false), c.found ? declared : nullptr);
        EXPECT_EQ(model->FindEntityByTitle(X(c.declared)), declared);
        EXPECT_EQ(model->RemoveEntity(declared), declared);
        EXPECT_EQ(model->FindEntity(X(c.declared), false), nullptr);
        EXPECT_EQ(model->FindEntityByTitle(X(c.declared)), nullptr);
        delete declared;
    }

    // Entities whose titles would clash are numbered, and each is found by the title it was given.
    model->SetCaseSensitivity(true, true);
    Entity* entities[] = {model->GetEntity(N("lt"), false), model->GetEntity(N("lt"), true),
                          model->GetEntity(N("LT"), false)};
    for (Entity* entity : entities) {
        SCOPED_TRACE(Narrow(entity->title));
        EXPECT_EQ(model->FindEntityByTitle(entity->title), entity);
        EXPECT_EQ(model->FindEntity(entity->name, entity->isParameter != 0), entity);
    }
    EXPECT_FALSE(entities[1]->title.Equals(model->Syntax()->titles, entities[0]->title));
    EXPECT_FALSE(entities[2]->title.Equals(model->Syntax()->titles, entities[1]->title));
    // Renamed, or given only a new title (its own name passed), each is found by what it holds
    // now and no more by what it held.
    struct Rename {
        Entity* entity;
        bool ownName;
        const char *name, *title, *oldName;
    };
    // The first row keeps the name and changes the title, passing the entity's own name member as
    // the argument; it has no old name to test, as the name is still in use. The second row
    // changes both, so "LT" must be found no longer. The old title is copied before the call
    // because the rename overwrites it.
    for (const Rename& r : {Rename{entities[1], true, "lt", "Less than", nullptr},
                            Rename{entities[2], false, "gt", "Greater than", "LT"}}) {
        SCOPED_TRACE(r.title);
        XString oldTitle(r.entity->title);
        if (r.ownName)
            model->RenameEntity(r.entity, r.entity->name, N(r.title));
        else
            model->RenameEntity(r.entity, N(r.name), N(r.title));
        bool parameter = r.entity->isParameter != 0;
        EXPECT_EQ(model->FindEntity(N(r.name), parameter), r.entity);
        EXPECT_EQ(model->FindEntityByTitle(N(r.title)), r.entity);
        EXPECT_EQ(model->FindEntityByTitle(oldTitle), nullptr);
        if (r.oldName) EXPECT_EQ(model->FindEntity(N(r.oldName), parameter), nullptr);
    }
    for (Entity* entity : entities)
        delete model->RemoveEntity(entity);

    Notation* gif = model->GetNotation(N("gif"));
    Notation* png = model->GetNotation(N("png"));
    Notation edited;
    edited.name = N("png");
    edited.title = N("GIF pictures");
    // The whole update is refused because "png" belongs to the other notation, even though the new
    // title is free. With its own name passed back, the same record is accepted and its title and
    // public identifier are copied into gif.
    EXPECT_EQ(model->UpdateNotation(gif, edited), 0) << "another notation has the name";
    edited.name = N("gif");
    edited.hasPublic = 1;
    edited.publicId = N("-//X//NOTATION GIF//EN");
    EXPECT_EQ(model->UpdateNotation(gif, edited), 1);
    EXPECT_EQ(Narrow(gif->title), "GIF pictures");
    EXPECT_EQ(gif->hasPublic, 1);
    EXPECT_EQ(model->FindNotationByTitle(N("png")), png);
}

// An import matches by content as well as by name. The second import finds a list with the same
// name and attributes and returns it. Once "role" has been added to that list, the source list
// equals none in the model, so a new one is made as "common-000", yet it still uses the shared
// "id".
TEST_F(Declarations, ImportedListsReuseEqualListsAndAttributes) {
    Model source;
    AttList* sourceList = source.GetAttList(true, N("common"));
    Attribute* id = NewAttribute("id", kValueId, kDefaultImplied);
    source.AddAttributeToList(&id, sourceList);

    AttList* imported = model->ImportAttList(sourceList);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(Narrow(imported->name), "common");
    EXPECT_EQ(model->ImportAttList(sourceList), imported) << "an equal list is reused";
    EXPECT_EQ(model->SharedAttributes().Count(), 1u);

    // A list of that name with other attributes makes the import a new, numbered list.
    Attribute* extra = NewAttribute("role", kValueCdata, kDefaultImplied);
    model->AddAttributeToList(&extra, imported);
    AttList* second = model->ImportAttList(sourceList);
    EXPECT_NE(second, imported);
    EXPECT_EQ(Narrow(second->name), "common-000");
    EXPECT_EQ(second->attributes.First(), imported->attributes.First()) << "the equal attribute is shared";
}

TEST(AttributeLabels, ByDeclaredValueAndDefault) {
    Attribute a;
    a.declaredValue = kValueNameGroup;
    a.defaultKind = kDefaultConref;
    EXPECT_EQ(a.TypeLabelId(), 5239u);
    EXPECT_EQ(a.DefaultLabelId(), 5244u);
    a.declaredValue = 40;
    a.defaultKind = kDefaultValue;
    EXPECT_EQ(a.TypeLabelId(), 5223u);
    EXPECT_EQ(a.DefaultLabelId(), 5223u);
}

// Attribute lists and shared attributes are found through indexes of their names; after every
// step of a table of edits (some writing the fields directly) the answers are those of a walk.
TEST_F(Declarations, LookupsAgreeWithTheRingsAfterEveryChange) {
    model->SetTitle(N("Book"));
    // The walk compares each name in ring order with the title comparer and returns the first
    // match, or null. An indexed lookup must give the same pointer, so if two names are equal it
    // too has to return the earlier one.
    auto walkList = [this](const PtrRing<AttList>& lists, const std::string& name) -> AttList* {
        for (auto* c = lists.FirstCell(); c; c = lists.NextCell(c))
            if (c->data->name.Equals(model->Syntax()->titles, N(name))) return c->data;
        return nullptr;
    };
    auto walkShared = [this](const std::string& title) -> Attribute* {
        for (auto* c = model->SharedAttributes().FirstCell(); c; c = model->SharedAttributes().NextCell(c))
            if (c->data->title.Equals(model->Syntax()->titles, N(title))) return c->data;
        return nullptr;
    };
    // The pointer parameter is a local copy that AddAttributeToList may replace, so the result is
    // the attribute now in use. An attribute refused by the list can still have been shared; it is
    // deleted only if the model does not hold it either.
    auto share = [this](Attribute* attribute, AttList* list) {
        if (!model->AddAttributeToList(&attribute, list) && !model->SharedAttributes().Find(attribute))
            delete attribute;
        return attribute;
    };
    AttList* common = model->GetAttList(true, N("common"));
    AttList* media = model->GetAttList(false, N("media"));
    struct Step {
        const char* what;
        std::function<void()> apply;
    } steps[] = {
        {"lists and attributes made",
         [&] {
             model->GetAttList(true, XString());
             share(NewAttribute("id", 7, 18), common);
             share(NewAttribute("role", 1, 18), common);
             share(NewAttribute("role", 1, 18), model->GetAttList(true, N("other")));
             share(NewAttribute("format", 9, 20), media);
         }},
        {"a list renamed directly and through the model",
         [&] {
             // Assigning the name field bypasses the model, so no call tells the index about it.
             // The next lookup of "common" must miss and that of "shared" must hit, which an index
             // filled only by the model's own methods would get wrong.
             common->name = N("shared");
             model->RenameAttList(media, N("pictures"), false);
         }},
        {"a list named as the renamed one was", [&] { model->GetAttList(true, N("common")); }},
        {"an attribute retitled directly", [&] { walkShared("id")->title.Assign(N("Identifier")); }},
        {"an attribute equal to a shared one but titled alike another",
         [&] {
             Attribute* id = NewAttribute("id", 7, 18);
             id->title = N("role");
             share(id, model->GetAttList(true, N("third")));
         }},
        {"a list moved to the notations and one removed",
         [&] {
             // The move takes "other" out of one ring and into the other, so the element lookup
             // has to lose it as the notation lookup gains it. The list "third" is deleted as
             // well, and an index entry left behind would point to freed memory.
             model->MoveAttListToNotations(model->FindElementAttList(N("other")));
             delete model->RemoveElementAttList(model->FindElementAttList(N("third")));
         }},
    };
    for (const Step& step : steps) {
        step.apply();
        // The fixed probes cover a name that is absent, other cases of letters, and the names
        // before and after a change. The loops below add every name and title now present. Each
        // probe goes to all three lookups, so a list in one ring is also checked to be missing
        // from the other.
        std::vector<std::string> probes = {"absent", "SHARED", "Identifier", "id", "role", "ROLE-002"};
        for (const PtrRing<AttList>* lists : {&model->ElementAttLists(), &model->NotationAttLists()})
            for (auto* c = lists->FirstCell(); c; c = lists->NextCell(c))
                probes.push_back(Narrow(c->data->name));
        for (auto* c = model->SharedAttributes().FirstCell(); c; c = model->SharedAttributes().NextCell(c))
            probes.insert(probes.end(), {Narrow(c->data->name), Narrow(c->data->title)});
        for (const std::string& probe : probes) {
            EXPECT_EQ(model->FindElementAttList(N(probe)), walkList(model->ElementAttLists(), probe))
                << step.what << ": " << probe;
            EXPECT_EQ(model->FindNotationAttList(N(probe)), walkList(model->NotationAttLists(), probe))
                << step.what << ": " << probe;
            EXPECT_EQ(model->FindAttributeByTitle(N(probe)), walkShared(probe)) << step.what << ": " << probe;
        }
    }
    // The second "role" shared the first; the "id" titled as another attribute did not share the
    // retitled one and came in under its name.
    std::vector<std::string> shared;
    for (auto* c = model->SharedAttributes().FirstCell(); c; c = model->SharedAttributes().NextCell(c))
        shared.push_back(Narrow(c->data->name) + ":" + Narrow(c->data->title));
    EXPECT_EQ(shared, (std::vector<std::string>{"id:Identifier", "role:role", "format:format", "id:id"}));
}

} // namespace
