// Find and Replace over a tree view of a small imported book: breadth-first uniqueness, the
// refusals, Replace All around read-only content, and Cancel putting the view back.
#include "objdlgs.h"
#include "shell_fixture.h"

#include "undo.h"

#include <set>

namespace {

using shell_test::Text;

class FindTest : public shell_test::ImportedModelTest {
  protected:
    void SetUp() override {
        ImportedModelTest::SetUp();
        Import(std::string(SCHEMORA_TEST_SOURCE_DIR) + "/find.dtd");
    }

    // Runs the dialog: `act` on its window, then Cancel or OK.
    void Run(std::function<void(HWND)> act, int close = IDCANCEL) {
        bool done = false;
        Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (done || d.templateName != "#1003") return IDCANCEL;
            done = true;
            act(d.dialog);
            standin::PressDialogButton(d.dialog, close);
            return std::nullopt;
        });
        Command(CMD_FIND);
        Answer(nullptr);
    }

    static void Find(HWND d, const char* name) {
        ::SetDlgItemTextA(d, 300, name);
        standin::PressDialogButton(d, 28);
    }

    // The model node selected in the view, past an occurrence indicator.
    ContentNode* Selected() { return view->selected ? view->selected->SkipOccurrence()->target : nullptr; }
};

TEST_F(FindTest, EveryReferenceIsFoundOnceAndTheSearchWraps) {
    std::vector<ContentNode*> found;
    std::string last;
    Run([&](HWND d) {
        for (int i = 0; i < 4; ++i) {
            Find(d, "title");
            found.push_back(Selected());
        }
    });
    ASSERT_EQ(found.size(), 4u);
    std::set<ContentNode*> distinct(found.begin(), found.end());
    EXPECT_EQ(distinct.size(), 3u) << "book's, chapter's and appendix's titles";
    EXPECT_EQ(found[3], found[0]) << "the search wraps round";
    for (ContentNode* n : found) {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Type(), kTypeElementRef);
    }

    // EMPH lies in PARA, which two elements use: the search holds it once.
    std::vector<ContentNode*> emphs;
    Run([&](HWND d) {
        for (int i = 0; i < 3; ++i) {
            Find(d, "emph");
            emphs.push_back(Selected());
            last = Text(*g_frame->statusPanel->history.LastCell()->data);
        }
    });
    EXPECT_NE(last.find("No occurrences found."), std::string::npos);
    ASSERT_NE(emphs[0], nullptr);
    EXPECT_EQ(emphs[0]->Type(), kTypeElementRef);
    EXPECT_EQ(emphs[1], emphs[0]) << "the only EMPH reference is not found a second time";
}

TEST_F(FindTest, NamesThatCannotBeFoundAreReported) {
    std::vector<std::string> messages;
    Run([&](HWND d) {
        Find(d, "1x");
        messages.push_back(LastMessage());
        Find(d, "nothing");
        messages.push_back(LastMessage());
    });
    EXPECT_EQ(messages, (std::vector<std::string>{"Invalid name to find.", "No occurrences found."}));
}

TEST_F(FindTest, ReplaceAllRetargetsEveryWritableReference) {
    Element("appendix")->MarkReadOnly(this, false);
    std::string message;
    Run(
        [&](HWND d) {
            ::SetDlgItemTextA(d, 300, "title");
            ::SetDlgItemTextA(d, 304, "heading");
            standin::PressDialogButton(d, 32);
            message = LastMessage();
        },
        IDOK);
    EXPECT_EQ(message, "Read-only node(s) ignored.");
    DefNode* heading = Element("heading");
    ASSERT_NE(heading, nullptr) << "the new name's definition is made";
    DefList& elements = model->Elements();
    int readOnly = 0;
    EXPECT_EQ(elements.CountReferences(heading), 2);
    EXPECT_EQ(elements.CountReferences(Element("title"), &readOnly), 1);
    EXPECT_EQ(readOnly, 1);
    model->Undo()->Undo();
    EXPECT_EQ(elements.CountReferences(Element("title")), 2) << "each replacement is one undo step";
}

// Replace All disables the dialog while it works; afterwards the focus is on a control again, so
// that Tab moves it and Escape closes the dialog.
TEST_F(FindTest, AfterReplaceAllTheKeyboardWorksInTheDialog) {
    HWND focusAfter = nullptr, focusAfterTab = nullptr;
    bool focusInDialog = false;
    int round = 0;
    // Keys go through the dialog's own loop between the rounds.
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        if (d.templateName != "#1003") return IDCANCEL;
        switch (round++) {
        case 0:
            ::SetDlgItemTextA(d.dialog, 300, "title");
            ::SetDlgItemTextA(d.dialog, 304, "heading");
            standin::PressDialogButton(d.dialog, 32);
            focusAfter = ::GetFocus();
            focusInDialog = ::IsChild(d.dialog, focusAfter) != FALSE;
            standin::PressKey(VK_TAB);
            return std::nullopt;
        case 1:
            focusAfterTab = ::GetFocus();
            standin::PressKey(VK_ESCAPE);
            return std::nullopt;
        default:
            return 99; // Escape did not close it
        }
    });
    Command(CMD_FIND);
    Answer(nullptr);
    EXPECT_EQ(LastMessage(), "Replace operation complete.");
    EXPECT_TRUE(focusInDialog);
    EXPECT_NE(focusAfterTab, focusAfter) << "Tab moved the focus";
    EXPECT_NE(focusAfterTab, nullptr);
    EXPECT_EQ(round, 2) << "Escape closed the dialog";
}

TEST_F(FindTest, CancelPutsSelectionAndElidedRunsBack) {
    DisplayNode* root = view->Roots();
    ASSERT_NE(root, nullptr);
    DisplayNode* chapter = root->First() ? root->First()->First() : nullptr;
    ASSERT_NE(chapter, nullptr);
    DisplayNode* marker = chapter->After();
    ASSERT_NE(marker, nullptr);
    view->SelectNode(marker);
    DisplayNode* next = marker->Elide();
    (void)next;
    view->RequestUpdate(false);
    view->FlushUpdate();
    view->SelectNode(root);
    ASSERT_TRUE(marker->elided);
    bool openDuring = true;
    Run([&](HWND d) {
        openDuring = marker->elided != 0;
        Find(d, "para");
    });
    EXPECT_FALSE(openDuring) << "the dialog opens the elided runs";
    EXPECT_TRUE(marker->elided) << "Cancel elides them again";
    EXPECT_EQ(view->selected, root);
}

} // namespace
