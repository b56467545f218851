// Models as token streams: the writer's tokens, the builder's model, and write -> read -> write.
#include "io/builder.h"
#include "io/writer.h"
#include "model_fixture.h"
#include "stream_fixture.h"

#include <filesystem>
#include <fstream>

namespace {

class ModelStream : public ModelFixture {
  protected:
    // The model as units, through the copying engine into a memory sink.
    static Units Write(Model& m, bool withComments = true) {
        ModelTokenSource source(&m, withComments);
        MemoryTokenSink sink;
        PumpStateFactory engine(m.Syntax());
        TokenPump pump(&engine, &source, &sink, nullptr, m.Syntax());
        EXPECT_EQ(pump.Run(nullptr), 1);
        Units units(sink.UnitCount());
        size_t n = units.size();
        sink.CopyUnits(units.data(), &n);
        return units;
    }
    // A model built from units; the pump's error count in *errors.
    static std::unique_ptr<Model> Read(const Units& units, bool noLookup = false, int* errors = nullptr,
                                       bool* damaged = nullptr, uint16_t options = kModelFileOptions) {
        auto m = std::make_unique<Model>();
        MemoryTokenSource source;
        source.SetUnits(units.data(), units.size());
        ModelBuilder builder(m.get(), nullptr, noLookup, true, options);
        PumpStateFactory engine(m->Syntax());
        TokenPump pump(&engine, &source, &builder, nullptr, m->Syntax());
        pump.Run(nullptr);
        if (errors) *errors = pump.ErrorCount();
        if (damaged) *damaged = builder.Damaged();
        return m;
    }
    // A paste: no lookup, and parameter-entity definitions that nothing uses are dropped.
    static std::unique_ptr<Model> Paste(const Units& units, int* errors, bool* damaged) {
        auto m = std::make_unique<Model>();
        MemoryTokenSource source;
        source.SetUnits(units.data(), units.size());
        ModelBuilder builder(m.get(), nullptr, true, false, kModelFileOptions);
        PumpStateFactory engine(m->Syntax());
        TokenPump pump(&engine, &source, &builder, nullptr, m->Syntax());
        pump.Run(nullptr);
        *errors = pump.ErrorCount();
        *damaged = builder.Damaged();
        return m;
    }
    static void Both(Model& m) {
        m.documentTypeFlag = 1;
        m.allDefinitionsFlag = 1;
    }
    static Attribute* NewAttribute(const std::string& name, uint16_t declared, uint16_t kind,
                                   std::vector<std::string> allowed = {},
                                   std::vector<std::string> defaults = {}) {
        auto* a = new Attribute;
        a->name = N(name);
        a->declaredValue = declared;
        a->defaultKind = kind;
        for (auto& v : allowed)
            a->allowedValues.Append(new XString(N(v)));
        for (auto& v : defaults)
            a->defaultValues.Append(new XString(N(v)));
        return a;
    }
    static PtrRing<XString>* Lines(std::initializer_list<const char*> lines) {
        auto* ring = new PtrRing<XString>;
        for (const char* l : lines)
            ring->Append(new XString(N(l)));
        return ring;
    }
};

TEST_F(ModelStream, TheSmallestModelIsWrittenExactly) {
    DefNode* doc = Def("doc", "G(#PCDATA)");
    model->SetRoot(N("doc"));
    doc->title.Clear();
    doc->SetOmitTag(0);
    Both(*model);
    Units expected = Join({Named(kTokRootName, "doc"),
                           {kTokBeginDefinition, kTokOmitTag, 0, kTokPcdata, kTokGeneric, 1},
                           Named(kTokDefinitionName, "doc"),
                           {kTokEndDefinition, kTokEndDeclarations, kTokEnd}});
    EXPECT_EQ(Write(*model), expected);

    // The same through a model file, byte for byte.
    auto dir = std::filesystem::temp_directory_path() / ("modelstream_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "doc.mbf").string();
    {
        ModelTokenSource source(model.get(), true);
        FileTokenSink sink;
        ASSERT_EQ(sink.Open(path.c_str()), 1);
        PumpStateFactory engine(model->Syntax());
        TokenPump pump(&engine, &source, &sink, nullptr, model->Syntax());
        ASSERT_EQ(pump.Run(nullptr), 1);
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string want;
    for (uint16_t u : expected)
        want += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    EXPECT_EQ(bytes, want);

    Model read;
    FileTokenSource source(4096);
    ASSERT_EQ(source.Open(path.c_str()), 1);
    ModelBuilder builder(&read, nullptr, false, true, kModelFileOptions);
    PumpStateFactory engine(read.Syntax());
    TokenPump pump(&engine, &source, &builder, nullptr, read.Syntax());
    ASSERT_EQ(pump.Run(nullptr), 1);
    EXPECT_EQ(Narrow(read.RootName()), "doc");
    EXPECT_EQ(TreeText(read.Root()->FirstContent()), "t1(t12)");
    std::filesystem::remove_all(dir);
}

TEST_F(ModelStream, EveryDeclarationKindSurvivesWriteReadWrite) {
    model->SetTitle(N("Sample DTD"));
    model->comments = Lines({"first line", "second line"});
    Def("%inline", "(#PCDATA|em|%link)*");
    Def("%link", "(a|xref)");
    DefNode* book = Def("book", "G((title, (chapter|appendix)+, %inline?) -(book) +(note))");
    model->SetRoot(N("book"));
    book->comments = Lines({"The whole book."});
    Def("chapter", "G((title, para*))");
    Def("title", "G(RCDATA)");
    Def("para", "G(CDATA)");
    Def("appendix", "G(ANY)");
    Def("note", "G(EMPTY)");
    Def("em", "G((#PCDATA))");
    Def("a", "G((#PCDATA))");
    Def("xref", "G(EMPTY)");
    Def("orphan", "G((#PCDATA))"); // not reachable: kept by the all-definitions flag

    AttList* list = model->GetAttList(true, N("common"));
    const std::pair<uint16_t, uint16_t> kinds[] = {
        {kValueCdata, kDefaultImplied},    {kValueName, kDefaultRequired},
        {kValueNames, kDefaultCurrent},    {kValueNmtoken, kDefaultConref},
        {kValueNmtokens, kDefaultImplied}, {kValueNumber, kDefaultImplied},
        {kValueNumbers, kDefaultImplied},  {kValueNutoken, kDefaultImplied},
        {kValueNutokens, kDefaultImplied}, {kValueEntity, kDefaultImplied},
        {kValueEntities, kDefaultImplied}, {kValueId, kDefaultImplied},
        {kValueIdref, kDefaultImplied},    {kValueIdrefs, kDefaultImplied},
    };
    int i = 0;
    for (auto [declared, kind] : kinds) {
        Attribute* a = NewAttribute("a" + std::to_string(i++), declared, kind);
        model->AddAttributeToList(&a, list);
    }
    Attribute* group = NewAttribute("size", kValueNameGroup, kDefaultValue, {"small", "large"}, {"small"});
    model->AddAttributeToList(&group, list);
    Attribute* fixed = NewAttribute("version", kValueCdata, kDefaultFixed, {}, {"4.1"});
    fixed->comments = Lines({"The version."});
    model->AddAttributeToList(&fixed, list);
    Attribute* format = NewAttribute("format", kValueNotation, kDefaultImplied, {"gif", "eps"});
    model->AddAttributeToList(&format, list);
    model->AttachElementToAttList(N("book"), list);
    model->AttachElementToAttList(N("chapter"), list);
    list->SetElementMemberLinks();

    Notation* gif = model->GetNotation(N("gif"));
    gif->publicId = N("+//ISBN 0-7923-9432-1::Graphic Notation//NOTATION CompuServe GIF//EN");
    gif->hasPublic = 1;
    Notation* eps = model->GetNotation(N("eps"));
    eps->systemId = N("eps.exe");
    eps->hasSystem = 1;
    AttList* notationList = model->GetAttList(false, N("graphic data"));
    Attribute* dpi = NewAttribute("dpi", kValueNumber, kDefaultValue, {}, {"300"});
    model->AddAttributeToList(&dpi, notationList);
    model->AttachNotationToAttList(N("gif"), notationList);

    struct EntitySpec {
        const char* name;
        bool parameter;
        uint32_t kind;
        const char* text;
        const char* publicId;
        const char* systemId;
    };
    const EntitySpec entities[] = {
        {"#DEFAULT", false, kEntityText, "", nullptr, nullptr},
        {"amp", false, kEntityCdataText, "&#38;", nullptr, nullptr},
        {"ldquo", false, kEntitySdataText, "[ldquo ]", nullptr, nullptr},
        {"pi", false, kEntityPiText, "page-break", nullptr, nullptr},
        {"text", false, kEntityText, "line one\r\n<b>two</b>", nullptr, nullptr},
        {"ISOlat1", true, kEntityNone, nullptr, "ISO 8879:1986//ENTITIES Added Latin 1//EN", nullptr},
        {"chap1", false, kEntitySubdoc, nullptr, nullptr, "chap1.sgm"},
        {"logo", false, kEntityNdata, nullptr, "-//Zelta//NONSGML Logo//EN", "logo.gif"},
        {"table", false, kEntityCdata, nullptr, nullptr, "t.txt"},
        {"sym", false, kEntitySdata, nullptr, nullptr, "sym.dat"},
    };
    for (const EntitySpec& s : entities) {
        Entity* e = model->GetEntity(N(s.name), s.parameter);
        e->kind = s.kind;
        if (s.text) {
            e->text = N(s.text);
            e->hasText = 1;
        }
        if (s.publicId) {
            e->publicId = N(s.publicId);
            e->hasPublic = 1;
        }
        if (s.systemId) {
            e->systemId = N(s.systemId);
            e->hasSystem = 1;
        }
    }
    Entity* logo = model->FindEntity(N("logo"), false);
    logo->notation = gif;
    auto* width = new DataAttribute;
    width->name = N("width");
    width->values.Append(new XString(N("200")));
    logo->dataAttributes.Append(width);
    model->FindEntity(N("chap1"), false)->notation = eps; // never written for kind 4
    model->AddExternalParamEntity(model->FindEntity(N("ISOlat1"), true), nullptr);
    Both(*model);

    Units first = Write(*model);
    int errors = -1;
    bool damaged = true;
    auto read = Read(first, false, &errors, &damaged);
    EXPECT_EQ(errors, 0);
    EXPECT_FALSE(damaged);
    Both(*read);
    Units second = Write(*read);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Dump(*read, true), Dump(*model, true));
    EXPECT_EQ(Narrow(read->Title()), "Sample DTD");
    EXPECT_EQ(read->FindEntity(N("chap1"), false)->notation, nullptr);
    ASSERT_NE(read->FindEntity(N("logo"), false)->notation, nullptr);
    EXPECT_EQ(read->FindEntity(N("text"), false)->text.Length(), 20);
    EXPECT_EQ(read->ExternalParamEntities().Count(), 1u);
}

TEST_F(ModelStream, WriterChoices) {
    Def("top", "G((used))");
    Def("used", "G(EMPTY)");
    Def("unused", "G(EMPTY)");
    model->SetRoot(N("top"));
    AttList* list = model->GetAttList(true, N("only unused"));
    Attribute* a = NewAttribute("x", kValueCdata, kDefaultImplied);
    model->AddAttributeToList(&a, list);
    model->AttachElementToAttList(N("unused"), list);
    list->SetElementMemberLinks();
    model->GetEntity(N("#DEFAULT"), false)->hasText = 1;
    model->documentTypeFlag = 0;
    model->allDefinitionsFlag = 0;
    auto contains = [](const Units& u, const Units& part) {
        return std::search(u.begin(), u.end(), part.begin(), part.end()) != u.end();
    };
    Units units = Write(*model, false);
    EXPECT_FALSE(contains(units, Named(kTokDefinitionName, "unused")));
    EXPECT_FALSE(contains(units, {kTokBeginAttList}));
    EXPECT_NE(units.front(), kTokRootName);
    EXPECT_FALSE(contains(units, {kTokEndDeclarations}));
    EXPECT_FALSE(contains(units, {kTokTitle})) << "no titles without comments";
    EXPECT_TRUE(contains(units, {kTokDefaultEntity, kTokEntityText, 0, kTokEndEntity}));

    model->allDefinitionsFlag = 1;
    model->documentTypeFlag = 1;
    units = Write(*model, false);
    EXPECT_TRUE(contains(units, Named(kTokDefinitionName, "unused")));
    EXPECT_TRUE(contains(units, Named(kTokElementMember, "unused")));
    EXPECT_EQ(units.front(), kTokRootName);

    Model empty;
    ModelTokenSource source(&empty, true);
    EXPECT_EQ(source.Progress(100), -1);
}

TEST_F(ModelStream, BuilderEdgeCases) {
    auto def = [](const std::string& name, Units content) {
        return Join({{kTokBeginDefinition}, content, Named(kTokDefinitionName, name), {kTokEndDefinition}});
    };
    // A second declaration of an element keeps the first content model.
    auto m = Read(
        Join({def("a", {kTokPcdata, kTokGeneric, 1}), def("a", {kTokEmpty, kTokGeneric, 1}), {kTokEnd}}));
    EXPECT_EQ(TreeText(m->Root()->FirstContent()), "t1(t12)");

    // A group of no members stays as an empty group.
    m = Read(Join({def("e", {kTokSequence, 0, kTokGeneric, 1}), {kTokEnd}}));
    EXPECT_EQ(TreeText(m->Root()->FirstContent()), "t1(t5)");

    // The declarations inside an external parameter entity are skipped, the reference recorded.
    Units external = Join({Named(kTokParamEntity, "mods"),
                           Named(kTokEntitySystem, "mods.ent"),
                           {kTokEndEntity},
                           Named(kTokBeginParamRef, "mods"),
                           def("hidden", {kTokEmpty, kTokGeneric, 1}),
                           Named(kTokEndParamRef, "mods"),
                           def("seen", {kTokEmpty, kTokGeneric, 1}),
                           {kTokEnd}});
    m = Read(external);
    EXPECT_EQ(m->Elements().FindByName(N("hidden"), m->Syntax()->generalNames), nullptr);
    EXPECT_NE(m->Elements().FindByName(N("seen"), m->Syntax()->generalNames), nullptr);
    EXPECT_EQ(m->ExternalParamEntities().Count(), 1u);
    m = Read(external, true); // without lookup the declarations come in
    EXPECT_NE(m->Elements().FindByName(N("hidden"), m->Syntax()->generalNames), nullptr);
    EXPECT_EQ(m->ExternalParamEntities().Count(), 0u);

    // Without a title the first comment line is the title, cut before 64 units.
    std::string comment =
        "A long description of the element that goes on well past the sixty-four unit limit";
    Units commented =
        Join({{kTokBeginDefinition, kTokBeginComment, kTokCommentText, static_cast<uint16_t>(comment.size())},
              Units(comment.begin(), comment.end()),
              {kTokEndComment, kTokEmpty, kTokGeneric, 1},
              Named(kTokDefinitionName, "d"),
              {kTokEndDefinition, kTokEnd}});
    m = Read(commented);
    EXPECT_EQ(Narrow(m->Root()->title), "A long description of the element that goes on well past the");
    ASSERT_NE(m->Root()->comments, nullptr);
    EXPECT_EQ(Narrow(*m->Root()->comments->First()), comment);

    // A parameter entity used as a whole group folds into a reference and takes the group.
    Units folded = Join({{kTokBeginDefinition, kTokBeginContent},
                         Named(kTokReference, "x"),
                         Named(kTokBeginParamRef, "pe"),
                         Named(kTokReference, "a"),
                         Named(kTokReference, "b"),
                         {kTokSelection, 2},
                         Named(kTokEndParamRef, "pe"),
                         {kTokZeroOrMore, kTokSequence, 2, kTokGeneric, 1},
                         Named(kTokDefinitionName, "r"),
                         {kTokEndDefinition, kTokEnd}});
    m = Read(folded, true);
    EXPECT_EQ(TreeText(m->Root()->FirstContent()), "t1(t5(@x t3(&%pe)))");
    DefNode* pe = m->ParamEntities().FindByName(N("%pe"), m->Syntax()->entityNames);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(TreeText(pe->FirstContent()), "t6(@a @b)");
}

TEST_F(ModelStream, DamagedStreamsAreRejectedWithoutReadingBelowTheStack) {
    const Units damaged[] = {
        {kTokSequence, 5, kTokEnd},                            // more members than items
        {kTokEndDefinition, kTokEndDefinition, kTokEnd},       // ends without begins
        {kTokOneOrMore, kTokEnd},                              // an occurrence of nothing
        Join({{kTokEndAttribute, kTokEndAttList}, {kTokEnd}}), // attribute ends without lists
        Join({{kTokPcdata},
              Named(kTokDefinitionName, "x"),
              {kTokEndDefinition, kTokEndDefinition},
              {kTokEnd}}),
        // An attribute end with nothing at all below the attribute (both markers used up).
        Join({{kTokBeginDefinition},
              Named(kTokDefinitionName, "x"),
              {kTokEndDefinition},
              Named(kTokDefinitionName, "y"),
              {kTokEndDefinition},
              Named(kTokAttributeName, "a"),
              {kTokEndAttribute, kTokEnd}}),
        // A list holds one kind of member: elements after a notation, a notation after elements.
        Join({{kTokBeginAttList},
              Named(kTokNotationMember, "gif"),
              Named(kTokElementMember, "e"),
              {kTokEndAttList, kTokEnd}}),
        Join({{kTokBeginAttList},
              Named(kTokAttributeName, "a"),
              {kTokValueCdata, kTokImplied, kTokEndAttribute},
              Named(kTokElementMember, "e"),
              Named(kTokNotationMember, "gif"),
              {kTokEndAttList, kTokEnd}}),
    };
    for (const Units& units : damaged) {
        for (bool paste : {false, true}) {
            int errors = 0;
            bool isDamaged = false;
            auto m = paste ? Paste(units, &errors, &isDamaged) : Read(units, false, &errors, &isDamaged);
            EXPECT_TRUE(isDamaged);
            EXPECT_EQ(errors, 1) << "one message, and the caller discards the model";
            for (const PtrRing<AttList>* lists : {&m->ElementAttLists(), &m->NotationAttLists()})
                for (auto* c = lists->FirstCell(); c; c = lists->NextCell(c))
                    EXPECT_LE(c->data->members.Count(), 1u) << "no list of mixed members";
        }
    }
}

TEST_F(ModelStream, AStreamEndingInsideADeclarationLeavesNothingBehind) {
    // The stream ends while an unused parameter-entity definition is on the stack, with loose
    // content and an attribute still open: the paste drops the definition and the rest.
    const Units cases[] = {
        Join({{kTokBeginDefinition}, Named(kTokDefinitionName, "%x"), {kTokEnd}}),
        Join({{kTokBeginDefinition, kTokBeginContent}, Named(kTokReference, "%x"), {kTokPcdata, kTokEnd}}),
        Join({{kTokBeginDefinition},
              Named(kTokDefinitionName, "%x"),
              {kTokBeginAttList},
              Named(kTokAttributeName, "a"),
              {kTokEnd}}),
    };
    for (const Units& units : cases) {
        int errors = -1;
        bool damaged = true;
        auto m = Paste(units, &errors, &damaged);
        EXPECT_EQ(errors, 0);
        EXPECT_FALSE(damaged);
        EXPECT_EQ(m->ParamEntities().Count(), 0u);
        EXPECT_NE(m->Root(), nullptr);
    }
}

} // namespace
