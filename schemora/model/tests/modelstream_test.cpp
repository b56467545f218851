// Models as token streams: the writer's tokens, the builder's model, and write -> read -> write.
#include "io/builder.h"
#include "io/writer.h"
#include "model_fixture.h"
#include "stream_fixture.h"

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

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
    // The model saved as a model file: the pump's result (0 when the file would not open).
    static int SaveFile(Model& m, const std::string& path) {
        ModelTokenSource source(&m, true);
        FileTokenSink sink;
        if (!sink.Open(path.c_str())) return 0;
        PumpStateFactory engine(m.Syntax());
        return TokenPump(&engine, &source, &sink, nullptr, m.Syntax()).Run(nullptr);
    }
    // A model file opened into `m`: the pump's result; its error count and damage in *errors and
    // *damaged.
    static int OpenFile(Model& m, const std::string& path, int* errors = nullptr, bool* damaged = nullptr) {
        FileTokenSource source(4096);
        if (!source.Open(path.c_str())) return 0;
        ModelBuilder builder(&m, nullptr, false, true, kModelFileOptions);
        PumpStateFactory engine(m.Syntax());
        TokenPump pump(&engine, &source, &builder, nullptr, m.Syntax());
        int run = pump.Run(nullptr);
        if (errors) *errors = pump.ErrorCount();
        if (damaged) *damaged = builder.Damaged();
        return run;
    }
    static std::string FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A model from units that open without an error and without damage.
    static std::unique_ptr<Model> ReadClean(const Units& units) {
        int errors = 0;
        bool damaged = false;
        auto m = Read(units, false, &errors, &damaged);
        EXPECT_FALSE(damaged);
        EXPECT_EQ(errors, 0);
        return m;
    }
    // An element (or, named with "%", a parameter entity) declared with the content given.
    static Units Declaration(const std::string& name, Units content) {
        return Join({{kTokBeginDefinition, kTokBeginContent},
                     content,
                     Named(kTokDefinitionName, name),
                     {kTokEndDefinition}});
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
    // Declarations after an element definition: what holds of the model opened holds once it is
    // saved and opened again, and it saves the same.
    static void ReopensAsOpened(const Units& declarations, const std::function<bool(Model&)>& holds);
    // Whether the shared attribute of that title is the one of that name.
    static bool HeldBy(Model& m, const char* title, const char* name) {
        Attribute* holder = m.FindAttributeByTitle(N(title));
        return holder && Narrow(holder->name) == name;
    }
    static PtrRing<XString>* Lines(std::initializer_list<const char*> lines) {
        auto* ring = new PtrRing<XString>;
        for (const char* l : lines)
            ring->Append(new XString(N(l)));
        return ring;
    }
};

// Both streams around their first difference, printable units as text.
std::string AroundDifference(const Units& a, const Units& b) {
    size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    std::string text;
    for (const Units* units : {&a, &b}) {
        text += "\n";
        for (size_t k = at > 30 ? at - 30 : 0; k < units->size() && k < at + 30; ++k) {
            uint16_t u = (*units)[k];
            text += (k == at ? "[" : "") + (u >= 32 && u < 127 ? std::string(1, static_cast<char>(u))
                                                               : "<" + std::to_string(u) + ">");
        }
    }
    return text;
}

void ModelStream::ReopensAsOpened(const Units& declarations, const std::function<bool(Model&)>& holds) {
    Units stream = Join({{kTokBeginDefinition, kTokEmpty, kTokGeneric, 1},
                         Named(kTokDefinitionName, "e"),
                         {kTokEndDefinition},
                         declarations,
                         {kTokEnd}});
    int errors = 0;
    bool damaged = false;
    auto opened = Read(stream, false, &errors, &damaged);
    ASSERT_FALSE(damaged);
    ASSERT_EQ(errors, 0);
    EXPECT_TRUE(holds(*opened));
    Both(*opened);
    Units saved = Write(*opened);
    auto again = Read(saved, false, &errors, &damaged);
    ASSERT_FALSE(damaged);
    EXPECT_TRUE(holds(*again));
    Both(*again);
    EXPECT_EQ(Write(*again), saved) << AroundDifference(saved, Write(*again));
}

// Texts from a stream are read as the standard representation reads its bytes: units above a
// byte and "&#n;" are references, the bytes 0x80-0x9F are cp1252, a 0 unit is dropped.
TEST_F(ModelStream, TextUnitsAreReadAsTheStandardRepresentation) {
    struct Case {
        Units in, want;
    };
    const Case cases[] = {
        {{'a', ' ', 'Z', '\t', '\n', 0xE9, 0xFF, 0x7F}, {'a', ' ', 'Z', '\t', '\n', 0xE9, 0xFF, 0x7F}},
        {{'x', '&', '#', '6', '5', ';', 'y'}, {'x', 'A', 'y'}},
        {{'&', 'a', 'm', 'p', ';'}, {'&', 'a', 'm', 'p', ';'}},
        {{'a', 0x80, 0x97, 'b'}, {'a', 0x20AC, 0x2014, 'b'}},
        {{0x2014, 'c', 0x0100}, {0x2014, 'c', 0x0100}},
        {{'a', 0, 'b'}, {'a', 'b'}},
        // Longer texts are tested in blocks: a reference before, within and after the first one.
        {Join({{'&', '#', '6', '5', ';'}, Units(20, 'a')}), Join({{'A'}, Units(20, 'a')})},
        {Join({Units(14, 'a'), {'&', '#', '6', '5', ';'}, Units(14, 'a')}),
         Join({Units(14, 'a'), {'A'}, Units(14, 'a')})},
        {Join({Units(33, 'a'), {0x2014}}), Join({Units(33, 'a'), {0x2014}})},
        {{}, {}},
    };
    for (const Case& c : cases) {
        XString out;
        ASSERT_TRUE(DecodeTextUnits(model->Syntax(), c.in.data(), c.in.size(), out));
        EXPECT_EQ(Units(out.Data(), out.Data() + out.Length()), c.want) << c.in.size();
        EXPECT_EQ(out.Data()[out.Length()], 0);
    }
    Units tooLong(0xFFFF, 'a');
    XString out;
    EXPECT_FALSE(DecodeTextUnits(model->Syntax(), tooLong.data(), tooLong.size(), out));
}

// Texts go into a stream as the standard representation writes them: cp1252 bytes, other units,
// control characters and an ampersand before '#' as "&#n;"; each reads back as it was.
TEST_F(ModelStream, TextUnitsAreWrittenAsTheStandardRepresentation) {
    auto text = [](const char* ascii) { return Units(ascii, ascii + std::strlen(ascii)); };
    struct Case {
        Units in, want;
    };
    const Case cases[] = {
        {text("aZ ~0.-_"), text("aZ ~0.-_")},
        {{'x', '&', '#', 'y'}, text("x&#38;#y")},
        {text("&a;"), text("&a;")},
        {text("p\n\t&#x&"), text("p\n\t&#38;#x&")},
        {{'a', 0x01, 'b'}, text("a&#1;b")},
        {{'\t', '\n', 0x0D, 'c'}, {'\t', '\n', 0x0D, 'c'}},
        {{0x7F}, text("&#127;")},
        {{0xE9, 0xFF, 0x2014, 0x20AC}, {0xE9, 0xFF, 0x97, 0x80}},
        {{'d', 0x0100}, text("d&#256;")},
        // Longer texts are tested in blocks: what needs a reference before, across the end of and
        // after the first one.
        {Join({{0x01}, text("abcdefghijklmnopqrst")}), text("&#1;abcdefghijklmnopqrst")},
        {text("abcdefghijklmno&#pqrst"), text("abcdefghijklmno&#38;#pqrst")},
        {Join({text("abcdefghijklmnopqrstuvwxyz0123456789"), {0x7F}}),
         text("abcdefghijklmnopqrstuvwxyz0123456789&#127;")},
        {text("abcdefghijklmnopqrst\n\t&b"), text("abcdefghijklmnopqrst\n\t&b")},
        {{}, {}},
    };
    for (const Case& c : cases) {
        XString in(nullptr, c.in.data(), static_cast<uint16_t>(c.in.size()));
        Units out{0xFFFF}; // appended after what is there
        AppendTextUnits(model->Syntax(), in, out);
        EXPECT_EQ(out, Join({{0xFFFF}, c.want})) << c.in.size();
        XString back;
        ASSERT_TRUE(DecodeTextUnits(model->Syntax(), out.data() + 1, out.size() - 1, back));
        EXPECT_EQ(Units(back.Data(), back.Data() + back.Length()), c.in) << c.in.size();
    }
}

// Whether a text goes over as it is is decided for names a few units at a time: one unit put
// in each place of texts of several lengths (in every lane, and in the last units that are read
// twice) decides alone, as does an ampersand only before '#'.
TEST_F(ModelStream, EachUnitDecidesWhetherATextGoesOverAsItIs) {
    struct Case {
        uint16_t unit;
        bool asItIs;
    };
    const Case cases[] = {{' ', true},     {'~', true},     {'\t', true},    {'\n', true},
                          {'\r', true},    {'&', true},     {0x1F, false},   {0x00, false},
                          {0x7F, false},   {0x80, false},   {0xE9, false},   {0x7FFF, false},
                          {0x8000, false}, {0x801F, false}, {0x807F, false}, {0xFFFF, false}};
    for (size_t length = 1; length <= 13; ++length) {
        Units plain(length, 'a');
        EXPECT_TRUE(TextUnitsAsTheyAre(model->Syntax(), XString(nullptr, plain.data(), uint16_t(length))));
        for (size_t at = 0; at < length; ++at) {
            for (const Case& c : cases) {
                Units in = plain;
                in[at] = c.unit;
                EXPECT_EQ(TextUnitsAsTheyAre(model->Syntax(), XString(nullptr, in.data(), uint16_t(length))),
                          c.asItIs)
                    << std::hex << c.unit << " at " << std::dec << at << " of " << length;
            }
            if (at + 1 < length) {
                Units in = plain;
                in[at] = '&';
                in[at + 1] = '#';
                EXPECT_FALSE(
                    TextUnitsAsTheyAre(model->Syntax(), XString(nullptr, in.data(), uint16_t(length))))
                    << "&# at " << at << " of " << length;
            }
        }
    }
}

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
    ASSERT_EQ(SaveFile(*model, path), 1);
    std::string want;
    for (uint16_t u : expected)
        want += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    EXPECT_EQ(FileBytes(path), want);

    Model read;
    ASSERT_EQ(OpenFile(read, path), 1);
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

// After a model file opens, a parameter entity is marked used exactly when a reference to it
// stands in the content of a definition: wherever the reference came from (a name, a folded
// expansion, one folded into another entity's content, a copy for a second name) and not when it
// was dropped with a second declaration's content.
TEST_F(ModelStream, ParameterEntitiesAreMarkedUsedWhereTheirReferencesStand) {
    auto def = Declaration;
    auto fold = [](const std::string& pe, Units expansion) {
        return Join({Named(kTokBeginParamRef, pe), expansion, Named(kTokEndParamRef, pe)});
    };
    struct Case {
        const char* what;
        Units stream;
        const char* marked; // the parameter entities marked, in list order
    };
    const Case cases[] = {
        {"a reference by name", def("r", Join({Named(kTokReference, "%p"), {kTokGeneric, 1}})), "%p"},
        {"a folded expansion",
         def("r",
             Join(
                 {Named(kTokReference, "x"),
                  fold("p", Join({Named(kTokReference, "a"), Named(kTokReference, "b"), {kTokSelection, 2}})),
                  {kTokSequence, 2, kTokGeneric, 1}})),
         "%p"},
        {"an expansion folded inside another entity's expansion",
         def("r", Join({Named(kTokReference, "x"),
                        fold("outer", Join({fold("inner", Join({Named(kTokReference, "a"),
                                                                Named(kTokReference, "b"),
                                                                {kTokSelection, 2}})),
                                            {kTokSequence, 1}})),
                        {kTokSequence, 2, kTokGeneric, 1}})),
         "%inner %outer"},
        {"inside a parameter entity's own declaration",
         Join({def("%outer", Join({Named(kTokReference, "x"),
                                   fold("inner", Named(kTokReference, "a")),
                                   {kTokSequence, 2}})),
               def("r", Join({Named(kTokReference, "%outer"), {kTokGeneric, 1}}))}),
         "%outer %inner"},
        {"a copy for a second name of a declaration",
         Join({def("a", {kTokEmpty}),
               {kTokBeginDefinition, kTokBeginContent},
               Named(kTokReference, "%p"),
               Units{kTokGeneric, 1},
               Named(kTokDefinitionName, "b"),
               Named(kTokDefinitionName, "a"),
               Units{kTokEndDefinition}}),
         "%p"},
        {"only in a second declaration's content, which is dropped",
         Join({def("r", {kTokEmpty}), def("r", Join({Named(kTokReference, "%p"), {kTokGeneric, 1}}))}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto opened = ReadClean(Join({c.stream, {kTokEnd}}));
        std::set<const DefNode*> referenced;
        for (ModelDefList* list : {&opened->Elements(), &opened->ParamEntities()})
            for (DefNode* d = list->Head(); d; d = DefList::After(d))
                for (ContentNode* n = NextInContent(d, d); n; n = NextInContent(n, d))
                    if (n->Type() == kTypeParamRef) referenced.insert(static_cast<RefNode*>(n)->Definition());
        std::string marked;
        for (DefNode* d = opened->ParamEntities().Head(); d; d = DefList::After(d)) {
            EXPECT_EQ(d->mark != 0, referenced.count(d) != 0) << Narrow(d->name);
            if (d->mark) marked += (marked.empty() ? "" : " ") + Narrow(d->name);
        }
        EXPECT_EQ(marked, c.marked);
    }
}

// The elements that attribute lists name, declared or not, with content or without, end in the
// order that declarations and references gave them: declared ones first, in declaration order.
TEST_F(ModelStream, AttributeListMembersKeepTheOrderOfTheElements) {
    auto def = Declaration;
    auto attlist = [](std::initializer_list<const char*> members) {
        Units u{kTokBeginAttList};
        for (const char* m : members)
            u = Join({u, Named(kTokElementMember, m)});
        return Join({u,
                     Named(kTokAttributeName, "id"),
                     {kTokValueCdata, kTokImplied, kTokEndAttribute, kTokEndAttList}});
    };
    Units stream = Join(
        {def("r",
             Join({Named(kTokReference, "x"), Named(kTokReference, "z"), {kTokSequence, 2, kTokGeneric, 1}})),
         def("a", {kTokEmpty, kTokGeneric, 1}),
         attlist({"z", "a", "r", "q"}),
         def("b", Join({Named(kTokReference, "w"), {kTokGeneric, 1}})),
         attlist({"b", "w", "x"}),
         {kTokEnd}});
    auto opened = ReadClean(stream);
    std::string order;
    for (DefNode* d = opened->Elements().Head(); d; d = DefList::After(d))
        order += Narrow(d->name) + (d->attList ? "+ " : " ");
    EXPECT_EQ(order, "r+ a+ b+ x+ w+ q+ z+ ");
}

// Every element that one declaration names keeps the start tag of declared content: those named
// after the first take its code through the same rule, and save and reopen as they were.
TEST_F(ModelStream, ElementsNamedTogetherKeepTheStartTagOfDeclaredContent) {
    Units stream = Join({{kTokBeginDefinition, kTokOmitTag, 3, kTokRcdata},
                         Named(kTokDefinitionName, "%pe"),
                         Named(kTokDefinitionName, "e"),
                         Named(kTokDefinitionName, "f"),
                         {kTokEndDefinition, kTokEnd}});
    int errors = 0;
    bool damaged = false;
    auto opened = Read(stream, false, &errors, &damaged);
    ASSERT_FALSE(damaged);
    for (const char* name : {"e", "f"}) {
        DefNode* d = opened->Elements().FindByName(N(name), opened->Syntax()->generalNames);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->omitTag, 1) << name;
    }
    Units saved = Write(*opened);
    auto again = Read(saved, false, &errors, &damaged);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(Write(*again), saved) << AroundDifference(saved, Write(*again));
}

// An occurrence that the stream applies to a parameter-entity reference's markers alone holds
// nothing once the markers go: it goes too, so that what opens cleanly saves into a stream that
// opens cleanly again and saves to the same units.
TEST_F(ModelStream, AnOccurrenceOfReferenceMarkersAloneIsDropped) {
    struct Case {
        const char* what;
        Units content;
        const char* tree;
    };
    const Case cases[] = {
        {"begin marker as the item of a sequence",
         Join({Named(kTokReference, "x"),
               Named(kTokBeginParamRef, "pe"),
               {kTokOneOrMore, kTokSequence, 2, kTokGeneric, 1}}),
         "t1(t5(@x))"},
        {"nested occurrences of a begin marker",
         Join({Named(kTokReference, "x"),
               Named(kTokBeginParamRef, "pe"),
               {kTokZeroOrOne, kTokOneOrMore, kTokSelection, 2, kTokGeneric, 1}}),
         "t1(t6(@x))"},
        {"end marker with nothing below it",
         Join({Named(kTokEndParamRef, "pe"),
               {kTokZeroOrMore},
               Named(kTokReference, "x"),
               {kTokSequence, 2, kTokGeneric, 1}}),
         "t1(t5(@x))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Units stream = Join({{kTokBeginDefinition, kTokBeginContent},
                             c.content,
                             Named(kTokDefinitionName, "r"),
                             {kTokEndDefinition, kTokEnd}});
        int errors = 0;
        bool damaged = false;
        auto opened = Read(stream, false, &errors, &damaged);
        ASSERT_FALSE(damaged);
        ASSERT_EQ(errors, 0);
        EXPECT_EQ(TreeText(opened->Root()->FirstContent()), c.tree);
        Both(*opened);
        Units saved = Write(*opened);
        auto again = Read(saved, false, &errors, &damaged);
        ASSERT_FALSE(damaged) << "the saved model opens again";
        ASSERT_EQ(errors, 0);
        Both(*again);
        EXPECT_EQ(Write(*again), saved) << "and saves to the same units";
    }
}

// A title that a declaration gives goes to its definition even when a reference made another
// definition before, which took that title from its name. A saved model declares its parameter
// entities first, so their references come before the elements' titles: it opens into the
// titles that were saved. A title taken from a name is held as it is saved, white space trimmed.
TEST_F(ModelStream, DeclaredTitlesGoBeforeTitlesTakenFromNames) {
    auto def = [](const std::string& name, const std::string& title, Units content) {
        return Join({{kTokBeginDefinition},
                     content,
                     Named(kTokTitle, title),
                     Named(kTokDefinitionName, name),
                     {kTokEndDefinition}});
    };
    struct Case {
        const char* what;
        Units stream;
        std::vector<std::string> names;
        const char* titles;
    };
    const Case cases[] = {
        {"an element titled with the name of one a later parameter entity refers to",
         Join({def("x", "t", {kTokEmpty, kTokGeneric, 1}),
               def("%p", "p", Join({Named(kTokReference, "t"), {kTokGeneric, 1}})),
               {kTokEnd}}),
         {"x", "t"},
         "t|t-002"},
        {"two referenced elements declared with each other's names as titles",
         Join(
             {def("%p", "p", Join({Named(kTokReference, "a"), Named(kTokReference, "b"), {kTokSequence, 2}})),
              def("a", "b", {kTokEmpty, kTokGeneric, 1}),
              def("b", "a", {kTokEmpty, kTokGeneric, 1}),
              {kTokEnd}}),
         {"a", "b"},
         "b|a"},
        {"a title that differs from the one held only in case",
         Join({Named(kTokRootName, "doc"), def("Doc", "doc", {kTokEmpty, kTokGeneric, 1}), {kTokEnd}}),
         {"doc", "Doc"},
         "doc-003|doc"},
        {"a title taken from a name with white space, which is saved trimmed",
         Join({def("%p", "p",
                   Join({Named(kTokReference, "a"), Named(kTokReference, " a"), {kTokSequence, 2}})),
               {kTokEnd}}),
         {" a", "a"},
         "a-002|a"},
        {"titles taken from names of white space alone, which are saved as no title",
         Join({def("%p", "p",
                   Join({Named(kTokReference, " "), Named(kTokReference, "  "), {kTokSequence, 2}})),
               {kTokEnd}}),
         {" ", "  "},
         " |  "},
        {"a name of white space alone whose declared title is taken: it takes its first comment "
         "line, as the saved file, which holds no title for it, gives it",
         Join(
             {def("b", "b", {kTokEmpty, kTokGeneric, 1}),
              {kTokBeginDefinition, kTokBeginComment, kTokCommentText, 4, 'N', 'o', 't', 'e', kTokEndComment},
              Named(kTokTitle, "b"),
              Named(kTokDefinitionName, "  "),
              {kTokEndDefinition, kTokEnd}}),
         {"b", "  "},
         "b|Note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int errors = 0;
        bool damaged = false;
        auto opened = Read(c.stream, false, &errors, &damaged);
        ASSERT_FALSE(damaged);
        ASSERT_EQ(errors, 0);
        std::string titles;
        for (const std::string& name : c.names) {
            DefNode* d = opened->Elements().FindByName(N(name), opened->Syntax()->generalNames);
            ASSERT_NE(d, nullptr) << name;
            titles += (titles.empty() ? "" : "|") + Narrow(d->title);
        }
        EXPECT_EQ(titles, c.titles);
        Both(*opened);
        Units saved = Write(*opened);
        auto again = Read(saved, false, &errors, &damaged);
        ASSERT_FALSE(damaged);
        EXPECT_EQ(Dump(*again, true), Dump(*opened, true)) << "the saved model opens into the same model";
        Both(*again);
        EXPECT_EQ(Write(*again), saved) << AroundDifference(saved, Write(*again));
    }
}

// An element that two attribute lists name, one opened inside the other, joins only the first:
// an element has one list, and the saved model names it in one list only.
TEST_F(ModelStream, AnElementNamedByNestedAttributeListsJoinsTheFirst) {
    auto attribute = [](const std::string& name) {
        return Join({Named(kTokAttributeName, name), {kTokValueCdata, kTokImplied, kTokEndAttribute}});
    };
    Units stream = Join({{kTokBeginAttList},
                         attribute("outer"),
                         Named(kTokElementMember, "e"),
                         {kTokBeginAttList},
                         attribute("inner"),
                         Named(kTokElementMember, "e"),
                         {kTokEndAttList, kTokEndAttList, kTokEnd}});
    int errors = 0;
    bool damaged = false;
    auto opened = Read(stream, false, &errors, &damaged);
    ASSERT_FALSE(damaged);
    ASSERT_EQ(errors, 0);
    ASSERT_EQ(opened->ElementAttLists().Count(), 1u) << "the inner list is left without members";
    AttList* list = opened->ElementAttLists().First();
    EXPECT_EQ(list->members.Count(), 1u);
    ASSERT_EQ(list->attributes.Count(), 1u);
    EXPECT_EQ(Narrow(list->attributes.First()->name), "outer");
    DefNode* e = opened->Elements().FindByName(N("e"), opened->Syntax()->generalNames);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->attList, list);
    Both(*opened);
    Units saved = Write(*opened);
    auto again = Read(saved, false, &errors, &damaged);
    ASSERT_FALSE(damaged);
    ASSERT_EQ(again->ElementAttLists().Count(), 1u);
    EXPECT_EQ(again->ElementAttLists().First()->members.Count(), 1u);
    Both(*again);
    EXPECT_EQ(Write(*again), saved) << AroundDifference(saved, Write(*again));
}

// A stream's marks on definitions are its own: an element that an earlier stream made a member
// of a list since removed joins a list of a later stream into the same model.
TEST_F(ModelStream, AnEarlierStreamsMembersJoinALaterStreamsList) {
    auto list = [](const std::string& attribute) {
        return Join({{kTokBeginAttList},
                     Named(kTokAttributeName, attribute),
                     {kTokValueCdata, kTokImplied, kTokEndAttribute},
                     Named(kTokElementMember, "e"),
                     {kTokEndAttList, kTokEnd}});
    };
    auto m = ReadClean(list("first"));
    ASSERT_EQ(m->ElementAttLists().Count(), 1u);
    delete m->RemoveElementAttList(m->ElementAttLists().First());
    DefNode* e = m->Elements().FindByName(N("e"), m->Syntax()->generalNames);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->attList, nullptr);
    Units second = list("second");
    MemoryTokenSource source;
    source.SetUnits(second.data(), second.size());
    {
        ModelBuilder builder(m.get(), nullptr, false, true, kModelFileOptions);
        PumpStateFactory engine(m->Syntax());
        TokenPump(&engine, &source, &builder, nullptr, m->Syntax()).Run(nullptr);
        ASSERT_FALSE(builder.Damaged());
    }
    ASSERT_EQ(m->ElementAttLists().Count(), 1u);
    AttList* joined = m->ElementAttLists().First();
    EXPECT_EQ(joined->members.Count(), 1u);
    EXPECT_EQ(e->attList, joined);
    EXPECT_EQ(Narrow(joined->attributes.First()->name), "second");
}

// An entity's declared title is found by that title: a second entity declared with it keeps
// its own. A title that differs from the name only in case is kept as declared.
TEST_F(ModelStream, AnEntityTitleIsFoundByTitle) {
    auto entity = [](const std::string& name, const std::string& title) {
        return Join({Named(kTokGeneralEntity, name),
                     {kTokEntityText, 1, 'x'},
                     Named(kTokTitle, title),
                     {kTokEndEntity}});
    };
    Units stream = Join({entity("first", "Shared"), entity("second", "Shared"), {kTokEnd}});
    int errors = 0;
    bool damaged = false;
    auto opened = Read(stream, false, &errors, &damaged);
    ASSERT_FALSE(damaged);
    Entity* first = opened->FindEntity(N("first"), false);
    Entity* second = opened->FindEntity(N("second"), false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(opened->FindEntityByTitle(N("Shared")), first);
    EXPECT_EQ(Narrow(second->title), "second");

    Units cased = Join({entity("doc", "Doc"),
                        Named(kTokNotation, "gif"),
                        Named(kTokNotationSystem, "gif.exe"),
                        Named(kTokTitle, "GIF"),
                        {kTokEndNotation, kTokEnd}});
    opened = Read(cased, false, &errors, &damaged);
    ASSERT_FALSE(damaged);
    ASSERT_NE(opened->FindEntity(N("doc"), false), nullptr);
    EXPECT_EQ(Narrow(opened->FindEntity(N("doc"), false)->title), "Doc");
    ASSERT_NE(opened->FindNotationByName(N("gif")), nullptr);
    EXPECT_EQ(Narrow(opened->FindNotationByName(N("gif"))->title), "GIF");
    Units saved = Write(*opened);
    auto again = Read(saved, false, &errors, &damaged);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(Dump(*again, true), Dump(*opened, true)) << "the saved model opens into the same model";
}

// Entities, notations and attributes take titles from names as titles are saved, and one whose
// name is white space alone, which is saved as no title, takes its first comment line as reading
// the saved file gives it: each reopens with the title it was opened with.
TEST_F(ModelStream, TitlesOfEntitiesNotationsAndAttributesReopenAsTheyWere) {
    const Units note = {kTokBeginComment, kTokCommentText, 4, 'N', 'o', 't', 'e', kTokEndComment};
    auto entity = [&](const std::string& name, const std::string& title, bool comment) {
        return Join({Named(kTokGeneralEntity, name),
                     comment ? note : Units{},
                     {kTokEntityText, 1, 'x'},
                     title.empty() ? Units{} : Named(kTokTitle, title),
                     {kTokEndEntity}});
    };
    auto notation = [&](const std::string& name, const std::string& title, bool comment) {
        return Join({Named(kTokNotation, name),
                     comment ? note : Units{},
                     Named(kTokNotationSystem, name + ".exe"),
                     title.empty() ? Units{} : Named(kTokTitle, title),
                     {kTokEndNotation}});
    };
    auto attribute = [&](const std::string& name, const std::string& title, bool comment,
                         uint16_t defaultKind = kTokImplied) {
        return Join({Named(kTokAttributeName, name),
                     comment ? note : Units{},
                     {kTokValueCdata, defaultKind},
                     title.empty() ? Units{} : Named(kTokTitle, title),
                     {kTokEndAttribute}});
    };
    auto attList = [](Units attributes, const std::string& member = "e") {
        return Join({{kTokBeginAttList}, attributes, Named(kTokElementMember, member), {kTokEndAttList}});
    };
    struct Case {
        const char* what;
        Units declarations;
        std::function<bool(Model&)> holds;
    };
    const Case cases[] = {
        {"an entity of white space whose declared title is taken",
         Join({entity("a", "a", false), entity(" ", "a", true)}),
         [](Model& m) { return m.FindEntityByTitle(N("Note")) == m.FindEntity(N(" "), false); }},
        {"a notation of white space whose declared title is taken",
         Join({notation("n", "n", false), notation(" ", "n", true)}),
         [](Model& m) { return m.FindNotationByTitle(N("Note")) == m.FindNotationByName(N(" ")); }},
        {"an attribute of white space whose declared title is taken",
         attList(Join({attribute("x", "x", false), attribute("  ", "x", true)})),
         [](Model& m) { return m.FindAttributeByTitle(N("Note")) != nullptr; }},
        {"the same attribute of white space in two lists, whose declared title is taken",
         Join({attList(Join({attribute("x", "x", false), attribute(" ", "x", true)})),
               attList(Join({attribute("x", "x", false), attribute(" ", "x", true)}), "f")}),
         [](Model& m) { return m.FindAttributeByTitle(N("Note")) != nullptr; }},
        {"a notation an entity names with white space before one declared without it",
         Join({Named(kTokGeneralEntity, "e"),
               Named(kTokEntitySystem, "e.gif"),
               {kTokNdata},
               Named(kTokEntityNotation, " n"),
               {kTokEndEntity},
               notation("n", "", false)}),
         [](Model& m) { return m.FindNotationByTitle(N("n")) == m.FindNotationByName(N(" n")); }},
        {"an attribute of white space after a list without members whose attribute had its title",
         Join({{kTokBeginAttList},
               attribute("y", "", true),
               {kTokEndAttList},
               attList(attribute(" ", "", true))}),
         [](Model& m) { return m.SharedAttributes().Count() == 1 && m.FindAttributeByTitle(N("Note")); }},
        {"an attribute of white space after one its list refused, which had its title",
         Join({attList(Join({attribute(" ", "x", false), attribute(" ", "", true, kTokRequired)}), "f"),
               attList(attribute(" ", "", true))}),
         [](Model& m) { return m.SharedAttributes().Count() == 2 && m.FindAttributeByTitle(N("Note")); }},
        {"a list left open without members at the end",
         Join({attList(attribute(" ", "", true)), {kTokBeginAttList}, attribute("y", "", true)}),
         [](Model& m) { return m.SharedAttributes().Count() == 1 && m.FindAttributeByTitle(N("Note")); }},
        // Lists begun inside a list whose attribute had the title: the outer list turns out to
        // have no members only after the inner attribute's title clashed.
        {"an attribute of white space in a list inside one left open without members",
         Join({{kTokBeginAttList}, attribute("y", "", true), attList(attribute(" ", "", true))}),
         [](Model& m) { return m.SharedAttributes().Count() == 1 && HeldBy(m, "Note", " "); }},
        {"an attribute of white space in a list inside one ended without members, then a title",
         Join({{kTokBeginAttList},
               attribute("y", "", true),
               attList(attribute(" ", "", true)),
               {kTokEndAttList},
               attList(attribute("c", "Note", false), "f")}),
         [](Model& m) { return HeldBy(m, "Note", " ") && HeldBy(m, "c", "c"); }},
        {"an attribute of white space in a list inside one left open, then a title inside it too",
         Join({{kTokBeginAttList},
               attribute("y", "", true),
               attList(attribute(" ", "", true)),
               attList(attribute("c", "Note", false), "f")}),
         [](Model& m) { return HeldBy(m, "Note", " ") && HeldBy(m, "c", "c"); }},
        {"an attribute of white space in a list inside one that takes a member after it",
         Join({{kTokBeginAttList},
               attribute("y", "", true),
               attList(attribute(" ", "", true)),
               Named(kTokElementMember, "g"),
               {kTokEndAttList}}),
         [](Model& m) { return m.SharedAttributes().Count() == 2 && HeldBy(m, "Note", "y"); }},
        {"the second name of a declaration, of white space, with the first one's comment",
         Join({{kTokBeginDefinition},
               note,
               Named(kTokTitle, "b"),
               {kTokEmpty},
               Named(kTokDefinitionName, "b"),
               Named(kTokDefinitionName, "  "),
               {kTokEndDefinition}}),
         [](Model& m) {
             return m.Elements().FindByTitle(N("Note"), m.Syntax()->titles) ==
                    m.Elements().FindByName(N("  "), m.Syntax()->generalNames);
         }},
        // A file keeps element lists before notation lists and an outer list before the lists
        // begun inside it: titles and sharing are decided as in that order.
        {"an attribute of white space after a notation list's attribute with its comment's title",
         Join({{kTokBeginAttList},
               attribute("x", "Note", false),
               Named(kTokNotationMember, "n"),
               {kTokEndAttList},
               attList(attribute(" ", "", true))}),
         [](Model& m) { return HeldBy(m, "Note", " ") && HeldBy(m, "x", "x"); }},
        {"an attribute of white space after a list inside its list whose attribute has its title",
         Join({{kTokBeginAttList},
               attList(attribute("x", "Note", false)),
               attribute(" ", "", true),
               Named(kTokElementMember, "f"),
               {kTokEndAttList}}),
         [](Model& m) { return HeldBy(m, "Note", " ") && HeldBy(m, "x", "x"); }},
        {"an attribute of white space without a title in a notation list, an equal one titled after",
         Join({{kTokBeginAttList},
               attribute("  ", "", false),
               Named(kTokNotationMember, "n"),
               {kTokEndAttList},
               attList(attribute("  ", "Tip", false))}),
         [](Model& m) { return m.SharedAttributes().Count() == 1 && HeldBy(m, "Tip", "  "); }},
        // Saved, the later list holds the attribute with its comment: reading it there does not
        // share the first, whose title is not the comment's.
        {"an attribute of white space whose comment title is held, named again without comment",
         Join({attList(attribute("x", "Note", false)), attList(attribute(" ", "", true), "f"),
               attList(attribute(" ", "", false), "g")}),
         [](Model& m) { return m.SharedAttributes().Count() == 3 && HeldBy(m, "Note", "x"); }},
        {"attributes without titles whose names differ in white space only",
         attList(Join({attribute(" x", "", false), attribute("x", "", false)})),
         [](Model& m) { return m.FindAttributeByTitle(N("x")) && m.FindAttributeByTitle(N("x-002")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReopensAsOpened(c.declarations, c.holds);
    }
}

// A title numbered from a name of white space ("   -002") is saved trimmed ("-002"). Where reading
// that back would decide it, or a later title, otherwise, the titles are decided as they are read
// back; a file that reopens as it is keeps its titles, even two saved alike.
TEST_F(ModelStream, TitlesNumberedFromNamesOfWhiteSpaceReopenAsTheyWere) {
    // Without a default kind: neither a declared value nor a default.
    auto attribute = [](const std::string& name, const std::string& title, uint16_t defaultKind = 0,
                        const char* comment = nullptr) {
        Units lines;
        if (comment) {
            lines = {kTokBeginComment, kTokCommentText, static_cast<uint16_t>(std::strlen(comment))};
            lines.insert(lines.end(), comment, comment + std::strlen(comment));
            lines.push_back(kTokEndComment);
        }
        return Join({Named(kTokAttributeName, name),
                     lines,
                     defaultKind ? Units{kTokValueCdata, defaultKind} : Units{},
                     title.empty() ? Units{} : Named(kTokTitle, title),
                     {kTokEndAttribute}});
    };
    // A notation list is saved after the element lists.
    auto attList = [](Units attributes, const std::string& member, bool notation = false) {
        return Join({{kTokBeginAttList},
                     attributes,
                     Named(notation ? kTokNotationMember : kTokElementMember, member),
                     {kTokEndAttList}});
    };
    struct Case {
        const char* what;
        Units declarations;
        std::function<bool(Model&)> holds;
    };
    const Case cases[] = {
        {"numbered from its name and then saved as a title declared after it",
         Join({attList(Join({attribute("   ", "Tip"), attribute(" ", "-002 ")}), "m", true),
               attList(Join({attribute("   ", "", kTokRequired), attribute(" ", "", 0, "Tip")}), "g")}),
         [](Model& m) { return HeldBy(m, "Tip", " ") && HeldBy(m, "-002", "   "); }},
        {"numbered from names of white space of different lengths, saved alike",
         Join({attList(attribute(" ", "  -002"), "n", true), attList(attribute("z", "-003"), "e"),
               attList(attribute("   ", ""), "h"), attList(attribute("   ", "", kTokImplied), "m", true),
               attList(attribute("   ", "", kTokRequired), "g")}),
         [](Model& m) {
             return HeldBy(m, "-002", "   ") && HeldBy(m, "   -002", "   ") && HeldBy(m, "-003", "z");
         }},
        // Reopened, this one is numbered the same again: it keeps its title.
        {"numbered from its name to a title another holds when saved",
         Join({attList(Join({attribute("   ", "", kTokImplied), attribute("x", "-002", kTokImplied)}), "e"),
               attList(attribute("   ", "-002", kTokRequired), "f")}),
         [](Model& m) { return HeldBy(m, "-002", "x") && HeldBy(m, "   -002", "   "); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReopensAsOpened(c.declarations, c.holds);
    }
}

// Only the default entity has a name that begins with "#", and an entity of such a name is
// saved as the default entity: it is read as that, whatever its kind in the stream.
TEST_F(ModelStream, AnEntityNamedLikeTheDefaultEntityIsTheDefaultEntity) {
    for (uint16_t code : {kTokGeneralEntity, kTokParamEntity}) {
        SCOPED_TRACE(code);
        Units stream = Join({Named(kTokGeneralEntity, "plain"),
                             {kTokEntityText, 1, 'x', kTokEndEntity},
                             Named(code, "#other"),
                             Named(kTokEntitySystem, "other.sgm"),
                             {kTokEndEntity, kTokEnd}});
        int errors = 0;
        bool damaged = false;
        auto opened = Read(stream, false, &errors, &damaged);
        ASSERT_FALSE(damaged);
        ASSERT_EQ(opened->Entities().Count(), 2u);
        Entity* defaultEntity = opened->FindEntity(N("#DEFAULT"), false);
        ASSERT_NE(defaultEntity, nullptr);
        EXPECT_EQ(Narrow(defaultEntity->systemId), "other.sgm");
        Units saved = Write(*opened);
        auto again = Read(saved, false, &errors, &damaged);
        ASSERT_FALSE(damaged);
        EXPECT_EQ(Write(*again), saved) << AroundDifference(saved, Write(*again));
    }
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
        // Definitions without a name: their titles would be empty, which a file cannot hold.
        Join({{kTokBeginDefinition, kTokEmpty, kTokGeneric, 1},
              Named(kTokDefinitionName, ""),
              {kTokEndDefinition, kTokEnd}}),
        Join({{kTokBeginDefinition, kTokEmpty, kTokGeneric, 1},
              Named(kTokDefinitionName, "%"),
              {kTokEndDefinition, kTokEnd}}),
        Join({{kTokBeginDefinition},
              Named(kTokReference, ""),
              {kTokGeneric, 1},
              Named(kTokDefinitionName, "x"),
              {kTokEndDefinition, kTokEnd}}),
        Join({Named(kTokRootName, ""), {kTokEnd}}),
        Join({{kTokBeginAttList}, Named(kTokElementMember, ""), {kTokEndAttList, kTokEnd}}),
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

namespace {

// A random model of every declaration kind, from a seed: definitions with and without content,
// parameter entities used in content, attribute lists of elements and notations, entities of
// every kind, titles and comments.
class RandomModel {
  public:
    // `elements`: how many element names the model draws on (0: a few, at random).
    RandomModel(ModelFixture& f, unsigned seed, int elements = 0) : f_(f), rng_(seed), elements_(elements) {}

    void Build() {
        Model& m = *f_.model;
        int elements = elements_ ? elements_ : Pick(3, 12), params = Pick(0, 3);
        for (int p = 0; p < params; ++p)
            f_.Def("%p" + std::to_string(p), Content(elements, 0, 2));
        for (int e = 0; e < elements; ++e) {
            if (Pick(0, 3) == 0) { // declared without content, or only referenced
                if (Pick(0, 1)) m.GetElementDef(N(E(e)));
                continue;
            }
            f_.Def(E(e), "G(" + Content(elements, params, 3) + ")" + Exceptions(elements));
        }
        // Every model has a root: the first element, or another that is declared.
        m.SetRoot(Pick(0, 1) || !m.Elements().Count() ? XString() : m.Elements().Head()->name);
        for (ModelDefList* list : {&m.Elements(), &m.ParamEntities()})
            for (DefNode* d = list->Head(); d; d = DefList::After(d)) {
                if (Pick(0, 2) == 0) d->comments = Lines(Pick(1, 3));
                if (Pick(0, 2) == 0) d->title = N(Words() + " " + std::to_string(Pick(0, 9999)));
                if (d->Type() == kTypeElementDef) d->SetOmitTag(Pick(0, 3));
            }
        if (Pick(0, 1)) m.SetTitle(N(Words()));
        if (Pick(0, 1)) m.comments = Lines(Pick(1, 2));
        for (int n = Pick(0, 3); n > 0; --n) {
            Notation* notation = m.GetNotation(N("n" + std::to_string(n)));
            if (Pick(0, 1)) {
                notation->publicId = N("-//X//NOTATION " + Words() + "//EN");
                notation->hasPublic = 1;
            }
            if (Pick(0, 1)) {
                notation->systemId = N(Words());
                notation->hasSystem = 1;
            }
        }
        for (int l = Pick(0, 4); l > 0; --l) {
            bool notations = m.Notations().Count() && Pick(0, 2) == 0;
            AttList* list = m.GetAttList(!notations, Pick(0, 1) ? N(Words()) : XString());
            for (int a = Pick(1, 4); a > 0; --a) {
                auto* attribute = new Attribute;
                attribute->name = N("a" + std::to_string(Pick(0, 6)));
                attribute->declaredValue = static_cast<uint16_t>(Pick(1, 16));
                attribute->defaultKind = static_cast<uint16_t>(Pick(0, 1) ? 0 : Pick(17, 21));
                if (attribute->declaredValue >= kValueNotation)
                    for (int v = Pick(1, 3); v > 0; --v)
                        attribute->allowedValues.Append(new XString(N("v" + std::to_string(v))));
                if (attribute->defaultKind <= kDefaultFixed)
                    attribute->defaultValues.Append(new XString(N("v1")));
                if (Pick(0, 2) == 0) attribute->comments = Lines(1);
                if (!m.AddAttributeToList(&attribute, list) && !m.SharedAttributes().Find(attribute))
                    delete attribute;
            }
            if (!list->comments && Pick(0, 1)) list->comments = Lines(1);
            for (int k = Pick(1, 3); k > 0; --k) {
                if (notations)
                    m.AttachNotationToAttList(N("n" + std::to_string(Pick(1, 3))), list);
                else
                    m.AttachElementToAttList(N(E(Pick(0, elements - 1))), list);
            }
        }
        for (int e = Pick(0, 6); e > 0; --e) {
            bool byDefault = Pick(0, 5) == 0; // the default entity is a general one
            Entity* entity = m.GetEntity(N(byDefault ? "#DEFAULT" : "g" + std::to_string(e)),
                                         !byDefault && Pick(0, 3) == 0);
            entity->kind = static_cast<uint32_t>(Pick(0, 8));
            if (entity->kind >= kEntityText) {
                entity->text = N(Words());
                entity->hasText = 1;
            } else {
                entity->systemId = N(Words());
                entity->hasSystem = 1;
                if (entity->kind >= kEntityCdata && entity->kind <= kEntityNdata && m.Notations().Count())
                    entity->notation = m.Notations().First();
            }
            if (!entity->comments && Pick(0, 2) == 0) entity->comments = Lines(1);
        }
        m.documentTypeFlag = 1;
        m.allDefinitionsFlag = 1;
    }

  private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    static std::string E(int i) { return "e" + std::to_string(i); }
    std::string Words() {
        static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "the", "of"};
        // Now and then white space as a user may type it: doubled, leading, trailing.
        static const char* const kSpaces[] = {" ", " ", " ", "  ", "\t"};
        std::string s = std::string(Pick(0, 5) ? "" : " ") + kWords[Pick(0, 5)];
        for (int n = Pick(0, 3); n > 0; --n)
            s += std::string(kSpaces[Pick(0, 4)]) + kWords[Pick(0, 5)];
        return s + (Pick(0, 5) ? "" : " ");
    }
    PtrRing<XString>* Lines(int count) {
        auto* ring = new PtrRing<XString>;
        while (count-- > 0)
            ring->Append(new XString(N(Words())));
        return ring;
    }
    std::string Particle(int elements, int params, int depth) {
        std::string p;
        int kind = Pick(0, depth > 0 ? 5 : 3);
        if (kind == 0 && params)
            p = "%p" + std::to_string(Pick(0, params - 1));
        else if (kind <= 3)
            p = E(Pick(0, elements - 1));
        else
            p = "(" + Content(elements, params, depth - 1) + ")";
        static const char* const kOccurrence[] = {"", "", "?", "*", "+"};
        return p + kOccurrence[Pick(0, 4)];
    }
    std::string Content(int elements, int params, int depth) {
        switch (Pick(0, 6)) {
        case 0:
            return "#PCDATA";
        case 1:
            return Pick(0, 1) ? "EMPTY" : "ANY";
        default:
            break;
        }
        const char* connector = Pick(0, 2) == 0 ? " | " : Pick(0, 1) ? " , " : " & ";
        std::string s = Particle(elements, params, depth);
        for (int n = Pick(0, 3); n > 0; --n)
            s += connector + Particle(elements, params, depth);
        return "(" + s + ")";
    }
    std::string Exceptions(int elements) {
        if (Pick(0, 4)) return "";
        return " -(" + E(Pick(0, elements - 1)) + ")";
    }

    ModelFixture& f_;
    std::mt19937 rng_;
    int elements_;
};

} // namespace

// Saving what was opened gives the bytes that were opened, for any model: the order of the
// definitions, titles, comments and declarations all survive.
TEST_F(ModelStream, RandomModelsOpenAndSaveByteForByte) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        model = std::make_unique<Model>();
        RandomModel(*this, seed).Build();
        Units first = Write(*model);
        int errors = -1;
        bool damaged = true;
        auto opened = Read(first, false, &errors, &damaged);
        ASSERT_EQ(errors, 0);
        ASSERT_FALSE(damaged);
        Both(*opened);
        Units second = Write(*opened);
        auto again = Read(second);
        Both(*again);
        Units third = Write(*again);
        ASSERT_EQ(third, second) << "a second open and save" << AroundDifference(second, third);
        ASSERT_EQ(second, first) << "the first open and save" << AroundDifference(first, second);
    }
}

// A model file too large for the cache to hold its definitions, whose builder reads names and
// titles ahead of their tokens, opens as the same units do from memory.
TEST_F(ModelStream, ALargeModelFileOpensAsItsUnitsDoFromMemory) {
    RandomModel(*this, 7, 9000).Build();
    auto dir = std::filesystem::temp_directory_path() / ("modelstream_large_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "large.mbf").string();
    ASSERT_EQ(SaveFile(*model, path), 1);
    std::string bytes = FileBytes(path);
    Model fromFile;
    int errors = -1;
    bool damaged = true;
    ASSERT_EQ(OpenFile(fromFile, path, &errors, &damaged), 1);
    EXPECT_EQ(errors, 0);
    EXPECT_FALSE(damaged);
    ASSERT_GT(fromFile.Elements().Count(), 8192u);
    Units units(bytes.size() / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                         static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    auto fromMemory = ReadClean(units);
    EXPECT_EQ(Dump(fromFile), Dump(*fromMemory));
    // Saved again, byte for byte the same.
    Both(fromFile);
    Both(*fromMemory);
    ASSERT_EQ(SaveFile(fromFile, path), 1);
    std::string fileSaved = FileBytes(path);
    ASSERT_EQ(SaveFile(*fromMemory, path), 1);
    EXPECT_TRUE(FileBytes(path) == fileSaved);
    std::filesystem::remove_all(dir);
}
