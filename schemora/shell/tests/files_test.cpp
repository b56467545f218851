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

using shell_test::HostFile;
using shell_test::Shell;
using shell_test::ShellTest;
using shell_test::Text;
using shell_test::WriteHostFile;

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
    // `uses`: entity references of a document, which the export must declare.
    void RoundTrip(const char* dtd, const char* root, size_t minimumElements, const std::string& uses = "") {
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
        EXPECT_EQ(Shell("SGML_CATALOG_FILES=/etc/sgml/catalog onsgmls -s -wno-valid " + prolog + " 2>&1"), "")
            << prolog;

        // Without it, a DTD for a document's declaration to name (the statement file is declined).
        g_prefs.exportProlog = 0;
        std::string exported = work + "/exported.dtd";
        AnswerFiles({exported});
        Command(CMD_EXPORT);
        ASSERT_GT(HostFile(exported).size(), 100u) << LastMessage();
        EXPECT_EQ(HostFile(exported).find("<!DOCTYPE"), std::string::npos);
        std::string doc = work + "/doc.sgm";
        WriteHostFile(doc, "<!DOCTYPE " + std::string(root) + " SYSTEM \"" + exported + "\">\n" + uses);
        std::string errors =
            Shell("SGML_CATALOG_FILES=/etc/sgml/catalog onsgmls -s -wno-valid " + doc + " 2>&1");
        EXPECT_EQ(errors, "") << exported;
    }
};

// With the default settings (entity names compared without case) every entity keeps its name as
// written, also those that differ from another only in case.
TEST_F(ImportExport, Html20) {
    RoundTrip("/usr/share/sgml/html/dtd/html.dtd", "HTML", 40,
              "<TITLE>t</TITLE><P>&aacute;&Aacute;&yacute;&Yacute;");
}

TEST_F(ImportExport, Html401Strict) {
    RoundTrip(shell_test::kHtmlStrict, "HTML", 70, "<TITLE>t</TITLE><P>&aacute;&Aacute;&alpha;&Alpha;");
}

TEST_F(ImportExport, DocBook45) {
    RoundTrip(shell_test::kDocBook, "book", 300,
              "<book><title>&aacute;&Aacute;&thorn;&THORN;&hellip;</title><chapter><title>t</title>"
              "<para>p</para></chapter></book>");
}

TEST_F(ImportExport, LinuxDoc96) {
    RoundTrip("/usr/share/sgml/dtd/linuxdoc96.dtd", "linuxdoc", 50);
}

// Its parts are named only in the catalogs ("%common" without a system identifier): the import
// finds them by the name the DTD wrote, and the export refers to them by that name.
TEST_F(ImportExport, LinuxDoc97) {
    RoundTrip("/usr/share/sgml/dtd/linuxdoc97.dtd", "linuxdoc", 40);
}

// An import that left a declaration out (a second definition of an attribute) says so in the
// status line without opening the message history over what the user types next. Its first
// Save and Export ask once the file is named: the user who types a name at once ("documents",
// whose "n" is No's mnemonic) names the file, and then answers the box, where only the box's own
// mnemonics answer.
TEST_F(FilesTest, AnIncompleteImportAsksOnceTheFileIsNamed) {
    std::string dtd = work + "/memo.dtd";
    WriteHostFile(dtd, "<!ELEMENT memo - - (#PCDATA)>\n<!ATTLIST memo p CDATA #IMPLIED p NAME #IMPLIED>\n");
    Settings(std::string("[Import]\nImpform0=") + shell_test::kImportFormat +
             "\n[InitValues]\nDirectory=" + work + "\n[Export]\nDirectory=" + work + "\n");
    Start();
    AnswerFiles({dtd});
    Command(CMD_IMPORT);
    ASSERT_EQ(g_frame->treeViews.size(), 1u) << LastMessage();
    Model* model = g_frame->FrontTree()->GetModel();
    EXPECT_EQ(std::find(templates.begin(), templates.end(), "#1013"), templates.end())
        << "the history stays closed";
    EXPECT_EQ(LastMessage(), "Errors: 0, warnings: 1. See the Message History (Ctrl+H).");
    EXPECT_TRUE(InHistory("duplicate definition of attribute P"));

    // Each modal window in turn gets the user's keys: the name and Return, then in the box a
    // letter that is no mnemonic and one that is.
    standin::SetBoxResponder(nullptr);
    struct Step {
        UINT command;
        const char* file;
        const char* answer; // typed into the box
        bool written;
    } steps[] = {
        {CMD_EXPORT, "documents.dtd", "xn", false},
        {CMD_SAVE, "documents.mbf", "xn", false},
        {CMD_SAVE, "documents.mbf", "xy", true},
        {CMD_EXPORT, "documents.dtd", "", true}, // asked once: the model as it is was saved
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.command) + step.answer);
        std::vector<std::string> shown;
        RECT frame, box{};
        ::GetWindowRect(g_frame->m_hWnd, &frame);
        Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            bool common = IsCommonDialog(d.dialog);
            std::string kind = common ? "file" : d.templateName;
            if (!shown.empty() && shown.back() == kind) return std::nullopt; // typed already
            shown.push_back(kind);
            if (common) {
                standin::TypeText("documents");
                standin::PressKey(VK_RETURN);
            } else {
                ::GetWindowRect(d.dialog, &box);
                standin::TypeText(step.answer);
            }
            return std::nullopt;
        });
        Command(step.command);
        std::vector<std::string> expected{"file"};
        if (*step.answer) expected.push_back("#messagebox");
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(std::filesystem::exists(work + "/" + step.file), step.written);
        if (*step.answer) {
            // Centred on the frame as far as the screen lets it be.
            EXPECT_NEAR((box.top + box.bottom) / 2, (frame.top + frame.bottom) / 2, 1);
            EXPECT_TRUE(box.left == 0 ||
                        std::abs((box.left + box.right) / 2 - (frame.left + frame.right) / 2) <= 1);
            EXPECT_LE(box.right - box.left, 1280 * 5 / 8 + 100);
        }
    }
    EXPECT_EQ(Text(model->filePath), work + "/documents.mbf");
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
    EXPECT_TRUE(InHistory("unknown keyword ELEMNT")) << LastMessage();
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

// The user's folders, not the program's: a name on the command line is taken against the folder
// the program was started from, and each file dialog with no folder of its own kept starts there,
// or beside the DTD just imported, the DOCTYPE statement beside the DTD it names.
TEST_F(FilesTest, TheCommandLineAndTheFileDialogsStartWhereTheUserIs) {
    Settings(std::string("[Import]\nImpform0=") + shell_test::kImportFormat +
             "\n[Export]\nExportProlog=False\n");
    Start();
    Model* model = NewModel();
    model->GetElementDef(AppString("memo"));
    ASSERT_EQ(g_frame->SaveModelFile(model, g_frame, (work + "/letter.mbf").c_str()), 1);
    Close();
    std::filesystem::create_directory(work + "/dtds");
    WriteHostFile(work + "/dtds/memo.dtd", "<!ELEMENT memo - - (#PCDATA)>\n");

    char program[MAX_PATH] = "";
    ::GetCurrentDirectoryA(sizeof program, program);
    ASSERT_TRUE(::SetCurrentDirectoryA(work.c_str()));
    Start("letter.mbf");
    ASSERT_EQ(g_frame->treeViews.size(), 1u) << LastMessage();
    EXPECT_EQ(Text(g_frame->FrontTree()->GetModel()->filePath), work + "/letter.mbf");

    // Each file dialog: where it starts, then the name typed into it.
    std::vector<std::string> starts;
    auto answer = [&](std::vector<std::string> names) {
        auto queue = std::make_shared<std::vector<std::string>>(std::move(names));
        Answer([queue, &starts](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (!IsCommonDialog(d.dialog) || queue->empty()) return 0;
            char folder[MAX_PATH] = "";
            ::GetDlgItemTextA(d.dialog, stc1, folder, sizeof folder);
            starts.push_back(folder);
            ::SetDlgItemTextA(d.dialog, edt1, queue->front().c_str());
            queue->erase(queue->begin());
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
    };
    answer({"dtds/memo.dtd"});
    Command(CMD_IMPORT);
    answer({"memo-out.dtd", "memo.dcy"});
    Command(CMD_EXPORT);
    EXPECT_EQ(starts, (std::vector<std::string>{work, work + "/dtds", work + "/dtds"}));
    EXPECT_TRUE(std::filesystem::exists(work + "/dtds/memo-out.dtd"));
    EXPECT_TRUE(std::filesystem::exists(work + "/dtds/memo.dcy"));
    ::SetCurrentDirectoryA(program);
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
// attribute, a notation named but not declared, a NOTATION attribute of an element declared
// EMPTY) is in the message history, and the status line says so.
TEST_F(FilesTest, BrokenDtdsAreReportedInTheMessageHistory) {
    const char* dtds[] = {
        "<!ENTITY % m \"(a|b)\">\n<!ELEMENT x - - %m;*>\n<!ELEMENT (a|b) - - EMPTY>\n",
        "<!ELEMENT x - - (a)>\n<!ELEMENT a - - EMPTY>\n<!ATTLIST x p CDATA #IMPLIED>\n<!ATTLIST x q CDATA "
        "#IMPLIED>\n",
        "<!ELEMENT x - - (a)>\n<!ELEMENT a - - EMPTY>\n<!ATTLIST x p NUMBER \"abc\">\n",
        "<!ELEMENT x - - (a)>\n<!ELEMENT a - - EMPTY>\n<!ATTLIST x i ID #IMPLIED j ID #IMPLIED>\n",
        "<!ELEMENT x - - (#PCDATA)>\n<!ATTLIST x f NOTATION (gif|png) #IMPLIED>\n<!NOTATION gif SYSTEM>\n",
        "<!ELEMENT x - - (a)>\n<!ELEMENT a - O EMPTY>\n<!ATTLIST a f NOTATION (gif) #IMPLIED>\n"
        "<!NOTATION gif SYSTEM>\n",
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
        EXPECT_EQ(std::find(templates.begin(), templates.end(), "#1013"), templates.end());
        EXPECT_EQ(LastMessage(), "Errors: 1, warnings: 0. See the Message History (Ctrl+H).");
        EXPECT_TRUE(InHistory(dtd + ":"));
        EXPECT_EQ(g_frame->statusPanel->colour, RGB(192, 0, 0)) << "in red";
    }
}

} // namespace
