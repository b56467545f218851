// Models in and out of the program: model files, DTD import and export judged by OpenSP's
// onsgmls, DOCTYPE statement files, the clipboard between two processes.
#include "shell_fixture.h"

#include "io/clipboard.h"
#include "undo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using shell_test::ShellTest;
using shell_test::Text;

std::string HostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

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

// A new model with an element of `children` references in one sequence (children + 1 nodes),
// their names `prefix` and a number.
Model* WideModel(int children, const std::string& prefix = "e") {
    Model* model = g_frame->FrontTree()->GetModel();
    DefNode* wide = model->GetElementDef(AppString("wide"));
    ContentNode* sequence = model->NewGroupNode(kTypeSequence);
    for (int i = 0; i < children; ++i)
        sequence->AppendChild(model->NewElementRef(AppString((prefix + std::to_string(i)).c_str())));
    wide->AppendChild(sequence);
    return model;
}

class FilesTest : public ShellTest {
  protected:
    Model* NewModel() {
        Command(CMD_NEW);
        return g_frame->FrontTree()->GetModel();
    }
    int Count(const std::string& text, const std::string& word) {
        int n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    }
};

TEST_F(FilesTest, ModelFilesSaveAndOpenAndACutFileOpensWithoutItsPath) {
    Start();
    Model* model = NewModel();
    model->GetElementDef(AppString("chapter"));
    std::string path = work + "/book.mbf";
    ASSERT_EQ(g_frame->SaveModelFile(model, g_frame, path.c_str()), 1);
    EXPECT_EQ(LastMessage(), "Model written successfully.");
    EXPECT_EQ(Text(model->filePath), path);
    EXPECT_FALSE(model->IsModified());
    std::string saved = HostFile(path);
    ASSERT_GT(saved.size(), 8u);

    ASSERT_EQ(g_frame->OpenModelFile(path.c_str(), g_frame), 1);
    Model* opened = g_frame->FrontTree()->GetModel();
    ASSERT_NE(opened, model);
    EXPECT_EQ(LastMessage(), "Model read successfully.");
    EXPECT_EQ(Text(opened->filePath), path);
    EXPECT_NE(opened->Elements().FindByName(AppString("chapter"), opened->Syntax()->generalNames), nullptr);

    // A file that stops before its end is read as far as it goes, with an error: Save then asks
    // for a name.
    std::string cut = work + "/cut.mbf";
    WriteHostFile(cut, saved.substr(0, saved.size() - 2));
    size_t views = g_frame->treeViews.size();
    g_frame->OpenModelFile(cut.c_str(), g_frame);
    ASSERT_EQ(g_frame->treeViews.size(), views + 1);
    Model* partial = g_frame->FrontTree()->GetModel();
    EXPECT_EQ(partial->filePath.Length(), 0);
    templates.clear();
    Command(CMD_SAVE);
    EXPECT_EQ(templates.size(), 1u) << "the save dialog";
    EXPECT_NE(LastMessage(), "Model read successfully.");

    g_frame->OpenModelFile((work + "/none.mbf").c_str(), g_frame);
    EXPECT_EQ(LastMessage(), "I/O Error reading from " + work + "/none.mbf");
}

TEST_F(FilesTest, AFailedSaveLeavesTheOldFileWhole) {
    Start();
    Model* model = NewModel();
    std::string path = work + "/keep.mbf";
    ASSERT_EQ(g_frame->SaveModelFile(model, g_frame, path.c_str()), 1);
    std::string old = HostFile(path);
    for (int i = 0; i < 40; ++i)
        model->GetElementDef(AppString(("element" + std::to_string(i)).c_str()));
    std::string grown;
    // Fail each file operation of the save in turn: the file is the old one or the new one, never
    // a part of either, and no file is left beside it.
    for (unsigned nth = 1; nth <= 12; ++nth) {
        SCOPED_TRACE(nth);
        standin::FailFileOperation(nth);
        int result = g_frame->SaveModelFile(model, g_frame, path.c_str());
        standin::ResetFailures();
        std::string now = HostFile(path);
        if (result) {
            grown = now;
            EXPECT_NE(now, old) << "a save that says it succeeded wrote the new model";
        } else {
            EXPECT_TRUE(now == old || now == grown) << "size " << now.size();
        }
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(FilesTest, NewModelsAreUntitledWithTheRootUntitled) {
    Start();
    Model* model = NewModel();
    EXPECT_EQ(Text(model->Title()), "Untitled 1");
    EXPECT_EQ(Text(model->RootName()), "Untitled");
    EXPECT_FALSE(model->IsModified());
    EXPECT_EQ(ActiveTitle().rfind("Untitled 1", 0), 0u);
}

// Imports a DTD with the Import command, exports it with the Export command, and has onsgmls
// parse a document against the export.
class ImportExport : public FilesTest {
  protected:
    // `warningsToo`: OpenSP's warnings count as faults.
    void RoundTrip(const char* dtd, const char* root, size_t minimumElements, bool warningsToo = true) {
        struct stat st;
        if (::stat(dtd, &st) != 0) GTEST_SKIP() << dtd << " is not installed (tools/install-deps)";
        Settings(std::string("[Import]\nImpform0=") + shell_test::kImportFormat + "\nAdoptExternal=True\n");
        Start();
        AnswerFiles({dtd});
        Command(CMD_IMPORT);
        ASSERT_EQ(g_frame->treeViews.size(), 1u) << LastMessage();
        Model* model = g_frame->FrontTree()->GetModel();
        EXPECT_GE(model->Elements().Count(), minimumElements);
        EXPECT_EQ(g_prefs.lastDtdPath, dtd);
        EXPECT_FALSE(model->IsModified());
        std::string base = std::string(dtd).substr(std::string(dtd).rfind('/') + 1);
        EXPECT_EQ(Text(model->Title()), base.substr(0, base.rfind('.')));

        // "Include Doctype" (on by default): the export is a document's prolog of the model's root.
        // Entity names that folded together were named by the import; the export goes on.
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDYES; });
        std::string prolog = work + "/prolog.dtd";
        AnswerFiles({prolog});
        Command(CMD_EXPORT);
        std::string text = HostFile(prolog);
        ASSERT_GT(text.size(), 100u) << LastMessage();
        EXPECT_EQ(LastMessage(), "Model written successfully.");
        EXPECT_EQ(text.rfind("<!DOCTYPE " + Text(model->RootName()) + " [\n", 0), 0u) << text.substr(0, 200);
        std::string filter = warningsToo ? "" : " | grep -v ':W: '";
        EXPECT_EQ(
            Shell("SGML_CATALOG_FILES=/etc/sgml/catalog onsgmls -s -wno-valid " + prolog + " 2>&1" + filter),
            "")
            << prolog;

        // Without it, a DTD for a document's declaration to name (the statement file is declined).
        g_prefs.exportProlog = 0;
        std::string exported = work + "/exported.dtd";
        AnswerFiles({exported});
        Command(CMD_EXPORT);
        ASSERT_GT(HostFile(exported).size(), 100u) << LastMessage();
        EXPECT_EQ(HostFile(exported).find("<!DOCTYPE"), std::string::npos);
        std::string doc = work + "/doc.sgm";
        WriteHostFile(doc, "<!DOCTYPE " + std::string(root) + " SYSTEM \"" + exported + "\">\n");
        std::string errors =
            Shell("SGML_CATALOG_FILES=/etc/sgml/catalog onsgmls -s -wno-valid " + doc + " 2>&1" + filter);
        EXPECT_EQ(errors, "") << exported;
    }
};

TEST_F(ImportExport, Html401Strict) {
    RoundTrip(shell_test::kHtmlStrict, "HTML", 70);
}

TEST_F(ImportExport, DocBook45) {
    RoundTrip(shell_test::kDocBook, "book", 300);
}

TEST_F(ImportExport, LinuxDoc96) {
    RoundTrip("/usr/share/sgml/dtd/linuxdoc96.dtd", "linuxdoc", 50);
}

// Its parts are named only in the catalogs ("%common" without a system identifier): the import
// finds them by the name the DTD wrote, though entity names are folded. The export refers to them
// by the folded name, which the catalogs do not know: OpenSP warns and goes on.
TEST_F(ImportExport, LinuxDoc97) {
    RoundTrip("/usr/share/sgml/dtd/linuxdoc97.dtd", "linuxdoc", 40, false);
}

// Entity names are folded by default: two that differ only in case become one. The import names
// them in the message history, and the model's first save and export ask before they write it.
TEST_F(FilesTest, AnImportThatLeftDeclarationsOutAsksBeforeSaveAndExport) {
    std::string dtd = work + "/case.dtd";
    WriteHostFile(dtd, "<!ENTITY eacute SDATA \"[eacute]\">\n<!ENTITY Eacute SDATA \"[Eacute]\">\n"
                       "<!ELEMENT memo - - (#PCDATA)>\n");
    Settings(std::string("[Import]\nImpform0=") + shell_test::kImportFormat + "\n");
    Start();
    AnswerFiles({dtd});
    Command(CMD_IMPORT);
    ASSERT_EQ(g_frame->treeViews.size(), 1u) << LastMessage();
    Model* model = g_frame->FrontTree()->GetModel();
    EXPECT_NE(std::find(templates.begin(), templates.end(), "#1013"), templates.end())
        << "the history opened";
    bool named = false;
    for (auto* c = g_frame->statusPanel->history.FirstCell(); c;
         c = g_frame->statusPanel->history.NextCell(c)) {
        std::string line = Text(*c->data);
        named =
            named || (line.find("Eacute") != std::string::npos && line.find("eacute") != std::string::npos);
    }
    EXPECT_TRUE(named) << LastMessage();

    std::string saved = work + "/case.mbf", exported = work + "/case-out.dtd";
    for (UINT command : {CMD_SAVE, CMD_EXPORT}) {
        SCOPED_TRACE(command);
        boxes.clear();
        templates.clear();
        AnswerFiles({command == CMD_SAVE ? saved : exported});
        Command(command); // the box is answered OK, which is no Yes: nothing is written
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("Message History"), std::string::npos) << boxes[0];
        EXPECT_TRUE(templates.empty()) << "no file dialog";
    }
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_FALSE(std::filesystem::exists(exported));

    standin::SetBoxResponder([this](const standin::ShownBox& box) {
        boxes.push_back(box.text);
        return IDYES;
    });
    boxes.clear();
    AnswerFiles({saved});
    Command(CMD_SAVE);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(Text(model->filePath), saved);
    boxes.clear();
    AnswerFiles({exported});
    Command(CMD_EXPORT);
    EXPECT_TRUE(boxes.empty()) << "asked once: the model as it is was saved";
    EXPECT_TRUE(std::filesystem::exists(exported));
}

TEST_F(FilesTest, ImportWithoutAFormatFailsWithoutAModel) {
    Start();
    AnswerFiles({shell_test::kHtmlStrict});
    Command(CMD_IMPORT);
    EXPECT_TRUE(g_frame->treeViews.empty());
    EXPECT_EQ(g_frame->windowCount, 0);
}

// The parser hands declarations over as it reads; a DTD that breaks far into its text is still
// refused whole: no model, no window.
TEST_F(FilesTest, ADtdBrokenNearItsEndImportsNoModel) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "<!ELEMENT e" + std::to_string(i) + " - O (#PCDATA)>\n";
    text += "<!ELEMNT broken - O EMPTY>\n";
    std::string dtd = work + "/long-broken.dtd";
    WriteHostFile(dtd, text);
    Settings(std::string("[Import]\nImpform0=") + shell_test::kImportFormat + "\n");
    Start();
    AnswerFiles({dtd});
    Command(CMD_IMPORT);
    EXPECT_TRUE(g_frame->treeViews.empty());
    EXPECT_EQ(g_frame->windowCount, 0);
    EXPECT_NE(LastMessage().find("unknown keyword ELEMNT"), std::string::npos) << LastMessage();
}

TEST_F(FilesTest, DoctypeStatementHasTwoBlanksBeforeSystemWithoutAName) {
    Settings("[Export]\nExportProlog=False\n");
    Start();
    Model* model = NewModel();
    std::string exported = work + "/plain.dtd", statement = work + "/plain.dcy";
    AnswerFiles({exported, statement});
    Command(CMD_EXPORT);
    EXPECT_EQ(HostFile(statement), "<!DOCTYPE Untitled  SYSTEM \"" + exported + "\" [ ]>");
    g_frame->SetDoctypeName(model, "memo");
    EXPECT_EQ(g_frame->DoctypeStatement(model), "<!DOCTYPE memo SYSTEM \"" + exported + "\" [ ]>");
}

// The DOCTYPE statement file is saved as every file is: through a link the file it names gets
// the statement and the link stays; on a full disk the old file stays whole, nothing is left
// beside it, and the failure is shown.
TEST_F(FilesTest, DoctypeStatementFilesAreSavedWhole) {
    Settings("[Export]\nExportProlog=False\n");
    Start();
    NewModel();
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDYES; }); // replace it: yes
    std::string exported = work + "/linked.dtd";
    std::string link = work + "/statement.dcy", real = work + "/real/statement.dcy";
    std::filesystem::create_directories(work + "/real");
    WriteHostFile(real, "old");
    std::filesystem::create_symlink("real/statement.dcy", link);
    AnswerFiles({exported, link});
    Command(CMD_EXPORT);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(HostFile(real), "<!DOCTYPE Untitled  SYSTEM \"" + exported + "\" [ ]>");

    int rc = suite_test::RunOnSmallDisk(1 << 20, [&](const std::string& disk) {
        std::string statement = disk + "/full.dcy";
        WriteHostFile(statement, "old");
        if (!suite_test::FillDisk(disk, 0)) return 10;
        AnswerFiles({exported, statement});
        Command(CMD_EXPORT);
        if (HostFile(statement) != "old") return 11;
        if (LastMessage() != "I/O Error writing to " + statement) return 12;
        return suite_test::Listing(disk) == std::vector<std::string>{"filler", "full.dcy"} ? 0 : 13;
    });
    if (rc == suite_test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(rc, 0) << "10: filling, 11: the old file changed, 12: no message, 13: a temporary left";
}

// Linux takes paths of up to 4095 bytes: Save As takes one past Windows' 260 characters, typed
// into the dialog, and the model is written there.
TEST_F(FilesTest, SaveAsTakesAPathOf300Characters) {
    Start();
    Model* model = NewModel();
    std::string folder = work + "/" + std::string(140, 'a') + "/" + std::string(140, 'b');
    std::filesystem::create_directories(folder);
    std::string path = folder + "/long-named-model.mbf";
    ASSERT_GT(path.size(), 300u);
    AnswerFiles({path});
    Command(CMD_SAVE_AS);
    EXPECT_EQ(LastMessage(), "Model written successfully.");
    EXPECT_EQ(Text(model->filePath), path);
    EXPECT_GT(HostFile(path).size(), 8u);
    EXPECT_EQ(Stored("InitValues", "Directory"), folder); // where the next dialog starts
}

// --- clipboard --------------------------------------------------------------------------------------

class ClipboardTest : public FilesTest {
  protected:
    // Copies the sequence of a new wide model; the message id (0 on success).
    UINT CopyWide(int children, const std::string& prefix = "e") {
        Command(CMD_NEW);
        Model* model = WideModel(children, prefix);
        DefNode* wide = model->Elements().FindByName(AppString("wide"), model->Syntax()->generalNames);
        ProxyNode* tree = ProxyTreeOf(static_cast<ContentNode*>(wide->FirstChild()));
        UINT message = 0;
        int placed = g_frame->CopyTreeToClipboard(tree, &message);
        delete tree;
        EXPECT_EQ(placed == 1, message == 0);
        return message;
    }
    int Nodes(const ProxyNode* top) {
        int n = 0;
        std::vector<const TreeNode*> stack{top};
        while (!stack.empty()) {
            const TreeNode* p = stack.back();
            stack.pop_back();
            ++n;
            for (const TreeNode* c = p->FirstChild(); c; c = c->Next())
                stack.push_back(c);
        }
        return n;
    }
    // Replaces the clipboard's block by these bytes.
    void PutBlock(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(::OpenClipboard(g_frame->m_hWnd));
        ::EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        ASSERT_NE(::SetClipboardData(kClipboardFormat, block), nullptr);
        ::CloseClipboard();
    }
    std::vector<uint8_t> TakeBlock() {
        std::vector<uint8_t> bytes;
        if (!::OpenClipboard(g_frame->m_hWnd)) return bytes;
        HANDLE data = ::GetClipboardData(kClipboardFormat);
        if (data) {
            auto* p = static_cast<const uint8_t*>(GlobalLock(data));
            bytes.assign(p, p + GlobalSize(data));
            GlobalUnlock(data);
        }
        ::CloseClipboard();
        return bytes;
    }
};

TEST_F(ClipboardTest, FiveHundredNodesGoFromOneProcessToAnother) {
    int child = suite_test::RunInChild([this] {
        Start();
        UINT message = CopyWide(499);
        Close();
        return static_cast<int>(message);
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(suite_test::WaitForChild(child), 0) << "the copy's message id";
    standin::ForgetClipboard();
    Start();
    g_frame->UpdateMenus();
    EXPECT_FALSE(g_frame->IsDisabled(CMD_PASTE_RIGHT) && g_frame->activeIsTree);
    EXPECT_TRUE(g_frame->IsModelOnClipboard());
    UINT message = 0;
    ProxyNode* shape = g_frame->ReadClipboardTree(&message);
    ASSERT_NE(shape, nullptr) << message;
    EXPECT_EQ(Nodes(shape), 500);
    EXPECT_EQ(shape->target->Type(), kTypeSequence);
    EXPECT_EQ(Text(static_cast<RefNode*>(shape->FirstProxy()->target)->Definition()->name), "e0");
}

TEST_F(ClipboardTest, TooBigBadShapesAndDamagedCountsAreRefused) {
    Start();
    EXPECT_EQ(CopyWide(500), static_cast<UINT>(IDS_TREE_TOO_BIG)) << "501 nodes";
    // Few nodes but a token text longer than a block's 16-bit unit count takes.
    EXPECT_EQ(CopyWide(300, std::string(240, 'n')), static_cast<UINT>(IDS_TREE_TOO_BIG)) << "long names";
    EXPECT_FALSE(g_frame->IsModelOnClipboard()) << "nothing was put on the clipboard";
    ASSERT_EQ(CopyWide(3), 0u);
    std::vector<uint8_t> block = TakeBlock();
    ASSERT_GT(block.size(), 10u);
    size_t units = block[0] | block[1] << 8;
    size_t shapeAt = 2 + 2 * units + 2;
    ASSERT_EQ(block[shapeAt - 2], 4) << "four nodes";

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        UINT message;
    };
    const Case cases[] = {
        {"a leaf with children", [&](std::vector<uint8_t>& b) { b[shapeAt + 3] |= 2; },
         IDS_CLIPBOARD_BAD_TREE},
        {"the top with a sibling", [&](std::vector<uint8_t>& b) { b[shapeAt] |= 1; }, IDS_CLIPBOARD_BAD_TREE},
        {"a missing sibling", [&](std::vector<uint8_t>& b) { b[shapeAt + 3] |= 1; }, IDS_CLIPBOARD_BAD_TREE},
        {"more units than the block holds", [](std::vector<uint8_t>& b) { b[0] = b[1] = 0xFF; },
         IDS_CLIPBOARD_INVALID},
        {"more nodes than the block holds",
         [&](std::vector<uint8_t>& b) { b[shapeAt - 2] = 0xF0, b[shapeAt - 1] = 0x01; },
         IDS_CLIPBOARD_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = block;
        c.damage(bytes);
        PutBlock(bytes);
        UINT message = 0;
        EXPECT_EQ(g_frame->ReadClipboardTree(&message), nullptr);
        EXPECT_EQ(message, c.message);
    }
    // A token stream cut short builds less than the shape names.
    std::vector<uint8_t> cut = block;
    cut[0] = static_cast<uint8_t>(units / 2);
    PutBlock(cut);
    UINT message = 0;
    EXPECT_EQ(g_frame->ReadClipboardTree(&message), nullptr);
    EXPECT_TRUE(message == IDS_CLIPBOARD_INVALID || message == IDS_CLIPBOARD_BAD_TREE) << message;
    PutBlock(block);
    ASSERT_NE(g_frame->ReadClipboardTree(&message), nullptr);
    standin::SetClipboardFailure(true);
    EXPECT_EQ(g_frame->ReadClipboardTree(&message), nullptr);
    EXPECT_EQ(message, static_cast<UINT>(IDS_CLIPBOARD_OPEN));
    standin::SetClipboardFailure(false);
}

} // namespace

namespace {

TEST_F(FilesTest, FilesDroppedOnTheFrameOpenAsModels) {
    Start();
    Model* model = NewModel();
    std::string path = work + "/dropped.mbf";
    ASSERT_EQ(g_frame->SaveModelFile(model, g_frame, path.c_str()), 1);
    RECT r;
    ::GetWindowRect(g_frame->m_hWnd, &r);
    ASSERT_TRUE(standin::DropFiles({path}, POINT{(r.left + r.right) / 2, r.top + 60}));
    Pump();
    EXPECT_EQ(g_frame->treeViews.size(), 2u);
    EXPECT_EQ(Text(g_frame->FrontTree()->GetModel()->filePath), path);
}

} // namespace

namespace {

// A broken DTD is never imported without a word: what the parser stops at, or what it goes on
// after (a second attribute list, a default its declared value does not allow, a second ID
// attribute), opens the message history.
TEST_F(FilesTest, BrokenDtdsOpenTheMessageHistory) {
    const char* dtds[] = {
        "<!ENTITY % m \"(a|b)\">\n<!ELEMENT x - - %m;*>\n<!ELEMENT (a|b) - - EMPTY>\n",
        "<!ELEMENT x - - (a)>\n<!ELEMENT a - - EMPTY>\n<!ATTLIST x p CDATA #IMPLIED>\n<!ATTLIST x q CDATA "
        "#IMPLIED>\n",
        "<!ELEMENT x - - (a)>\n<!ELEMENT a - - EMPTY>\n<!ATTLIST x p NUMBER \"abc\">\n",
        "<!ELEMENT x - - (a)>\n<!ELEMENT a - - EMPTY>\n<!ATTLIST x i ID #IMPLIED j ID #IMPLIED>\n",
    };
    Settings(std::string("[Import]\nImpform0=") + shell_test::kImportFormat + "\n");
    Start();
    int i = 0;
    for (const char* text : dtds) {
        SCOPED_TRACE(text);
        std::string dtd = work + "/broken" + std::to_string(i++) + ".dtd";
        WriteHostFile(dtd, text);
        templates.clear();
        AnswerFiles({dtd});
        Command(CMD_IMPORT);
        EXPECT_NE(std::find(templates.begin(), templates.end(), "#1013"), templates.end());
    }
}

} // namespace
