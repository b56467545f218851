// DTD import and export through our parser and entity manager (loaded by name like the outside
// libraries), judged by OpenSP's onsgmls on Debian's real DTDs; the library loader's checks.
#include "io/bindings.h"
#include "io/builder.h"
#include "io/writer.h"
#include "model_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Each DTD is paired with the SGML declaration that OpenSP has to read before it. Judge puts the
// declaration in front of the document on the command line, and the import itself does not use it.
constexpr const char* kHtmlStrict = "/usr/share/sgml/html/dtd/4.01/strict.dtd";
constexpr const char* kHtmlDeclaration = "/usr/share/sgml/html/dtd/4.01/HTML4.decl";
constexpr const char* kDocBook = "/usr/share/sgml/docbook/dtd/4.5/docbook.dtd";
constexpr const char* kDocBookDeclaration = "/usr/share/sgml/docbook/dtd/4.5/docbook.dcl";

// The fixture installs this as the main frame, so messages meant for a box on screen are collected
// in order and the test runs on without waiting. The progress calls do nothing here; a test that
// watches progress derives from this class and overrides StepProgress.
class RecordingFrame : public MainFramePort {
  public:
    int ShowMessage(const XString& message, int) override {
        shown.push_back(Narrow(message));
        return 0;
    }
    void BeginProgress() override {}
    void StepProgress(int, int, int) override {}
    void EndProgress() override {}
    std::vector<std::string> shown;
};

// The result and the errors are separate: result 1 means that the transfer ran to its end, which
// it also does after errors it can go on from, such as a repeated declaration. The messages hold
// warnings as well, so there may be more of them than errors.
struct Transfer {
    int result = 0;
    int errors = 0;
    std::vector<std::string> messages;
};

// The first message of a transfer, for the text of a failed check.
std::string FirstMessage(const Transfer& t) {
    // A passing check may have no message at all, and the first element of an empty vector must
    // not be touched.
    return t.messages.empty() ? "" : t.messages[0];
}

// Imports a DTD file into the model as the shell does, looking up nothing.
Transfer Import(Model& model, const std::string& path, const std::string& catalogs = "") {
    // The import is a chain: the entity manager opens the file as a token source, the pump drives
    // the parser over it, and the builder receives the tokens and fills the model. The bindings
    // are declared before the pump, so they are destroyed after it and the libraries stay loaded
    // while it lives.
    Transfer t;
    ParserBinding parser(AppString("parsecore"));
    EntityManagerBinding entities;
    // The argument is the library name, a blank, and then the catalogs for the entity manager.
    // With no catalogs only the trailing blank is left, which still loads.
    EXPECT_EQ(entities.Load(("entmgr " + catalogs).c_str()), 1);
    TokenSource* input = entities.CreateStdIn(path.c_str());
    // A file that cannot be opened gives a null source. The transfer then goes back with result 0
    // and no messages, which the callers' checks of the result report.
    if (!input) return t;
    ModelBuilder builder(&model, nullptr, true, false, kModelFileOptions);
    TokenPump pump(&parser, input, &builder, &entities, model.Syntax());
    t.result = pump.Run(nullptr);
    t.errors = pump.ErrorCount();
    for (auto* c = pump.Messages().FirstCell(); c; c = pump.Messages().NextCell(c))
        t.messages.push_back(Narrow(*c->data));
    delete input;
    return t;
}

// The same pump runs the other way here: the model is the source and a file is the sink. The two
// flags are written into the caller's model and stay set after the call. The sink is deleted
// before the return, because the callers open the written file straight away.
Transfer Export(Model& model, const std::string& path, bool doctype = false) {
    Transfer t;
    ParserBinding parser(AppString("parsecore"));
    EntityManagerBinding entities;
    EXPECT_EQ(entities.Load("entmgr"), 1);
    TokenSink* output = entities.CreateStdOut(path.c_str());
    if (!output) return t;
    model.documentTypeFlag = doctype ? 1 : 0;
    model.allDefinitionsFlag = 1;
    ModelTokenSource source(&model, true); // comments go along, inside the declarations
    TokenPump pump(&parser, &source, output, &entities, model.Syntax());
    t.result = pump.Run(nullptr);
    t.errors = pump.ErrorCount();
    delete output;
    return t;
}

// The set sorts the names and merges equal ones, so that two models can be compared whatever order
// their elements are listed in.
std::set<std::string> ElementNames(Model& m) {
    std::set<std::string> names;
    for (DefNode* d = m.Elements().Head(); d; d = DefList::After(d))
        names.insert(Narrow(d->name));
    return names;
}

// By element; REQUIRED ones apart, since an instance that leaves them out has none in its ESIS.
std::map<std::string, std::set<std::string>> AttributesByElement(Model& m, std::set<std::string>* required) {
    // An element gets its entry before its list is looked at, so one without attributes has an
    // empty set instead of no entry. The comparison of sizes with OpenSP's result relies on this.
    // Names of REQUIRED attributes are added to the caller's set, which is not cleared first and
    // must not be null.
    std::map<std::string, std::set<std::string>> byElement;
    for (DefNode* d = m.Elements().Head(); d; d = DefList::After(d)) {
        auto& set = byElement[Narrow(d->name)];
        if (!d->attList) continue;
        for (auto* c = d->attList->attributes.FirstCell(); c; c = d->attList->attributes.NextCell(c)) {
            if (c->data->defaultKind == kDefaultRequired)
                required->insert(Narrow(c->data->name));
            else
                set.insert(Narrow(c->data->name));
        }
    }
    return byElement;
}

// Parameter entities can be held in two places, the entity ring and a list of definitions, and
// both are gathered. Names in the second place carry a leading character that substr(1) drops, so
// each of them must have at least one character.
std::set<std::string> EntityNames(Model& m, bool parameter) {
    std::set<std::string> names;
    for (auto* c = m.Entities().FirstCell(); c; c = m.Entities().NextCell(c))
        if ((c->data->isParameter != 0) == parameter) names.insert(Narrow(c->data->name));
    if (parameter)
        for (DefNode* d = m.ParamEntities().Head(); d; d = DefList::After(d))
            names.insert(Narrow(d->name).substr(1));
    return names;
}

std::string Joined(const PtrRing<XString>& values) {
    std::string s;
    for (auto* v = values.FirstCell(); v; v = values.NextCell(v))
        s += (s.empty() ? "" : " ") + Narrow(*v->data);
    return s;
}

// Every declaration of the model that a DTD says, in a fixed order: the content (Dump), each
// element's attributes with declared value, allowed values and default, the entities with their
// kind, texts and identifiers, the notations.
std::string Describe(Model& m) {
    // The lines are keyed by a letter for the kind and the name, and the map sorts them, so the
    // order of the entities, notations and elements in these lines does not matter. The order of
    // attributes within an element is kept and does count. A part that is absent is written as
    // "-", which keeps it apart from one that is present but empty.
    std::string s = Dump(m, true);
    std::map<std::string, std::string> lines;
    for (DefNode* d = m.Elements().Head(); d; d = DefList::After(d)) {
        if (!d->attList) continue;
        std::string& line = lines["A " + Narrow(d->name)];
        for (auto* c = d->attList->attributes.FirstCell(); c; c = d->attList->attributes.NextCell(c)) {
            const Attribute& a = *c->data;
            line += " " + Narrow(a.name) + "=" + std::to_string(a.declaredValue) + "(" +
                    Joined(a.allowedValues) + ")" + std::to_string(a.defaultKind) + "[" +
                    Joined(a.defaultValues) + "]";
        }
    }
    for (auto* c = m.Entities().FirstCell(); c; c = m.Entities().NextCell(c)) {
        const Entity& e = *c->data;
        lines[std::string(e.isParameter ? "P " : "E ") + Narrow(e.name)] =
            std::to_string(e.kind) + " text=" + (e.hasText ? Narrow(e.text) : "-") +
            " public=" + (e.hasPublic ? Narrow(e.publicId) : "-") +
            " system=" + (e.hasSystem ? Narrow(e.systemId) : "-") +
            " notation=" + (e.notation ? Narrow(e.notation->name) : "-");
    }
    for (auto* c = m.Notations().FirstCell(); c; c = m.Notations().NextCell(c))
        lines["N " + Narrow(c->data->name)] = (c->data->hasPublic ? Narrow(c->data->publicId) : "-") + " " +
                                              (c->data->hasSystem ? Narrow(c->data->systemId) : "-");
    for (auto& [key, line] : lines)
        s += key + ":" + line + "\n";
    return s;
}

// Only standard output is collected, by exactly the number of bytes read, until the command closes
// it. The exit status is not passed on, so a caller that wants to see errors has to redirect them
// with 2>&1 or to a file, as the callers here do.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// What OpenSP makes of a document that uses every element and general entity of the model.
struct Judgement {
    std::map<std::string, std::set<std::string>> attributes; // by element, from the ESIS
    std::set<std::string> required;                          // attributes it says are missing
    std::set<std::string> undefined;                         // elements and entities it does not know
    std::set<std::string> entities;                          // names it lists with -oentity
};

// The document simply opens and closes every element in turn and refers to every general entity,
// so it is seldom valid against the DTD. That is intended: each start-tag makes OpenSP list the
// element's attributes, and names it does not know turn up in its messages. The option -E0 lifts
// its limit on errors, so it reads on to the end.
Judgement Judge(Model& m, const std::string& declaration, const std::string& dtd, const fs::path& dir) {
    std::string doc = (dir / "judge.sgm").string(), errors = (dir / "judge.err").string();
    {
        std::ofstream out(doc);
        out << "<!DOCTYPE " << Narrow(m.RootName()) << " SYSTEM \"" << dtd << "\">\n";
        for (const std::string& e : ElementNames(m))
            out << "<" << e << "></" << e << ">\n";
        // A name that starts with '#', such as the one for the default entity, cannot be written
        // as a reference and is left out. The block around the stream closes the file before
        // OpenSP is started on it.
        for (const std::string& e : EntityNames(m, false))
            if (e[0] != '#') out << "&" << e << ";\n";
    }
    Judgement j;
    std::istringstream esis(Shell("SGML_CATALOG_FILES=/etc/sgml/catalog onsgmls -E0 -oentity " + declaration +
                                  " " + doc + " 2>" + errors));
    std::set<std::string> pending;
    for (std::string line; std::getline(esis, line);) {
        if (line.empty()) continue;
        // In OpenSP's output the attribute lines come before the start line of their element, so
        // the names wait in pending until that line arrives. For "AID IMPLIED" the blank is at 3,
        // so two characters from position 1 are taken, which gives "ID".
        if (line[0] == 'A') {
            pending.insert(line.substr(1, line.find(' ') - 1));
        } else if (line[0] == '(') {
            // Asking the map for the element creates its entry even when nothing is pending, so
            // elements without attributes are counted too. Pending must be emptied afterwards, or
            // the next element would inherit the names.
            j.attributes[line.substr(1)].insert(pending.begin(), pending.end());
            pending.clear();
        } else if (line[0] == 'I' || line[0] == 'E' || line[0] == 'S' || line[0] == 'T') {
            j.entities.insert(line.substr(1, line.find(' ') - 1));
        }
    }
    std::ifstream messages(errors);
    for (std::string line; std::getline(messages, line);) {
        // This cuts out the text between the given words and the next quotation mark, or gives an
        // empty string if the words do not occur. The words must end with the opening quotation
        // mark, as the calls below pass them.
        auto quoted = [&](const char* after) {
            size_t at = line.find(after);
            if (at == std::string::npos) return std::string();
            at += std::strlen(after);
            return line.substr(at, line.find('"', at) - at);
        };
        std::string required = quoted("required attribute \"");
        if (!required.empty()) j.required.insert(required);
        if (line.find("undefined") != std::string::npos || line.find("not defined") != std::string::npos) {
            std::string name = quoted("element \"");
            // The name is taken from the element wording first and then from the entity wording.
            // If neither fits, an empty name goes into the set, which still makes it non-empty and
            // so fails the check that nothing is undefined.
            j.undefined.insert(name.empty() ? quoted("entity \"") : name);
        }
    }
    return j;
}

// The environment's concrete syntax, which the import reads its name folding from; put back as
// it was when the test is done with it.
class ConcreteSyntax {
  public:
    // The service stays held for the life of the object, because the pointer leads into data that
    // the service provides. The whole structure is copied, so a test may change any field. If the
    // service is not found, the pointer stays null, and a test must ask Found before it uses the
    // arrow.
    explicit ConcreteSyntax(EnvObject* env)
        : service_(EnvFindService(env, "+//Quorvex//ENVPTR Default 1.0 Concrete Syntax in Context//EN")) {
        if (service_) {
            syntax_ = EnvServicePayload<EnvSyntaxPointer>(service_)->syntax;
            saved_ = *syntax_;
        }
    }
    // The saved values go back before the service is released, as the pointer may not be used
    // after that. This also runs when a failed assertion leaves the test early, so that later
    // tests in the process see the old rules.
    ~ConcreteSyntax() {
        if (!service_) return;
        *syntax_ = saved_;
        EnvRelease(service_);
    }
    bool Found() const { return syntax_ != nullptr; }
    EnvConcreteSyntax* operator->() { return syntax_; }

  private:
    EnvObject* service_;
    EnvConcreteSyntax* syntax_ = nullptr;
    EnvConcreteSyntax saved_{};
};

// Imports an exported DTD into a new model of m's case rules: it reads whole and holds every
// declaration of m. The transfer, for further checks.
Transfer ExpectReadsBackAs(Model& m, const std::string& exported, const std::string& catalogs = "") {
    Model reread;
    // The case rules must be set before the import, since they decide which names the new model
    // takes as equal. With other rules, names that m keeps apart could fall together, and the
    // descriptions would differ for a reason that is not the export's.
    reread.SetCaseSensitivity(m.GeneralCaseSensitive(), m.EntityCaseSensitive());
    Transfer r = Import(reread, exported, catalogs);
    EXPECT_EQ(r.result, 1) << FirstMessage(r);
    // The descriptions are compared only after a complete import. A failed one has already been
    // reported with its first message, and a comparison with a discarded model would merely add a
    // long difference.
    if (r.result == 1) {
        EXPECT_EQ(Describe(reread), Describe(m)) << "every declared value, default and entity comes back";
    }
    return r;
}

class DtdImport : public ModelFixture {
  protected:
    void SetUp() override {
        ModelFixture::SetUp();
        // The process id and the test name keep the folders of tests that run at the same time
        // apart. The base SetUp runs first, and the frame is installed last.
        dir = fs::temp_directory_path() / ("dtdimport_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        SetMainFrame(&frame);
    }
    // The steps undo SetUp in reverse. The frame is a member of the fixture, so the global pointer
    // to it has to be cleared before the fixture object goes.
    void TearDown() override {
        SetMainFrame(nullptr);
        fs::remove_all(dir);
        ModelFixture::TearDown();
    }
    // The stream is a temporary that closes at the end of its statement, so the text is complete
    // on disk when the path is returned. An existing file of that name is replaced, which the
    // loops below use to write a new text under the same name.
    std::string File(const std::string& name, const std::string& text) {
        std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    // Imports a real DTD and checks it against OpenSP; then export and import again.
    void ImportJudgeAndRoundTrip(const char* dtd, const char* declaration, size_t minimumElements) {
        if (!fs::exists(dtd)) GTEST_SKIP() << dtd << " is not installed (tools/install-deps)";
        Transfer t = Import(*model, dtd);
        ASSERT_EQ(t.result, 1) << FirstMessage(t);
        EXPECT_EQ(t.errors, 0) << FirstMessage(t);
        // The number is a lower bound, not an exact count, so an installed DTD that has more
        // elements still passes.
        EXPECT_GE(ElementNames(*model).size(), minimumElements);

        Judgement j = Judge(*model, declaration, dtd, dir);
        EXPECT_TRUE(j.undefined.empty()) << *j.undefined.begin();
        std::set<std::string> required;
        auto ours = AttributesByElement(*model, &required);
        // Each element OpenSP saw must have the same attributes as ours; one that we lack gives an
        // empty set here. Together with the equal sizes checked next, this covers both directions,
        // so an element that only our model has is noticed too.
        for (auto& [element, attributes] : j.attributes)
            EXPECT_EQ(ours[element], attributes) << element;
        EXPECT_EQ(j.attributes.size(), ours.size()) << "every element was seen by OpenSP";
        EXPECT_EQ(j.required, required);
        std::set<std::string> all = EntityNames(*model, false), parameters = EntityNames(*model, true);
        all.insert(parameters.begin(), parameters.end());
        // This check goes one way: each entity OpenSP lists must be in the model, as a general or
        // a parameter entity. Entities that only the model has are not reported here.
        for (const std::string& name : j.entities)
            EXPECT_TRUE(all.count(name)) << "OpenSP knows entity " << name;

        // Export, judge the text, import it again: the same model.
        std::string exported = (dir / "exported.dtd").string();
        Transfer e = Export(*model, exported);
        ASSERT_EQ(e.result, 1);
        EXPECT_EQ(e.errors, 0);
        // This call rewrites judge.sgm so that it names the exported DTD. The elements and
        // entities still come from the same model, so both judgements rest on the same document
        // body and can be compared directly.
        Judgement again = Judge(*model, declaration, exported, dir);
        EXPECT_TRUE(again.undefined.empty());
        EXPECT_EQ(again.attributes, j.attributes);
        EXPECT_EQ(again.required, j.required);
        // The judging document itself causes validity errors, so the output cannot simply be
        // empty. The grep keeps the lines that name the exported file, and those are the errors
        // that lie in the DTD.
        std::string check =
            Shell("SGML_CATALOG_FILES=/etc/sgml/catalog onsgmls -s -E0 " + std::string(declaration) + " " +
                  (dir / "judge.sgm").string() + " 2>&1 | grep -F '" + exported + "'");
        EXPECT_EQ(check, "") << "the exported DTD parses without errors in OpenSP";
        ExpectReadsBackAs(*model, exported);
    }

    fs::path dir;
    RecordingFrame frame;
};

TEST_F(DtdImport, Html401StrictMatchesOpenSpAndSurvivesExport) {
    ImportJudgeAndRoundTrip(kHtmlStrict, kHtmlDeclaration, 77);
    EXPECT_NE(model->FindEntity(N("nbsp"), false), nullptr);
    EXPECT_EQ(Narrow(model->RootName()), "TT") << "the first element declared";
}

TEST_F(DtdImport, Html20MatchesOpenSpAndSurvivesExport) {
    ImportJudgeAndRoundTrip("/usr/share/sgml/html/dtd/html.dtd", "/usr/share/sgml/html/dtd/html-2.decl", 40);
    // The imported names are in upper case, so element and attribute are asked for as "A" and
    // "REL". A list of names must stay a list and not be reduced to a single name.
    Attribute* rel = Find("A")->attList->FindAttribute(N("REL"), model->Syntax()->generalNames);
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(rel->declaredValue, kValueNames);
}

TEST_F(DtdImport, DocBook45MatchesOpenSpAndSurvivesExport) {
    ImportJudgeAndRoundTrip(kDocBook, kDocBookDeclaration, 380);
}

TEST_F(DtdImport, EveryDeclarationKindIsRead) {
    // The text is a raw literal, in which escapes are not taken, so the last declaration is joined
    // on as an ordinary literal to bring in the bytes 0x80, 0x9F and 0xE9. Each declaration above
    // it is the source of one or more of the checks below.
    std::string path = File("all.dtd", R"(<!-- a comment declaration -->
<!ENTITY % inline "#PCDATA|em" -- a comment -->
<!ENTITY % yes "INCLUDE">
<!NOTATION gif PUBLIC "+//ISBN 0-7923-9432-1::Graphic Notation//NOTATION CompuServe GIF//EN">
<!NOTATION eps SYSTEM "eps.exe">
<!ELEMENT book - O (title, (chapter|appendix)+) -(book) +(note)>
<!ELEMENT (chapter|appendix) - - (title, para*)>
<!ELEMENT title O O RCDATA>
<!ELEMENT para - O (%inline;)*>
<!ELEMENT em - - CDATA>
<!ELEMENT note - O EMPTY>
<!ELEMENT any - - ANY>
<!ELEMENT seq - - (a & b)>
<!ELEMENT (a|b) - - (#PCDATA)>
<![ %yes; [ <!ELEMENT included - - EMPTY> ]]>
<![ IGNORE [ <!ELEMENT ignored - - EMPTY> <![ INCLUDE [ nested ]]> ]]>
<![ CDATA [ <!ELEMENT notparsed - - EMPTY> ]]>
<!ATTLIST book
    id ID #IMPLIED  label CDATA "one"  kind (small|large) small
    count NUMBER #REQUIRED  version CDATA #FIXED "4.1"  ref IDREF #CONREF
    lang NAME #CURRENT  picture NOTATION (gif|eps) #IMPLIED>
<!ATTLIST #NOTATION gif dpi NUMBER "300">
<!ENTITY amp CDATA "&#38;">
<!ENTITY ldquo SDATA "[ldquo ]">
<!ENTITY pi PI "page-break">
<!ENTITY text "line &#RE;two">
<!ENTITY ampersands "&#38;#38; & more">
<!ENTITY #DEFAULT "?">
<!ENTITY chap1 SYSTEM "chap1.sgm" SUBDOC>
<!ENTITY logo PUBLIC "-//Zelta//NONSGML Logo//EN" "logo.gif" NDATA gif [dpi=200]>
)" + std::string("<!ENTITY cp1252 \"\x80\x9F\xE9\">\n"));
    Transfer t = Import(*model, path);
    ASSERT_EQ(t.result, 1) << FirstMessage(t);
    EXPECT_EQ(t.errors, 0);
    // INCLUDED is there because the status keyword of its section comes from %yes;. The elements
    // in the IGNORE and CDATA sections are not, and neither is anything from the INCLUDE section
    // inside the ignored one: the nested "]]>" has to be counted so that the ignoring ends at the
    // right place.
    std::set<std::string> expected{"BOOK", "CHAPTER", "APPENDIX", "TITLE", "PARA", "EM",
                                   "NOTE", "ANY",     "SEQ",      "A",     "B",    "INCLUDED"};
    EXPECT_EQ(ElementNames(*model), expected);
    // The numbers name the node kinds. As the source is (title, (chapter|appendix)+), t5 is the
    // sequence, t2 the one-or-more occurrence and t6 the choice. Likewise t3 is zero-or-more, t7
    // the "&" group and t12 #PCDATA in the checks that follow.
    EXPECT_EQ(TreeText(Find("BOOK")->FirstContent()), "t5(@TITLE t2(t6(@CHAPTER @APPENDIX)))");
    EXPECT_EQ(Find("BOOK")->omitTag, 1);
    // "O O" would set both bits, 3. Bit 2 stands for the start-tag and is taken away for RCDATA
    // content, which leaves 1, the same value that "- O" gives for BOOK.
    EXPECT_EQ(Find("TITLE")->omitTag, 3 & ~2) << "start-tag omission is withdrawn from RCDATA";
    // The entity text "#PCDATA|em" is put in place of %inline;, and the comment behind it in the
    // declaration is not part of it. The group thus has two members under the repetition.
    EXPECT_EQ(TreeText(Find("PARA")->FirstContent()), "t3(t6(t12 @EM))");
    EXPECT_EQ(TreeText(Find("APPENDIX")->FirstContent()), TreeText(Find("CHAPTER")->FirstContent()));
    EXPECT_EQ(TreeText(Find("SEQ")->FirstContent()), "t7(@A @B)");
    ASSERT_NE(Find("BOOK")->attList, nullptr);
    EXPECT_EQ(Find("BOOK")->attList->attributes.Count(), 8u);
    Attribute* version = Find("BOOK")->attList->FindAttribute(N("VERSION"), model->Syntax()->generalNames);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->defaultKind, kDefaultFixed);
    Entity* text = model->FindEntity(N("text"), false);
    ASSERT_NE(text, nullptr);
    // The named character reference &#RE; turns into a carriage return when the literal is read,
    // so the text holds the character and not the reference.
    EXPECT_EQ(U(text->text), u"line \rtwo");
    // An ampersand that a hash follows is no reference once read: it stays as written.
    Entity* ampersands = model->FindEntity(N("ampersands"), false);
    ASSERT_NE(ampersands, nullptr);
    EXPECT_EQ(U(ampersands->text), u"&#38; & more");
    // The file's bytes are code page 1252, where 0x80-0x9F are not their own characters.
    Entity* cp1252 = model->FindEntity(N("cp1252"), false);
    ASSERT_NE(cp1252, nullptr);
    EXPECT_EQ(U(cp1252->text), u"\u20AC\u0178\u00E9");
    Entity* logo = model->FindEntity(N("logo"), false);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->kind, kEntityNdata);
    ASSERT_NE(logo->notation, nullptr);
    EXPECT_EQ(logo->dataAttributes.Count(), 1u);
    EXPECT_EQ(model->FindEntity(N("amp"), false)->kind, kEntityCdataText);
    EXPECT_EQ(model->NotationAttLists().Count(), 1u);
}

// A literal takes its characters as they stand, across the lines it spans and the parameter
// entities it refers to: a quote that an entity brings does not end it, nor does a "%" or "&"
// that starts no reference; a character reference is taken.
TEST_F(DtdImport, LiteralsTakeTheirTextAcrossLinesAndParameterEntities) {
    std::string path = File("literals.dtd", "<!ENTITY % q '\"'>\n"
                                            "<!ENTITY % part \"one 'two'\">\n"
                                            "<!ENTITY quoted \"x%q;y\">\n"
                                            "<!ENTITY nested 'say %part; done'>\n"
                                            "<!ENTITY plain \"100% sure &amp; &#38; ok\">\n"
                                            "<!ENTITY lines \"a\nbb\nccc\">\n");
    Transfer t = Import(*model, path);
    ASSERT_EQ(t.result, 1) << FirstMessage(t);
    EXPECT_EQ(t.errors, 0) << FirstMessage(t);
    // In "plain" the percent sign is followed by a blank and so starts no reference, &amp; stays
    // as text because general entities are not replaced in a literal, and &#38; becomes "&". In
    // "quoted" the entity q brings a quotation mark that becomes part of the text. In "lines" the
    // two line ends are kept.
    const std::pair<const char*, std::u16string> cases[] = {
        {"quoted", u"x\"y"},
        {"nested", u"say one 'two' done"},
        {"plain", u"100% sure &amp; & ok"},
        {"lines", u"a\nbb\nccc"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        Entity* entity = model->FindEntity(N(name), false);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(U(entity->text), text);
    }
}

// An attribute read that a shared one replaces leaves nothing behind for the next attribute
// read: neither its values, its default nor its kind.
TEST_F(DtdImport, AnAttributeASharedOneReplacesLeavesNothingToTheNext) {
    // The elements are arranged so that a shared attribute is directly followed by a new one. In
    // b, KIND equals the one of a and is replaced, then ID follows; in d this happens twice, with
    // KINDS after KIND and ID after OTHER. A value, a default or a comment left over from the
    // replaced one would show in the attribute behind it.
    std::string path = File("shared.dtd", R"(<!ELEMENT (a|b|c|d) - O EMPTY>
<!ATTLIST a kind (x|y) y -- the first kind -->
<!ATTLIST b kind (x|y) y -- another kind
  -- id ID #REQUIRED>
<!ATTLIST c other CDATA #IMPLIED>
<!ATTLIST d kind (x|y) y kinds NAME "x" other CDATA #IMPLIED -- last -- id ID #IMPLIED>
)");
    Transfer t = Import(*model, path);
    ASSERT_EQ(t.result, 1) << FirstMessage(t);
    // The answer is null both when the element has no list and when the list lacks the name, so
    // the checks below must assert before they use the pointer.
    auto attribute = [&](const char* element, const char* name) {
        AttList* list = Find(element)->attList;
        return list ? list->FindAttribute(N(name), model->Syntax()->generalNames) : nullptr;
    };
    ASSERT_NE(attribute("A", "KIND"), nullptr);
    EXPECT_EQ(attribute("B", "KIND"), attribute("A", "KIND"));
    EXPECT_EQ(attribute("D", "KIND"), attribute("A", "KIND"));
    EXPECT_EQ(attribute("D", "OTHER"), attribute("C", "OTHER"));
    struct Expected {
        const char* element;
        const char* name;
        uint16_t declared, kind;
        size_t allowed, defaults;
    } cases[] = {
        {"A", "KIND", kValueNameGroup, 0, 2, 1},
        {"B", "ID", kValueId, kDefaultRequired, 0, 0},
        {"C", "OTHER", kValueCdata, kDefaultImplied, 0, 0},
        {"D", "KINDS", kValueName, 0, 0, 1},
        {"D", "ID", kValueId, kDefaultImplied, 0, 0},
    };
    for (const Expected& e : cases) {
        Attribute* a = attribute(e.element, e.name);
        ASSERT_NE(a, nullptr) << e.element << " " << e.name;
        EXPECT_EQ(a->declaredValue, e.declared) << e.element << " " << e.name;
        EXPECT_EQ(a->defaultKind, e.kind) << e.element << " " << e.name;
        EXPECT_EQ(a->allowedValues.Count(), e.allowed) << e.element << " " << e.name;
        EXPECT_EQ(a->defaultValues.Count(), e.defaults) << e.element << " " << e.name;
        EXPECT_EQ(a->comments, nullptr) << e.element << " " << e.name;
    }
    // The five are KIND, the REQUIRED ID of b, OTHER, KINDS and the IMPLIED ID of d. The two IDs
    // differ in their default, so they are not shared with each other.
    EXPECT_EQ(model->SharedAttributes().Count(), 5u);
}

// Everything a DTD can say of attributes and entities comes back from an export, and OpenSP
// accepts the exported text: every declared value, an element that is referred to but never
// declared, entity declarations before the defaults that name them, bracketed entity texts,
// and a "%" before a letter beyond ASCII, which is no parameter-entity reference.
TEST_F(DtdImport, ExportWritesWhatTheModelHoldsAndOpenSpAcceptsIt) {
    // The attributes v1 to v16 are declared in the numeric order of the declared-value constants,
    // from CDATA to the name group, and the loop below counts along with them. A new attribute in
    // this list must keep that order.
    std::string path =
        File("values.dtd", "<!ENTITY urlnam \"http://x/\">\n"
                           "<!ENTITY REF1 STARTTAG \"SUP\">\n"
                           "<!ENTITY REF2 ENDTAG \"SUP\">\n"
                           "<!ENTITY REF3 MS \"CDATA[x\">\n"
                           "<!ENTITY REF4 MD \"ENTITY z 'z'\">\n"
                           "<!ENTITY sure \"100%\xE9 sure\">\n"
                           "<!NOTATION gif SYSTEM \"gif\">\n"
                           "<!ELEMENT doc - - (a, undeclared*)>\n"
                           "<!ELEMENT a - O (#PCDATA)>\n"
                           "<!ATTLIST a\n"
                           "  v1 CDATA \"&urlnam;\"  v2 NAME #IMPLIED  v3 NAMES #IMPLIED\n"
                           "  v4 NMTOKEN #IMPLIED  v5 NMTOKENS #IMPLIED  v6 NUMBER #IMPLIED\n"
                           "  v7 NUMBERS #IMPLIED  v8 NUTOKEN #IMPLIED  v9 NUTOKENS #IMPLIED\n"
                           "  v10 ENTITY #IMPLIED  v11 ENTITIES #IMPLIED  v12 ID #IMPLIED\n"
                           "  v13 IDREF #IMPLIED  v14 IDREFS #IMPLIED  v15 NOTATION (gif) #IMPLIED\n"
                           "  v16 (x|y) x>\n"
                           "<!ATTLIST undeclared u NAME #IMPLIED>\n");
    Transfer t = Import(*model, path);
    ASSERT_EQ(t.result, 1) << FirstMessage(t);
    EXPECT_EQ(t.errors, 0) << FirstMessage(t);
    AttList* list = Find("A")->attList;
    ASSERT_NE(list, nullptr);
    int expected = kValueCdata;
    for (auto* c = list->attributes.FirstCell(); c; c = list->attributes.NextCell(c))
        EXPECT_EQ(c->data->declaredValue, expected++) << Narrow(c->data->name);
    // The loop would also pass on a list that is too short. This line proves that it ran through
    // all sixteen values.
    EXPECT_EQ(expected, kValueNameGroup + 1);
    // The bracketed kinds are held as full text: the model adds the delimiters round the literal,
    // so STARTTAG "SUP" becomes "<SUP>" and MS "CDATA[x" becomes a closed marked section. The
    // export has to take them off again, which the checks for REF1 and REF2 in the written text
    // confirm.
    EXPECT_EQ(U(model->FindEntity(N("REF1"), false)->text), u"<SUP>");
    EXPECT_EQ(U(model->FindEntity(N("REF2"), false)->text), u"</SUP>");
    EXPECT_EQ(U(model->FindEntity(N("REF3"), false)->text), u"<![CDATA[x]]>");
    EXPECT_EQ(U(model->FindEntity(N("REF4"), false)->text), u"<!ENTITY z 'z'>");
    EXPECT_EQ(U(model->FindEntity(N("sure"), false)->text), u"100%\u00E9 sure");
    // The element exists because the content of doc and an attribute list refer to it, but it has
    // no content of its own. The export must therefore write its attributes without inventing an
    // element declaration.
    EXPECT_FALSE(Find("UNDECLARED")->HasOwnChildren());

    std::string exported = (dir / "exported.dtd").string();
    Transfer e = Export(*model, exported);
    ASSERT_EQ(e.result, 1);
    EXPECT_EQ(e.errors, 0);
    std::ifstream in(exported);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* wanted : {" V2 NAME ", " V3 NAMES ", " V5 NMTOKENS ", " V7 NUMBERS ", " V9 NUTOKENS ",
                               " V11 ENTITIES ", " V14 IDREFS ", " V15 NOTATION (GIF) ", " V16 (X | Y) "})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in\n" << text;
    EXPECT_EQ(text.find("<!ELEMENT UNDECLARED"), std::string::npos) << text;
    // The default of v1 refers to urlnam, so that entity has to stand before the attribute list
    // that uses it.
    EXPECT_LT(text.find("<!ENTITY urlnam"), text.find("<!ATTLIST")) << text;
    EXPECT_NE(text.find("<!ENTITY REF1 STARTTAG \"SUP\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<!ENTITY REF2 ENDTAG \"SUP\">"), std::string::npos) << text;

    // A result of 0 means that onsgmls can be run; otherwise the outside check is left out and the
    // rest of the test still counts. The document leaves out the end-tag of a, as "- O" allows,
    // and an accepted document gives no output at all.
    if (!std::system("onsgmls --version >/dev/null 2>&1")) {
        std::string doc =
            File("doc.sgm", "<!DOCTYPE DOC SYSTEM \"" + exported + "\">\n<doc><a v1=x>&sure;</doc>\n");
        EXPECT_EQ(Shell("onsgmls -s " + doc + " 2>&1"), "") << text;
    }
    ExpectReadsBackAs(*model, exported);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// With entity names folded (a concrete syntax of NAMECASE ENTITY YES), names that differ only in
// case are one name: the first declaration counts and the import names the others in a warning.
// References to a folded name are folded too, in literals as well (a CDATA default "&refnam"
// names REFNAM), so that OpenSP accepts the export. With entity names kept as written, nothing is
// folded or lost.
TEST_F(DtdImport, EntityNamesThatFoldTogetherAreReportedAndReferencesFollowTheFold) {
    std::string path = File("case.dtd", "<!ENTITY refnam SDATA \"refnam\">\n"
                                        "<!ENTITY aacute SDATA \"[aacute]\">\n"
                                        "<!ENTITY Aacute SDATA \"[Aacute]\">\n"
                                        "<!ENTITY both \"&aacute;&refnam;\">\n"
                                        "<!ENTITY raw CDATA \"&refnam\">\n"
                                        "<!ENTITY % Inline \"#PCDATA|b\">\n"
                                        "<!ENTITY % inline \"#PCDATA\">\n"
                                        "<!ELEMENT doc - - (%Inline;)*>\n"
                                        "<!ELEMENT b - - (#PCDATA)>\n"
                                        "<!ATTLIST doc name CDATA \"&refnam\" kind ENTITY refnam>\n");
    ConcreteSyntax syntax(env_);
    ASSERT_TRUE(syntax.Found());
    // With folding, the five general names become four, because Aacute falls together with aacute,
    // and there are two warnings, one for a general and one for a parameter entity. Without
    // folding all five stay and there is no warning. The text of the CDATA entity is the same in
    // both cases, as data is left alone.
    struct Case {
        int fold;
        size_t warnings;
        std::vector<std::string> general;
        const char *both, *raw, *defaultValue, *entityValue, *instance;
    } cases[] = {
        {1,
         2,
         {"AACUTE", "BOTH", "RAW", "REFNAM"},
         "&AACUTE;&REFNAM;",
         "&refnam",
         "&REFNAM",
         "REFNAM",
         "<doc>&REFNAM;&BOTH;&AACUTE;<b>x</b></doc>"},
        {0,
         0,
         {"Aacute", "aacute", "both", "raw", "refnam"},
         "&aacute;&refnam;",
         "&refnam",
         "&refnam",
         "refnam",
         "<doc>&refnam;&both;&aacute;&Aacute;<b>x</b></doc>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fold);
        syntax->substituteEntity = c.fold;
        Model m;
        // The model must compare entity names by the same rule as the import folds them. That is
        // why the lookup of "aacute" below also finds the entity when it has come in as AACUTE.
        m.SetCaseSensitivity(false, c.fold == 0);
        Transfer t = Import(m, path);
        ASSERT_EQ(t.result, 1) << FirstMessage(t);
        EXPECT_EQ(t.errors, 0) << FirstMessage(t);
        ASSERT_EQ(t.messages.size(), c.warnings);
        if (c.warnings) {
            EXPECT_NE(t.messages[0].find(path + ":3:"), std::string::npos) << t.messages[0];
            // The names are searched with a blank on each side, so that one of them is not found
            // inside a longer word. The message has to tell the name as written, the folded name
            // and the earlier name it meets.
            for (const char* name : {" Aacute ", " AACUTE ", " aacute "})
                EXPECT_NE(t.messages[0].find(name), std::string::npos) << name << t.messages[0];
            EXPECT_NE(t.messages[1].find("parameter entity name inline folds to INLINE"), std::string::npos)
                << t.messages[1];
        }
        std::set<std::string> general = EntityNames(m, false);
        EXPECT_EQ(general, std::set<std::string>(c.general.begin(), c.general.end()));
        Entity* kept = m.FindEntity(N("aacute"), false);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(U(kept->text), u"[aacute]") << "the first declaration counts";
        EXPECT_EQ(Narrow(m.FindEntity(N(c.fold ? "BOTH" : "both"), false)->text), c.both);
        EXPECT_EQ(Narrow(m.FindEntity(N(c.fold ? "RAW" : "raw"), false)->text), c.raw)
            << "data is not parsed";
        DefNode* docElement = m.Elements().FindByName(N("DOC"), m.Syntax()->generalNames);
        ASSERT_NE(docElement, nullptr);
        AttList* list = docElement->attList;
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Joined(list->attributes.FirstCell()->data->defaultValues), c.defaultValue);
        EXPECT_EQ(Joined(list->attributes.LastCell()->data->defaultValues), c.entityValue);

        std::string exported = (dir / ("exported" + std::to_string(c.fold) + ".dtd")).string();
        Transfer e = Export(m, exported);
        ASSERT_EQ(e.result, 1);
        std::string doc = File("doc.sgm", "<!DOCTYPE doc SYSTEM \"" + exported + "\">\n" + c.instance + "\n");
        EXPECT_EQ(Shell("onsgmls -s " + doc + " 2>&1"), "") << ReadAll(exported);
        Transfer r = ExpectReadsBackAs(m, exported);
        // The export writes the names as they were folded and leaves out the lost ones, so a
        // second import under the same rule has nothing to warn about.
        EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    }
}

// "Include Doctype": the declarations become the internal subset of a document type declaration
// of the model's root, which OpenSP takes as a document's prolog and which imports as it was.
TEST_F(DtdImport, TheDocumentTypeDeclarationEnclosesTheExport) {
    std::string path = File("memo.dtd", "<!DOCTYPE memo [\n"
                                        "<!ENTITY sig \"Yours\">\n"
                                        "<!ELEMENT memo - - (to, body)>\n"
                                        "<!ELEMENT to - O (#PCDATA)>\n"
                                        "<!ELEMENT body - O (#PCDATA | em)*>\n"
                                        "<!ELEMENT em - - (#PCDATA)>\n"
                                        "<!ATTLIST memo status (draft | final) draft>\n"
                                        "]>\n");
    Transfer t = Import(*model, path);
    ASSERT_EQ(t.result, 1) << FirstMessage(t);
    ASSERT_EQ(Narrow(model->RootName()), "MEMO");
    // With the document type declaration, the exported text is itself the start of the document
    // and the instance is appended to it. Without it, the export is an external DTD and the
    // document refers to it by its path. The model is the same in both rounds, as Export sets the
    // flag anew each time.
    for (bool doctype : {true, false}) {
        SCOPED_TRACE(doctype);
        std::string exported = (dir / "memo-exported.dtd").string();
        ASSERT_EQ(Export(*model, exported, doctype).result, 1);
        std::string text = ReadAll(exported);
        // Asking rfind to start at position 0 tests whether the text begins with these words and
        // looks no further.
        EXPECT_EQ(text.rfind("<!DOCTYPE MEMO [\n", 0) == 0, doctype) << text;
        // The length is tested first because size() - 3 on a shorter text would wrap round to a
        // huge position, and compare throws when the position lies beyond the end.
        EXPECT_EQ(text.size() > 3 && text.compare(text.size() - 3, 3, "]>\n") == 0, doctype) << text;
        std::string instance = "<memo><to>Ann<body>Hi <em>there</em> &sig;</memo>\n";
        std::string doc = doctype
                              ? File("memo.sgm", text + instance)
                              : File("memo.sgm", "<!DOCTYPE memo SYSTEM \"" + exported + "\">\n" + instance);
        EXPECT_EQ(Shell("onsgmls -s " + doc + " 2>&1"), "") << text;
        ExpectReadsBackAs(*model, exported);
    }
}

// LinuxDoc's DTDs (through the catalogs that name their parts) import with their entities as
// written, export, and OpenSP takes a document against the export.
TEST_F(DtdImport, LinuxDocImportsAndItsExportParses) {
    for (const char* dtd : {"/usr/share/sgml/dtd/linuxdoc96.dtd", "/usr/share/sgml/dtd/linuxdoc97.dtd"}) {
        SCOPED_TRACE(dtd);
        if (!fs::exists(dtd)) GTEST_SKIP() << dtd << " is not installed (tools/install-deps)";
        Model m;
        // Entity names keep their case here, and the document below uses both &aacute; and
        // &Aacute;. If they were folded, one of the two would be lost and OpenSP would complain.
        m.SetCaseSensitivity(false, true);
        Transfer t = Import(m, dtd, "/etc/sgml/catalog");
        ASSERT_EQ(t.result, 1) << FirstMessage(t);
        EXPECT_EQ(t.errors, 0) << FirstMessage(t);
        EXPECT_NE(m.FindEntity(N("refnam"), false), nullptr);
        EXPECT_GE(ElementNames(m).size(), 40u);
        std::string exported = (dir / "linuxdoc-exported.dtd").string();
        ASSERT_EQ(Export(m, exported).result, 1);
        std::string doc = File("ld.sgm", "<!DOCTYPE linuxdoc SYSTEM \"" + exported +
                                             "\">\n<linuxdoc><article><title>T<author>A<toc><p>Text &refnam; "
                                             "&aacute;&Aacute;</article></linuxdoc>\n");
        EXPECT_EQ(Shell("SGML_CATALOG_FILES=/etc/sgml/catalog onsgmls -s " + doc + " 2>&1"), "");
        ExpectReadsBackAs(m, exported, "/etc/sgml/catalog");
    }
}

// Groups nested as deep as the parser takes them import, export and import again.
TEST_F(DtdImport, TheDeepestNestingThatImportsAlsoExports) {
    // This is the limit that the parser names in its message about nesting deeper than 256 levels,
    // so the text is the deepest it accepts. The walk through the model and the writer must cope
    // with the same depth, and the written groups must not come out deeper than they went in.
    const int depth = 256;
    std::string path = File("deep.dtd", "<!ELEMENT a - - " + std::string(depth, '(') + "b" +
                                            std::string(depth, ')') + ">\n<!ELEMENT b - - EMPTY>\n");
    Transfer t = Import(*model, path);
    ASSERT_EQ(t.result, 1) << FirstMessage(t);
    std::string exported = (dir / "deep-exported.dtd").string();
    ASSERT_EQ(Export(*model, exported).result, 1);
    ExpectReadsBackAs(*model, exported);
}

// A model without declarations (a new one has only its root "Untitled", without content) is
// written as an empty DTD, which reads back as the same.
TEST_F(DtdImport, AnEmptyModelExportsAnEmptyDtd) {
    // The root can only be set once the element exists, so it is made first. As it has no content
    // or attributes, the export writes nothing at all, not even an empty declaration, and the
    // import of a file of zero bytes still succeeds.
    model->GetElementDef(N("Untitled"));
    ASSERT_EQ(model->SetRoot(N("Untitled")), 1);
    std::string exported = (dir / "empty.dtd").string();
    Transfer e = Export(*model, exported);
    ASSERT_EQ(e.result, 1);
    std::ifstream in(exported);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "");
    Model reread;
    EXPECT_EQ(Import(reread, exported).result, 1);
    EXPECT_EQ(reread.Entities().Count(), 0u);
}

// The progress bar moves as the DTD is read and parsed: from its start, through many positions
// in between, always forward, to full, and the model holds every declaration.
TEST_F(DtdImport, ProgressFollowsTheParseToFull) {
    // The frame only records the first argument, the position. It hides the fixture's frame of the
    // same name, and it is handed to Run directly, which is why the test builds the chain itself:
    // Import passes no frame.
    class ProgressFrame : public RecordingFrame {
      public:
        void StepProgress(int done, int, int) override { steps.push_back(done); }
        std::vector<int> steps;
    } frame;
    std::string text;
    // Each element refers to the next one, and e3000 ends the chain, so 3001 elements are declared
    // and none is left undeclared. The text is long enough to be read in many steps.
    for (int i = 0; i < 3000; ++i)
        text += "<!ELEMENT e" + std::to_string(i) + " - O (#PCDATA | e" + std::to_string(i + 1) + ")*>\n";
    text += "<!ELEMENT e3000 - O EMPTY>\n";
    std::string path = File("long.dtd", text);
    ParserBinding parser(AppString("parsecore"));
    EntityManagerBinding entities;
    ASSERT_EQ(entities.Load("entmgr"), 1);
    std::unique_ptr<TokenSource> input(entities.CreateStdIn(path.c_str()));
    ASSERT_NE(input, nullptr);
    ModelBuilder builder(model.get(), nullptr, true, false, kModelFileOptions);
    TokenPump pump(&parser, input.get(), &builder, &entities, model->Syntax());
    ASSERT_EQ(pump.Run(&frame), 1);
    EXPECT_EQ(pump.ErrorCount(), 0);
    EXPECT_GE(model->Elements().Count(), 3001u);
    ASSERT_FALSE(frame.steps.empty());
    // Repeated positions are allowed, steps backwards are not. The set below counts different
    // positions between 5 and 95, so a bar that stands still and then jumps to 100 would fail
    // although it is in order.
    EXPECT_TRUE(std::is_sorted(frame.steps.begin(), frame.steps.end()));
    EXPECT_EQ(frame.steps.back(), 100);
    std::set<int> between;
    for (int done : frame.steps)
        if (done > 5 && done < 95) between.insert(done);
    EXPECT_GE(between.size(), 20u) << "positions between start and end";
}

// The parser tells the output of every token before it is delivered, in the order delivered,
// across the pieces a long DTD and its external entities are handed over in.
TEST_F(DtdImport, EveryTokenIsToldAheadBeforeItIsDelivered) {
    using Token = std::pair<uint16_t, std::vector<uint16_t>>;
    // A token is reduced to its code and, where its payload is units, a copy of them, so that it
    // can be compared after the event has been consumed. For other payloads the count is 0 and the
    // vector stays empty, which also holds for a null pointer.
    auto taken = [](const TokenEvent& e) {
        const uint16_t* units = e.Units();
        size_t n = PayloadClass(e.code) == 2 && units ? e.UnitCount() : 0;
        return Token(e.code, std::vector<uint16_t>(units, units + n));
    };
    // One object plays both parts: the pump delivers tokens to Put, and the parser's output
    // reaches Ahead through the pointer that Lookahead returns. Both keep what they got in the
    // same form, so the two sequences can be compared at the end.
    class AheadSink : public TokenSink, public TokenLookahead {
      public:
        explicit AheadSink(decltype(taken) take) : take_(take) {}
        int Put(TokenEvent& e) override {
            // At this point put.size() is the index of the token being delivered, so told must
            // already hold more entries than that. For the fourth token put has 3 entries and told
            // needs at least 4. The end token is left out, as it is not told ahead.
            if (e.code != kTokEnd && told.size() <= put.size()) ++unannounced;
            put.push_back(take_(e));
            e.Consume();
            return 1;
        }
        TokenLookahead* Lookahead() override { return this; }
        void Ahead(const uint16_t* units, size_t count) override {
            TokenEvent e;
            // DecodeToken returns how many units the token took, and the loop moves on by that
            // number until the piece is used up or nothing more can be decoded. Nothing is carried
            // over to the next call, so a token split between two pieces would be missing from
            // told and would fail the final comparison.
            for (long used; count && (used = DecodeToken(units, count, e)) > 0; units += used, count -= used)
                told.push_back(take_(e));
        }
        std::vector<Token> told, put;
        int unannounced = 0;

      private:
        decltype(taken) take_;
    };
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "<!ELEMENT e" + std::to_string(i) + " - O (#PCDATA | e" + std::to_string(i + 1) + ")*>\n";
    for (const std::string& path : {File("long.dtd", text), std::string(kDocBook)}) {
        SCOPED_TRACE(path);
        ParserBinding parser(AppString("parsecore"));
        EntityManagerBinding entities;
        ASSERT_EQ(entities.Load("entmgr"), 1);
        std::unique_ptr<TokenSource> input(entities.CreateStdIn(path.c_str()));
        ASSERT_NE(input, nullptr);
        AheadSink sink(taken);
        TokenPump pump(&parser, input.get(), &sink, &entities, model->Syntax());
        ASSERT_EQ(pump.Run(nullptr), 1);
        EXPECT_EQ(pump.ErrorCount(), 0);
        EXPECT_GT(sink.put.size(), 3000u);
        EXPECT_EQ(sink.unannounced, 0);
        // The end tokens are the engine's and the pump's own, never written ahead.
        ASSERT_EQ(sink.put.back().first, kTokEnd);
        // The end tokens are taken out of what was delivered so that the rest can be compared one
        // by one. The check of the last token has to come before this, since it needs them.
        std::erase_if(sink.put, [](const Token& t) { return t.first == kTokEnd; });
        EXPECT_TRUE(sink.told == sink.put) << sink.told.size() << " told, " << sink.put.size() << " put";
    }
}

TEST_F(DtdImport, InputErrorsFailWithFileLineAndColumnAndLeaveNoModel) {
    struct Case {
        std::string name, text, where, what;
    };
    // Lines and columns count from 1. In "<!ELEMENT x - - %grp;*>" the reference takes columns 17
    // to 21, so the "*" stands at 22, and the message gives ":2:22". Where only a line or a single
    // colon is given, the exact place is left open. In "loop", &#37; stands for "%", so the
    // references meet only when %a; is used and not while the entities are declared.
    const Case cases[] = {
        {"occurrence after an entity", "<!ENTITY % grp \"(a|b)\">\n<!ELEMENT x - - %grp;*>", ":2:22",
         "'>' expected"},
        {"occurrence after an entity in a group", "<!ENTITY % grp \"(a|b)\">\n<!ELEMENT y - - (c, %grp;*)>",
         ":2:26", "connector or ')' expected"},
        {"name start", "<!ELEMENT z - - (a|-y)>", ":1:20", "name expected, found '-'"},
        {"name start in a name group", "<!ELEMENT (a|-y) - - EMPTY>", ":1:14", "name expected, found '-'"},
        {"deep nesting", "<!ELEMENT a - - " + std::string(50000, '(') + "b" + std::string(50000, ')') + ">",
         ":1:", "model groups nested deeper than 256 levels"},
        {"letter beyond ASCII", "<!ELEMENT \xE9 - - EMPTY>", ":1:11", "name expected, found '\xE9'"},
        {"keyword", "<!ELEMENT a - - EMPTY>\n<!ELEMNT b - - EMPTY>", ":2:", "unknown keyword ELEMNT"},
        {"literal", "<!ENTITY x \"open>\n", ":", "literal not closed"},
        // Literals of several lines are counted through, to the column after them.
        {"after a literal of lines", "<!ENTITY d \"a\nbb\nccc\">\n<!ELEMENT (a|-y) - - EMPTY>", ":4:14",
         "name expected, found '-'"},
        {"after a literal on its line", "<!ENTITY d \"a\nbcd\"><!ELEMENT (a|-y) - - EMPTY>", ":2:19",
         "name expected, found '-'"},
        {"in a parameter entity", "<!ENTITY % bad \"(a|-b)\">\n<!ELEMENT x - - %bad;>",
         ":2:", "(in parameter entity bad): name expected, found '-'"},
        // Comments and blanks longer than one run of input are counted through.
        {"after a long comment", "<!ELEMENT a -- " + std::string(100000, 'x') + "\n -- - - (b|-c)>", ":2:12",
         "name expected, found '-'"},
        {"after long blanks", "<!ELEMENT a" + std::string(100000, ' ') + "\n\t - - (b|-c)>", ":2:10",
         "name expected, found '-'"},
        {"comment", "<!ELEMENT a - - EMPTY -- open -\n", ":", "comment not closed"},
        {"group", "<!ELEMENT a - - (b, c>\n", ":1:", "connector or ')'"},
        {"undefined", "<!ELEMENT a - - (%missing;)>", ":1:", "undefined parameter entity %missing"},
        {"loop", "<!ENTITY % a \"&#37;b;\">\n<!ENTITY % b \"&#37;a;\">\n<!ELEMENT x - - (%a;)>",
         ":3:", "entity loop"},
        {"catalog", "<!ENTITY % mods PUBLIC \"-//Nobody//ENTITIES Nothing//EN\">\n%mods;",
         ":2:", "cannot open entity %mods"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        std::string path = File(c.name + ".dtd", c.text);
        Transfer t = Import(m, path);
        EXPECT_EQ(t.result, 0);
        EXPECT_GE(t.errors, 1);
        bool found = false;
        // Place and wording must occur in the same message. Finding them in two different ones
        // would not show that the error was put in the right place.
        for (const std::string& message : t.messages)
            found = found || (message.find(path + c.where) != std::string::npos &&
                              message.find(c.what) != std::string::npos);
        EXPECT_TRUE(found) << (t.messages.empty() ? "no message" : t.messages.back());
        // A failed import must not leave half a DTD behind: what was built before the error is
        // thrown away, and the model has just its placeholder root.
        EXPECT_EQ(m.Elements().Count(), 1u) << "only the placeholder root of a discarded model";
    }
}

// Past many runs of declarations (which the parser lets go once parsed) an error is still placed
// by its line and column.
TEST_F(DtdImport, AnErrorAfterManyRunsIsPlacedByItsLineAndColumn) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "<!ELEMENT e" + std::to_string(i) + " - O (#PCDATA)>\n";
    std::string path = File("many.dtd", text + "<!ATTLIST e1 a CDATA #IMPLIED>\n<!ELEMENT (a|-y) - - EMPTY>");
    Transfer t = Import(*model, path);
    EXPECT_EQ(t.errors, 1);
    ASSERT_EQ(t.messages.size(), 1u);
    EXPECT_NE(t.messages[0].find(path + ":5002:14"), std::string::npos) << t.messages[0];
    EXPECT_NE(t.messages[0].find("name expected, found '-'"), std::string::npos) << t.messages[0];
}

// A document type declaration's external subset is read after its internal one, with or
// without an internal one.
TEST_F(DtdImport, ADocumentTypeDeclarationReadsItsExternalSubset) {
    // The file lies in the same folder as doctype.dtd, which names it without a path, so the
    // system identifier is resolved from the place of the file that refers to it.
    File("doc.dtd", "<!ELEMENT doc - - (part)>\n<!ELEMENT part - - EMPTY>\n");
    for (const char* subset : {"", " [ <!ENTITY x \"1\"> ]"}) {
        SCOPED_TRACE(subset);
        Model m;
        std::string path =
            File("doctype.dtd", std::string("<!DOCTYPE doc SYSTEM \"doc.dtd\"") + subset + ">\n");
        Transfer t = Import(m, path);
        ASSERT_EQ(t.result, 1) << FirstMessage(t);
        EXPECT_EQ(t.errors, 0);
        DefNode* doc = m.Elements().FindByName(N("DOC"), m.Syntax()->generalNames);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->HasOwnChildren()) << Dump(m);
        EXPECT_EQ(TreeText(doc->FirstContent()), "t5(@PART)");
        // The entity x is declared only by the internal subset, so it exists exactly when the
        // subset text is not empty. The content of doc comes from the external file in both
        // rounds.
        EXPECT_EQ(m.FindEntity(N("x"), false) != nullptr, *subset != 0);
    }
}

// A second attribute list or declaration of an element type is an error, a second definition
// of an attribute in one list a warning; the import goes on after them, and the first counts.
TEST_F(DtdImport, RepeatedDeclarationsAreReportedAndTheFirstCounts) {
    std::string path = File("twice.dtd", "<!ELEMENT (x|y) - - EMPTY>\n"
                                         "<!ATTLIST x p CDATA #IMPLIED p NAME #IMPLIED>\n"
                                         "<!ATTLIST (y|x) q CDATA #IMPLIED>\n"
                                         "<!ELEMENT (x|z) - - ANY>\n");
    // Three messages but two errors: the repeated p within one list is only a warning. A repeat
    // costs just the element it concerns. The list for (y|x) is still given to Y, and the
    // declaration for (x|z) still makes Z, while X keeps its first list and its EMPTY content.
    Transfer t = Import(*model, path);
    ASSERT_EQ(t.result, 1);
    EXPECT_EQ(t.errors, 2);
    const char* expected[] = {":2:30: duplicate definition of attribute P",
                              ":3:33: duplicate attribute definition list for element X",
                              ":4:11: element type X already defined"};
    ASSERT_EQ(t.messages.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(t.messages[i].find(path + expected[i]), std::string::npos) << t.messages[i];
    Attribute* p = Find("X")->attList->FindAttribute(N("P"), model->Syntax()->generalNames);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->declaredValue, kValueCdata);
    EXPECT_EQ(Find("X")->attList->attributes.Count(), 1u);
    EXPECT_NE(Find("Y")->attList->FindAttribute(N("Q"), model->Syntax()->generalNames), nullptr);
    EXPECT_EQ(TreeText(Find("X")->FirstContent()), "t13");
    EXPECT_EQ(TreeText(Find("Z")->FirstContent()), "t15");
}

// A default value must be one its declared value allows, an ID attribute has no default and a
// list has one ID attribute: OpenSP's errors, which the import reports and goes on after.
TEST_F(DtdImport, DefaultsTheirDeclaredValuesDoNotAllowAreErrors) {
    // The declarations put in front take 56 columns, so the attributes start at column 57. In "p
    // NUMBER abc" the value begins at 57 + 9 = 66, the place the message names. Values are shown
    // as folded, "ABC", because the check comes after the folding. In the first two rows the
    // values are all allowed, such as the name token "-b".
    struct Case {
        const char* attributes;
        const char* error; // null: none
    } cases[] = {
        {"p NUMBER \"12\"  q NUMBERS \"1 2\"  r NUTOKEN 1a  s NMTOKENS \"a -b\"  t NAMES \"x y\"", nullptr},
        {"u (one|two) two  v NAME #FIXED n  w ID #REQUIRED  y NOTATION (gif) gif", nullptr},
        {"p NUMBER abc", ":1:66: value \"ABC\" of attribute P does not fit its declared value"},
        {"p NAME \"a b\"", ":1:64: value \"A B\" of attribute P does not fit its declared value"},
        {"p NUTOKEN x1", ":1:67: value \"X1\" of attribute P does not fit its declared value"},
        {"k (u|v) w", ":1:65: value of attribute K cannot be \"W\"; must be one of \"U\", \"V\""},
        {"i ID \"z\"", ":1:62: if the declared value is ID the default value must be IMPLIED or REQUIRED"},
        {"i ID #CURRENT", ":1:62: if the declared value is ID the default value must be IMPLIED or REQUIRED"},
        {"i ID #IMPLIED j ID #IMPLIED",
         ":1:71: the attribute definition list already declared attribute I as"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        Model m;
        std::string path = File("defaults.dtd", "<!NOTATION gif SYSTEM><!ELEMENT x - - CDATA><!ATTLIST x " +
                                                    std::string(c.attributes) + ">\n");
        Transfer t = Import(m, path);
        ASSERT_EQ(t.result, 1) << FirstMessage(t);
        EXPECT_EQ(t.errors, c.error ? 1 : 0) << FirstMessage(t);
        if (c.error) {
            ASSERT_EQ(t.messages.size(), 1u);
            EXPECT_NE(t.messages[0].find(path + c.error), std::string::npos) << t.messages[0];
        }
    }
}

// A notation that an attribute's declared value, a notation's attribute list or an entity names
// must be declared somewhere in the DTD, and an element type declared EMPTY has no NOTATION
// attribute: errors, reported where the declarations end, whichever comes first.
TEST_F(DtdImport, UndeclaredNotationsAndNotationAttributesOfEmptyElementsAreErrors) {
    // The notation put in front takes columns 1 to 22, so each text starts at 23. In the second
    // row the attribute name f stands at 55, and that is the place reported although the missing
    // notation is named later. The first row has no error, as gif is declared after its use but
    // still within the DTD.
    struct Case {
        const char* declarations;
        const char* error; // null: none
    } cases[] = {
        {"<!ATTLIST x f NOTATION (png|gif) #IMPLIED><!ELEMENT x - - ANY><!NOTATION gif SYSTEM>", nullptr},
        {"<!ELEMENT x - - ANY><!ATTLIST x f NOTATION (gif|png) #IMPLIED>",
         ":1:55: notation GIF named by attribute F is not declared"},
        {"<!ELEMENT x - O EMPTY><!ATTLIST x f NOTATION (png) #IMPLIED>",
         ":1:57: element type X has declared content EMPTY and the NOTATION attribute F"},
        {"<!ATTLIST x f NOTATION (png) #IMPLIED><!ELEMENT x - O EMPTY>",
         ":1:35: element type X has declared content EMPTY and the NOTATION attribute F"},
        {"<!ELEMENT x - - ANY><!ATTLIST #NOTATION gif q CDATA #IMPLIED>",
         ":1:63: notation GIF has an attribute definition list but is not declared"},
        {"<!ELEMENT x - - ANY><!ENTITY pic SYSTEM \"p.gif\" NDATA gif>",
         ":1:52: notation GIF of entity pic is not declared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declarations);
        Model m;
        std::string path =
            File("notations.dtd", "<!NOTATION png SYSTEM>" + std::string(c.declarations) + "\n");
        Transfer t = Import(m, path);
        // The import ends with result 1 in spite of the error, as such errors are counted and
        // reported but do not discard the model.
        ASSERT_EQ(t.result, 1) << FirstMessage(t);
        EXPECT_EQ(t.errors, c.error ? 1 : 0) << FirstMessage(t);
        if (c.error) {
            ASSERT_EQ(t.messages.size(), 1u);
            EXPECT_NE(t.messages[0].find(path + c.error), std::string::npos) << t.messages[0];
        }
    }
}

// Names keep their case when the application asks for it (the environment's concrete syntax)
// or when the catalogs' SGML declaration (SGMLDECL, or DTDDECL for the public identifier whose
// entry names the DTD by any name that resolves to the DTD's own: through a linked folder, or
// through a folder that does not exist, but not another link to its data) says NAMECASE GENERAL
// NO; the declaration also names the characters that names may hold. A quoted default of a
// name-token group is folded as an unquoted one is.
TEST_F(DtdImport, NameCaseFollowsTheEnvironmentAndTheCatalogsDeclaration) {
    std::string path =
        File("case.dtd", "<!ELEMENT html - - (head)>\n<!ELEMENT head - - EMPTY>\n"
                         "<!ATTLIST html space (preserve) #FIXED \"preserve\" kind (a|b) 'b'>\n");
    // The declaration is cut down to the naming rules. It adds "_" to the characters that may
    // start a name and "-.:" to those that may follow, and turns folding off for general and for
    // entity names. The catalogs written below lead to it in different ways.
    File("case.dcl", "<!SGML \"ISO 8879:1986\" -- only what names need --\n"
                     "  SYNTAX NAMING LCNMSTRT \"_\" UCNMSTRT \"_\" LCNMCHAR \"-.:\" UCNMCHAR \"-.:\"\n"
                     "  NAMECASE GENERAL NO ENTITY NO>\n");
    std::string catalog = File("case.cat", "SGMLDECL \"case.dcl\"\n");
    std::string dtdCatalog = File("dtd.cat", "PUBLIC \"-//Case//DTD Case//EN\" \"./case.dtd\"\n"
                                             "DTDDECL \"-//Case//DTD Case//EN\" \"case.dcl\"\n");
    // The public identifier before the wanted one has no DTDDECL entry and names the declaration
    // file. It checks that the DTD is matched with its own entry and not with whichever comes
    // first.
    auto entryFor = [&](const std::string& name, const std::string& file) {
        return File(name, "PUBLIC \"-//Other//DTD Other//EN\" \"case.dcl\"\n"
                          "PUBLIC \"-//Case//DTD Case//EN\" \"" +
                              file +
                              "\"\n"
                              "DTDDECL \"-//Case//DTD Case//EN\" \"case.dcl\"\n");
    };
    // The folder link points to its own folder, so "linked/linked/case.dtd" ends at case.dtd
    // itself. The hard link is a second name for the same data, and the last case expects that it
    // does not count as the DTD's name: the names are folded there.
    fs::create_directory_symlink(".", dir / "linked");
    fs::create_hard_link(path, dir / "copy.dtd");
    std::string linkedCatalog = entryFor("linked.cat", "linked/linked/case.dtd");
    std::string missingCatalog = entryFor("missing.cat", "nowhere/../case.dtd");
    std::string hardLinkCatalog = entryFor("hard.cat", "copy.dtd");
    ConcreteSyntax syntax(env_);
    ASSERT_TRUE(syntax.Found());
    struct Case {
        int foldGeneral;
        std::string catalog;
        const char *element, *fixed, *other;
    };
    const Case cases[] = {
        {1, "", "HTML", "PRESERVE", "B"},
        {0, "", "html", "preserve", "b"},
        {1, catalog, "html", "preserve", "b"},
        {1, dtdCatalog, "html", "preserve", "b"},
        {1, linkedCatalog, "html", "preserve", "b"},
        {1, missingCatalog, "html", "preserve", "b"},
        {1, hardLinkCatalog, "HTML", "PRESERVE", "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.foldGeneral) + " " + c.catalog);
        // The fold flag is set for each case, because a case with a catalog must show that the
        // catalog's declaration wins over an environment that folds. ConcreteSyntax puts the old
        // value back at the end.
        syntax->substituteGeneral = c.foldGeneral;
        Model m;
        // The model compares with case, so the lookup of "HTML" or "html" succeeds only if the
        // import stored the name in just that form.
        m.SetCaseSensitivity(true, true);
        Transfer t = Import(m, path, c.catalog);
        ASSERT_EQ(t.result, 1) << FirstMessage(t);
        DefNode* root = m.Elements().FindByName(N(c.element), m.Syntax()->generalNames);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->attList, nullptr);
        Attribute* first = root->attList->attributes.FirstCell()->data;
        Attribute* second = root->attList->attributes.LastCell()->data;
        EXPECT_EQ(Joined(first->defaultValues), c.fixed);
        EXPECT_EQ(Joined(first->allowedValues), c.fixed);
        EXPECT_EQ(Joined(second->defaultValues), c.other);
    }

    // Both names need the declaration: "_doc" starts with "_" and "xml:lang" contains ":". With
    // the catalog the import succeeds, and without it the same file fails.
    std::string xml = File("xml.dtd", "<!ELEMENT _doc - - EMPTY>\n<!ATTLIST _doc xml:lang CDATA #IMPLIED>\n");
    Model m;
    m.SetCaseSensitivity(true, true);
    Transfer withDeclaration = Import(m, xml, catalog);
    EXPECT_EQ(withDeclaration.result, 1) << FirstMessage(withDeclaration);
    Model plain;
    Transfer reference = Import(plain, xml);
    EXPECT_EQ(reference.result, 0) << "the reference concrete syntax has no '_' or ':' in names";
}

// Catalogs: an "ENTITY %name" entry gives the file of a parameter entity declared without a
// system identifier (relative to the catalog, an empty BASE changing nothing); DELEGATE leads only
// identifiers with its prefix to its catalog; catalogs that name each other (and themselves) are each read
// once per lookup, so a lookup that finds nothing ends at once.
TEST_F(DtdImport, CatalogEntityEntriesDelegationAndCatalogsThatNameEachOther) {
    File("common.ent", "<!ELEMENT common - - EMPTY>");
    File("mine.ent", "<!ELEMENT mine - - EMPTY>");
    File("wrong.ent", "<!ELEMENT wrong - - EMPTY>");
    File("local.ent", "<!ELEMENT local - - EMPTY>");
    File("mine.cat", "PUBLIC \"-//Mine//ENTITIES X//EN\" \"mine.ent\"");
    File("other.cat", "PUBLIC \"-//Mine//ENTITIES X//EN\" \"wrong.ent\"");
    // Each of the eight catalogs names all eight and the root, and the root names itself as well.
    // If every mention were followed, the number of reads would grow without end, so a lookup that
    // finds nothing, like the one for local.ent, would not return.
    std::string ring;
    for (int i = 0; i < 8; ++i)
        ring += "CATALOG \"ring" + std::to_string(i) + ".cat\"\n";
    for (int i = 0; i < 8; ++i)
        File("ring" + std::to_string(i) + ".cat", ring + "CATALOG \"root.cat\"\n");
    // The delegation to other.cat comes first, and that catalog holds the very identifier that is
    // looked up, but for wrong.ent. Since its prefix "-//Other//" does not fit "-//Mine//ENTITIES
    // X//EN", it has to be passed over, and the check that WRONG is missing shows that it was.
    std::string root = File("root.cat", "CATALOG \"root.cat\"\n" + ring +
                                            "DELEGATE \"-//Other//\" \"other.cat\"\n"
                                            "DELEGATE \"-//Mine//\" \"mine.cat\"\n"
                                            "BASE \"\"\n"
                                            "ENTITY %common \"common.ent\"\n");
    std::string path = File("catalogs.dtd", "<!ENTITY % common SYSTEM>\n%common;\n"
                                            "<!ENTITY % mine PUBLIC \"-//Mine//ENTITIES X//EN\">\n%mine;\n"
                                            "<!ENTITY % local SYSTEM \"local.ent\">\n%local;\n");
    Transfer t = Import(*model, path, root);
    ASSERT_EQ(t.result, 1) << FirstMessage(t);
    EXPECT_EQ(t.errors, 0);
    EXPECT_NE(Find("COMMON"), nullptr);
    EXPECT_NE(Find("MINE"), nullptr);
    EXPECT_EQ(Find("WRONG"), nullptr);
    EXPECT_NE(Find("LOCAL"), nullptr) << "not in any catalog: the system identifier as it stands";
}

// The entity manager keeps its catalogs from one import to the next: a catalog rewritten in
// between (at once, in the same size) and one that comes into being are read for the next import.
TEST_F(DtdImport, CatalogsChangedBetweenImportsAreReadAgain) {
    File("first.ent", "<!ELEMENT first - - EMPTY>");
    File("other.ent", "<!ELEMENT other - - EMPTY>");
    std::string path = File("changing.dtd", "<!ENTITY % part PUBLIC \"-//Part//ENTITIES P//EN\">\n%part;\n");
    std::string root =
        File("root.cat", "PUBLIC \"-//Part//ENTITIES P//EN\" \"first.ent\"\nCATALOG \"late.cat\"\n");
    Model before;
    Transfer t = Import(before, path, root);
    ASSERT_EQ(t.result, 1) << FirstMessage(t);
    EXPECT_NE(before.Elements().FindByName(N("FIRST"), before.Syntax()->generalNames), nullptr);

    // "first" and "other" have five letters each, so the rewritten catalog has the same length as
    // before, and it is written at once after the import. Neither the size nor a coarse file time
    // is enough to notice the change.
    File("root.cat", "PUBLIC \"-//Part//ENTITIES P//EN\" \"other.ent\"\nCATALOG \"late.cat\"\n");
    Model after;
    t = Import(after, path, root);
    ASSERT_EQ(t.result, 1) << FirstMessage(t);
    EXPECT_NE(after.Elements().FindByName(N("OTHER"), after.Syntax()->generalNames), nullptr);
    EXPECT_EQ(after.Elements().FindByName(N("FIRST"), after.Syntax()->generalNames), nullptr);

    // The root catalog has named late.cat from the start, when it did not exist. Now it does, and
    // the public identifier can only be found there. That the file was missing before must not be
    // remembered.
    File("root.cat", "CATALOG \"late.cat\"\n");
    File("late.cat", "PUBLIC \"-//Part//ENTITIES P//EN\" \"first.ent\"\n");
    Model late;
    t = Import(late, path, root);
    ASSERT_EQ(t.result, 1) << FirstMessage(t);
    EXPECT_NE(late.Elements().FindByName(N("FIRST"), late.Syntax()->generalNames), nullptr);
}

TEST_F(DtdImport, LibraryVersionsAndEntryPoints) {
    {
        // DllBinding::Load returns 0 for success and other numbers for failures: here 4 for a
        // minor version that is too low, 3 for the library refused over its version, and 32 for
        // one that cannot be opened or is already open. The text of each failure goes to the main
        // frame, so the last recorded message is the one to check.
        DllBinding parserAsEntityManager;
        EXPECT_EQ(parserAsEntityManager.Load("entmgr", 1), 4) << "7.0 is below the parser's minor 1";
        EXPECT_NE(frame.shown.back().find("Minor version 0 of library 'entmgr'"), std::string::npos);
    }
    {
        DllBinding manager;
        EXPECT_EQ(manager.Load("entmgr", 0), 0);
        // The second load on the same binding is refused, but the library that it already holds
        // stays loaded and can still be asked for symbols, as the next checks show. An unknown
        // symbol gives a null pointer and a message.
        EXPECT_EQ(manager.Load("entmgr", 0), 32);
        EXPECT_NE(frame.shown.back().find("attempt to reopen shared library 'entmgr'"), std::string::npos);
        EXPECT_TRUE(manager.Loaded());
        EXPECT_EQ(manager.Resolve("kvqNothing"), nullptr);
        EXPECT_NE(frame.shown.back().find("Symbol 'kvqNothing' not found"), std::string::npos);
    }
    {
        DllBinding unversioned;
        EXPECT_EQ(unversioned.Load("envbroker", 0), 3);
        EXPECT_NE(frame.shown.back().find("Version 0 of 'envbroker'"), std::string::npos);
        DllBinding missing;
        EXPECT_EQ(missing.Load("nosuchlibrary", 0), 32);
        EXPECT_NE(frame.shown.back().find("Can't load DLL: 'nosuchlibrary'"), std::string::npos);
    }
    EntityManagerBinding plain;
    // Here success is 1, not 0 as with DllBinding::Load. The text up to the first blank is the
    // library name, and all that follows is the argument, kept as one string with its inner
    // blanks: "/etc/sgml/catalog extra".
    EXPECT_EQ(plain.Load("entmgr"), 1);
    EXPECT_EQ(plain.Argument(), "");
    EntityManagerBinding withArgument;
    EXPECT_EQ(withArgument.Load("entmgr /etc/sgml/catalog extra"), 1);
    EXPECT_EQ(withArgument.Argument(), "/etc/sgml/catalog extra");
    // A file that cannot be opened gives a null source instead of one that fails later, which is
    // what Import tests for before it builds the chain.
    EXPECT_EQ(withArgument.CreateStdIn("/no/such/file.dtd"), nullptr);
    ParserBinding parser(AppString("parsecore"));
    EXPECT_EQ(parser.Status(), 0);
}

} // namespace
