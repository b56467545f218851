// Entity names that differ only in case, through Import, Export and Import again, under both
// settings of "Entity Name" case sensitivity and under the SGML declarations a catalog gives:
// where the syntax in force keeps them apart, every one is kept and OpenSP's onsgmls parses a
// document that uses them; where it folds them, each merge is named and nothing is written
// before the user says so.
#include "shell_fixture.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using shell_test::Shell;
using shell_test::ShellTest;
using shell_test::Text;
using shell_test::WriteHostFile;

// Three pairs that differ only in case, of three kinds of text, and one name of its own.
constexpr const char* kLetters = "<!ENTITY aacute SDATA \"[aacute]\" -- small a, acute accent -->\n"
                                 "<!ENTITY Aacute SDATA \"[Aacute]\" -- capital A, acute accent -->\n"
                                 "<!ENTITY eacute CDATA \"&#233;\">\n"
                                 "<!ENTITY Eacute CDATA \"&#201;\">\n"
                                 "<!ENTITY sig \"Yours sincerely\">\n"
                                 "<!ENTITY SIG \"YOURS SINCERELY\">\n"
                                 "<!ENTITY copy SDATA \"[copy]\">\n"
                                 "<!ELEMENT memo - - (#PCDATA)>\n";
constexpr int kDeclared = 7, kPairs = 3;

// A whole declaration, which OpenSP reads too where the catalog gives it to every document.
std::string Declaration(bool foldEntities) {
    return std::string(
               "<!SGML \"ISO 8879:1986\"\n"
               "CHARSET\n"
               "  BASESET \"ISO 646-1983//CHARSET International Reference Version (IRV)//ESC 2/5 4/0\"\n"
               "  DESCSET 0 9 UNUSED 9 2 9 11 2 UNUSED 13 1 13 14 18 UNUSED 32 95 32 127 1 UNUSED\n"
               "  BASESET \"ISO Registration Number 100//CHARSET ECMA-94 Right Part of Latin Alphabet Nr. "
               "1//ESC 2/13 4/1\"\n"
               "  DESCSET 128 32 UNUSED 160 96 32\n"
               "CAPACITY SGMLREF TOTALCAP 150000 GRPCAP 150000 ENTCAP 150000\n"
               "SCOPE DOCUMENT\n"
               "SYNTAX\n"
               "  SHUNCHAR CONTROLS 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 "
               "27\n"
               "    28 29 30 31 127\n"
               "  BASESET \"ISO 646-1983//CHARSET International Reference Version (IRV)//ESC 2/5 4/0\"\n"
               "  DESCSET 0 128 0\n"
               "  FUNCTION RE 13 RS 10 SPACE 32 TAB SEPCHAR 9\n"
               "  NAMING LCNMSTRT \"\" UCNMSTRT \"\" LCNMCHAR \"-.\" UCNMCHAR \"-.\"\n"
               "  NAMECASE GENERAL YES ENTITY ") +
           (foldEntities ? "YES" : "NO") +
           "\n"
           "  DELIM GENERAL SGMLREF SHORTREF SGMLREF\n"
           "  NAMES SGMLREF\n"
           "  QUANTITY SGMLREF\n"
           "FEATURES\n"
           "  MINIMIZE DATATAG NO OMITTAG YES RANK NO SHORTTAG YES\n"
           "  LINK SIMPLE NO IMPLICIT NO EXPLICIT NO\n"
           "  OTHER CONCUR NO SUBDOC NO FORMAL NO\n"
           "APPINFO NONE>\n";
}

// How the DTD meets a declaration.
enum class Source {
    kOwnDeclaration,  // its public identifier has one (DTDDECL), as HTML's and DocBook's have
    kCatalogDefault,  // the catalog's declaration for every DTD (SGMLDECL)
    kNone,            // none: the reference concrete syntax's, whatever the setting
    kFoldingDeclared, // its own declaration folds entity names
};

struct Case {
    Source source;
    bool entityCase; // the preference
    bool kept;       // every pair is kept apart
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << "source " << static_cast<int>(c.source) << (c.entityCase ? " case-sensitive" : " caseless");
}

const Case kCases[] = {
    {Source::kOwnDeclaration, false, true},
    {Source::kOwnDeclaration, true, true},
    {Source::kCatalogDefault, false, true},
    {Source::kCatalogDefault, true, true},
    {Source::kNone, false, true},
    {Source::kNone, true, true},
    {Source::kFoldingDeclared, false, false},
    {Source::kFoldingDeclared, true, false},
};

std::set<std::string> GeneralEntityNames(const Model* model) {
    std::set<std::string> names;
    for (auto* c = model->Entities().FirstCell(); c; c = model->Entities().NextCell(c))
        if (!c->data->isParameter) names.insert(Text(c->data->name));
    return names;
}

class EntityCase : public ShellTest, public ::testing::WithParamInterface<Case> {
  protected:
    // The DTD, its declaration and a catalog that names both the DTD and what the export writes,
    // as a DTD is installed; the settings file of the case.
    void Install() {
        const Case& c = GetParam();
        dtd = work + "/letters.dtd";
        exported = work + "/letters-out.dtd";
        WriteHostFile(dtd, kLetters);
        WriteHostFile(work + "/letters.dcl", Declaration(c.source == Source::kFoldingDeclared));
        std::string catalog;
        if (c.source == Source::kCatalogDefault) catalog += "SGMLDECL \"letters.dcl\"\n";
        for (const char* which : {"", " Exported"}) {
            std::string id = std::string("\"-//Test//DTD Letters") + which + "//EN\"";
            catalog += "PUBLIC " + id + " \"" + (*which ? "letters-out.dtd" : "letters.dtd") + "\"\n";
            if (c.source == Source::kOwnDeclaration || c.source == Source::kFoldingDeclared)
                catalog += "DTDDECL " + id + " \"letters.dcl\"\n";
        }
        WriteHostFile(work + "/catalog", catalog);
        Settings("[Import]\nImpform0=SGML DTD,*.dtd,parsecore,entmgr " + work + "/catalog\n" +
                 "[InitValues]\nEntity Name Case Sensitivity=" + (c.entityCase ? "True" : "False") + "\n");
    }

    Model* Import(const std::string& path) {
        size_t views = g_frame->treeViews.size();
        AnswerFiles({path});
        Command(CMD_IMPORT);
        if (g_frame->treeViews.size() != views + 1) return nullptr;
        return g_frame->FrontTree()->GetModel();
    }

    std::string dtd, exported;
};

TEST_P(EntityCase, ImportExportAndImportAgainKeepEveryEntityTheSyntaxKeepsApart) {
    const Case& c = GetParam();
    Install();
    Start();
    standin::SetBoxResponder([this](const standin::ShownBox& box) {
        boxes.push_back(box.text);
        return IDYES;
    });
    Model* model = Import(dtd);
    ASSERT_NE(model, nullptr) << LastMessage();
    std::set<std::string> names = GeneralEntityNames(model);
    EXPECT_EQ(names.size(), size_t(c.kept ? kDeclared : kDeclared - kPairs));
    if (c.kept) {
        for (const char* name : {"aacute", "Aacute", "eacute", "Eacute", "sig", "SIG"})
            EXPECT_EQ(names.count(name), 1u) << name;
    } else {
        // Each merge is named with both spellings.
        for (const char* merge : {"entity name Aacute folds to AACUTE like that of the entity aacute",
                                  "entity name Eacute folds to EACUTE like that of the entity eacute",
                                  "entity name SIG folds to SIG like that of the entity sig"})
            EXPECT_TRUE(InHistory(merge)) << merge;
    }

    g_prefs.exportProlog = 0;
    boxes.clear();
    AnswerFiles({exported});
    Command(CMD_EXPORT);
    ASSERT_TRUE(std::filesystem::exists(exported)) << LastMessage();
    // A model that left declarations out asks once before it is written; one that kept them all
    // writes without a question.
    EXPECT_EQ(boxes.size(), c.kept ? 0u : 1u);

    Model* again = Import(exported);
    ASSERT_NE(again, nullptr) << LastMessage();
    EXPECT_EQ(GeneralEntityNames(again).size(), names.size());

    // The model file keeps them too.
    std::string saved = work + "/letters.mbf";
    ASSERT_EQ(g_frame->SaveModelFile(model, g_frame, saved.c_str()), 1);
    ASSERT_EQ(g_frame->OpenModelFile(saved.c_str(), g_frame), 1);
    EXPECT_EQ(GeneralEntityNames(g_frame->FrontTree()->GetModel()), names);

    if (!c.kept) return;
    if (Shell("command -v onsgmls").empty()) GTEST_SKIP() << "onsgmls is not installed (tools/install-deps)";
    std::string doc = work + "/memo.sgm";
    WriteHostFile(doc, "<!DOCTYPE memo SYSTEM \"" + exported +
                           "\">\n<memo>&aacute; &Aacute; &eacute; &Eacute; &sig; &SIG; &copy;</memo>\n");
    EXPECT_EQ(Shell("onsgmls -s " + doc + " 2>&1"), "") << exported;
}

INSTANTIATE_TEST_SUITE_P(Table, EntityCase, ::testing::ValuesIn(kCases));

} // namespace
