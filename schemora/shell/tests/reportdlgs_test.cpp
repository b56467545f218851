// The report selection and model properties dialogs, and the Browse and Group pickers: their
// row packing and scroll arithmetic as tables, and each dialog run through its responder.
#include "report_fixture.h"
#include "reportdlgs.h"

namespace report_test {
namespace {

// Each row opens with a three-character head, starred on a group's first row and blank after it,
// and each name adds two spaces and itself. Two 8-letter names take 3 + 10 + 10 = 23 and still
// fit, while two 10-letter names would take 27, so the second starts a new row. A group with no
// names still yields one starred row, so it keeps a place in the list.
TEST(GroupRows, NamesArePackedInto23Characters) {
    EXPECT_EQ(PackGroupRows({}), (std::vector<std::string>{"*  "}));
    EXPECT_EQ(PackGroupRows({"aaaaaaaaaa", "bbbbbbbbbb"}),
              (std::vector<std::string>{"*    aaaaaaaaaa", "     bbbbbbbbbb"}));
    EXPECT_EQ(PackGroupRows({"aaaaaaaa", "bbbbbbbb", "cccccccc"}),
              (std::vector<std::string>{"*    aaaaaaaa  bbbbbbbb", "     cccccccc"}));
}

// The two lists are shown side by side, so the shorter side of a group is padded until the next
// starred rows share an index. Here the first group has three member rows against one attribute
// row, so two " " rows are inserted before "*  y". The last group needs no padding: members stay
// at four rows, and the result is 5, the length of the longer list.
TEST(GroupRows, FirstRowsOfEachGroupMeetOnOneRow) {
    std::vector<std::string> members{"*  a", "   b", "   c", "*  d"};
    std::vector<std::string> attributes{"*  x", "*  y", "   z"};
    EXPECT_EQ(AlignGroupRows(members, attributes), 5);
    EXPECT_EQ(attributes, (std::vector<std::string>{"*  x", " ", " ", "*  y", "   z"}));
    EXPECT_EQ(members, (std::vector<std::string>{"*  a", "   b", "   c", "*  d"}));
}

// The highest useful top is rows - visible, which is 25 or 26 here. A line step moves two rows and
// a page step moves visible - 1, leaving one row of overlap. Line up and the page steps stop at
// the ends, as in 20 + 14 = 34 cut to 25. Line down checks the limit before it moves, so 24 goes
// to 26 but 25 stays.
TEST(PickerScroll, BrowseAndGroupArithmetic) {
    struct Case {
        UINT code;
        int top, rows, position, visible, expected;
    } cases[] = {
        {SB_LINEUP, 1, 40, 0, 15, 0},           {SB_LINEUP, 6, 40, 0, 15, 4},
        {SB_LINEDOWN, 24, 40, 0, 15, 26},       {SB_LINEDOWN, 25, 40, 0, 15, 25},
        {SB_PAGEUP, 14, 40, 0, 15, 0},          {SB_PAGEUP, 20, 40, 0, 15, 6},
        {SB_PAGEDOWN, 0, 40, 0, 15, 14},        {SB_PAGEDOWN, 20, 40, 0, 15, 25},
        {SB_PAGEDOWN, 25, 40, 0, 15, 25},       {SB_THUMBPOSITION, 0, 40, 50, 15, 12},
        {SB_THUMBPOSITION, 0, 40, 100, 15, 25}, {SB_ENDSCROLL, 7, 40, 0, 15, 7},
        {SB_PAGEUP, 13, 40, 0, 14, 0},          {SB_PAGEUP, 20, 40, 0, 14, 7},
        {SB_PAGEDOWN, 0, 40, 0, 14, 13},        {SB_PAGEDOWN, 20, 40, 0, 14, 26},
        {SB_LINEDOWN, 26, 40, 0, 14, 26},       {SB_THUMBPOSITION, 0, 40, 50, 14, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollPickerTop(c.code, c.top, c.rows, c.position, c.visible), c.expected)
            << c.code << " " << c.top << " " << c.visible;
    // The position is a percentage of the highest top: 14 * 100 / 25 = 56. The thumb cases above
    // go the other way and drop the fraction, so 50 * 25 / 100 gives 12.
    EXPECT_EQ(PickerScrollPosition(14, 40, 15), 56);
    // When all the rows fit, the divisor rows - visible is zero, and the answer is 0.
    EXPECT_EQ(PickerScrollPosition(14, 15, 15), 0);
    EXPECT_EQ(PickerScrollPosition(13, 40, 14), 50);
}

class DialogTest : public ReportTest {
  protected:
    // Runs the report selection with `act` on its window, then OK; gives what it chose.
    struct Chosen {
        // The -1 values are neither of the expected 0 or 1, so a slot the dialog never wrote shows
        // up in the checks.
        int kind = 0, byName = -1, all = -1;
        std::string from, to, caption, fromLabel;
        INT_PTR result = 0;
    };
    // The caption and the From label are read before `act` runs, so they show the state the dialog
    // opened with, not the one `act` leaves. With `ok` false no button is pressed and the handler
    // answers IDCANCEL itself.
    Chosen Select(std::function<void(HWND)> act, bool ok = true) {
        Chosen chosen;
        Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            char text[128] = "";
            ::GetDlgItemTextA(d.dialog, 604, text, sizeof text);
            chosen.caption = text;
            ::GetDlgItemTextA(d.dialog, 364, text, sizeof text);
            chosen.fromLabel = text;
            // Passing nullptr gives an empty std::function, and calling that would throw.
            if (act) act(d.dialog);
            if (!ok) return IDCANCEL;
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        XString from, to;
        CReportSelectDlg dialog(g_frame, &chosen.kind, &chosen.byName, &chosen.all, &from, &to);
        chosen.result = dialog.DoModal();
        chosen.from = Text(from);
        chosen.to = Text(to);
        // The handler holds references to this call's locals, so it must be replaced before they
        // go out of scope.
        Answer(nullptr);
        return chosen;
    }
};

TEST_F(DialogTest, ReportChoicesAreRememberedByAnAcceptedRunOnly) {
    // The choices are global and outlive a dialog, so they are reset to keep the first run
    // independent of earlier tests. The four runs below then build on each other and must stay in
    // this order.
    g_reportChoices = ReportChoices{};
    Chosen first = Select(nullptr);
    EXPECT_EQ(first.kind, kReportDefinitions);
    EXPECT_EQ(first.caption, "Elements / Parameter Entities To Report");
    EXPECT_EQ(first.fromLabel, "&From Name:");
    EXPECT_EQ(first.byName, 1);
    EXPECT_EQ(first.all, 1);

    // Setting a list selection or a radio button by message sends the dialog no notification, so
    // each change is followed by the WM_COMMAND that a user's click would have caused.
    Chosen second = Select([](HWND d) {
        ::SendDlgItemMessageA(d, 533, LB_SETCURSEL, 6, 0);
        ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(533, LBN_SELCHANGE), 0);
        ::CheckRadioButton(d, 492, 493, 493);
        ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(493, BN_CLICKED), 0);
        ::SetDlgItemTextA(d, 330, "  b  c ");
        ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(330, EN_SETFOCUS), 0); // switches to Range
        ::SetDlgItemTextA(d, 331, "p");
        char label[64] = "";
        ::GetDlgItemTextA(d, 365, label, sizeof label);
        EXPECT_STREQ(label, "&To Title:");
    });
    EXPECT_EQ(second.kind, kReportModelSummary);
    EXPECT_EQ(second.byName, 0);
    EXPECT_EQ(second.all, 0);
    // Blanks are trimmed at both ends, while the double space inside the text is kept.
    EXPECT_EQ(second.from, "b  c");
    EXPECT_EQ(second.to, "p");

    Chosen cancelled = Select(
        [](HWND d) {
            ::SendDlgItemMessageA(d, 533, LB_SETCURSEL, 1, 0);
            ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(533, LBN_SELCHANGE), 0);
        },
        false);
    EXPECT_EQ(cancelled.kind, kReportAttributes) << "the kind slot follows the list even when cancelled";
    EXPECT_EQ(cancelled.caption, "Model Summary To Report");

    // Each run gets fresh slots, so the summary kind and "b  c" must come from the remembered
    // choices. The cancelled run had moved its own kind slot to attributes, yet that did not carry
    // over.
    Chosen third = Select(nullptr);
    EXPECT_EQ(third.kind, kReportModelSummary);
    EXPECT_EQ(third.fromLabel, "&From Title:");
    EXPECT_EQ(third.from, "b  c");
    EXPECT_EQ(third.all, 0);
}

TEST_F(DialogTest, ADoubleClickOnAKindClosesAsOk) {
    g_reportChoices = ReportChoices{};
    Chosen chosen;
    // OK is never pressed here; the double-click notification alone has to end the dialog with
    // IDOK.
    Answer([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        ::SendDlgItemMessageA(d.dialog, 533, LB_SETCURSEL, 2, 0);
        ::SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(533, LBN_DBLCLK), 0);
        return std::nullopt;
    });
    XString from, to;
    CReportSelectDlg dialog(g_frame, &chosen.kind, &chosen.byName, &chosen.all, &from, &to);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(chosen.kind, kReportElementAttributes);
    EXPECT_EQ(g_reportChoices.index, 2);
}

// The handler is installed before the command is sent, because the dialog runs inside that
// command. The name typed in lower case is found as the root CHAPTER, but the title and the
// doctype statement keep the typed spelling.
TEST_F(DialogTest, ModelPropertiesSetTitleAndRootAndRefuseAnUnknownRoot) {
    Answer([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        ::SetDlgItemTextA(d.dialog, 302, "nothing");
        standin::PressDialogButton(d.dialog, IDOK); // refused: stays
        EXPECT_TRUE(::IsWindow(d.dialog));
        ::SetDlgItemTextA(d.dialog, 302, "chapter");
        ::SetDlgItemTextA(d.dialog, 316, "   ");
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    Command(CMD_MODEL);
    Answer(nullptr);
    EXPECT_EQ(Text(model->RootName()), "CHAPTER");
    EXPECT_EQ(Text(model->Title()), "chapter") << "a blank title takes the root's name";
    EXPECT_EQ(g_frame->DoctypeStatement(model).find("chapter") != std::string::npos, true);
}

TEST_F(DialogTest, ReadOnlyModelsAreEditableOnlyAfterNewCopy) {
    // Both fields start nonzero so that their clearing by the accepted copy can be seen.
    model->readOnlyFlag = 1;
    model->originWord = 7;
    bool disabled = false;
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // The state is sampled before command 52 enables the fields. The flag starts false, so the
        // test also fails if the dialog never opens.
        disabled = !::IsWindowEnabled(::GetDlgItem(d.dialog, 316)) &&
                   !::IsWindowEnabled(::GetDlgItem(d.dialog, 302)) &&
                   !::IsWindowEnabled(::GetDlgItem(d.dialog, 48));
        ::SendMessageA(d.dialog, WM_COMMAND, 52, 0);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(d.dialog, 316)));
        ::SetDlgItemTextA(d.dialog, 316, "Copy");
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    CModelPropertiesDlg dialog(g_frame, g_frame->FrontTree());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    Answer(nullptr);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(model->readOnlyFlag, 0);
    EXPECT_EQ(model->originWord, 0u);
    EXPECT_EQ(Text(model->Title()), "Copy");
}

TEST_F(DialogTest, BrowseListsNamesSortedWithTheirTitlesAndAsksForASelection) {
    std::vector<std::string> names, titles;
    // The slot starts with text of its own, so the final check proves that it was overwritten.
    XString chosen = FromText("kept");
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        HWND n = ::GetDlgItem(d.dialog, 532), t = ::GetDlgItem(d.dialog, 531);
        // One index reads both lists, since row i of each must describe the same definition.
        for (int i = 0; i < ::SendMessageA(n, LB_GETCOUNT, 0, 0); ++i) {
            char text[64] = "";
            ::SendMessageA(n, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            names.push_back(text);
            ::SendMessageA(t, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            titles.push_back(text);
        }
        char caption[64] = "";
        ::GetWindowTextA(d.dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "Browse Parameter Entities - Model");
        ::SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(531, LBN_DBLCLK), 0);
        // No row was selected by the test before the double-click on the titles list, and the
        // first name is the expected result.
        return std::nullopt;
    });
    CBrowseDlg browse(g_frame, g_frame->FrontTree(), &chosen, false);
    EXPECT_EQ(browse.DoModal(), IDOK);
    Answer(nullptr);
    // This has to be an assertion that stops the test, because names[0] is read below.
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names, titles) << "imported definitions are titled by their names";
    EXPECT_EQ(names[0].find('%'), std::string::npos);
    EXPECT_EQ(Text(chosen), names[0]);

    XString name, title;
    Answer([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        standin::PressDialogButton(d.dialog, IDOK); // nothing selected: stays
        EXPECT_TRUE(::IsWindow(d.dialog));
        return IDCANCEL;
    });
    CBrowseAttributesDlg attributes(g_frame, g_frame->FrontTree(), &name, &title);
    EXPECT_EQ(attributes.DoModal(), IDCANCEL);
    Answer(nullptr);
    EXPECT_EQ(LastMessage(), "Select an attribute");
    EXPECT_EQ(name.Length(), 0);
}

TEST_F(DialogTest, GroupJoinsTheChosenListAndSelectsWholeGroups) {
    // BR must exist and start without an attribute list; otherwise the last check could pass
    // without the dialog having joined it to anything.
    DefNode* br = model->Elements().FindByName(FromText("BR"), model->Syntax()->generalNames);
    ASSERT_NE(br, nullptr);
    ASSERT_EQ(br->attList, nullptr);
    AttList* slot = nullptr;
    std::vector<int> selected;
    AttList* second = nullptr;
    int n = 0;
    // Takes the second list in model order, which is what the second starred row is expected to
    // stand for.
    for (auto* c = model->ElementAttLists().FirstCell(); c; c = model->ElementAttLists().NextCell(c))
        if (++n == 2) second = c->data;
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        standin::PressDialogButton(d.dialog, IDOK); // no group yet: stays
        EXPECT_TRUE(::IsWindow(d.dialog));
        HWND members = ::GetDlgItem(d.dialog, 502);
        // The second group's first row.
        int row = -1, stars = 0;
        // A group can span several rows, so stars are counted rather than rows, and the search
        // stops at the second star.
        for (int i = 0; i < ::SendMessageA(members, LB_GETCOUNT, 0, 0) && row < 0; ++i) {
            char text[64] = "";
            ::SendMessageA(members, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            if (text[0] == '*' && ++stars == 2) row = i;
        }
        ::SendMessageA(members, LB_SETCARETINDEX, row, 0);
        ::SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(502, LBN_SELCHANGE), 0);
        // The test moved the caret and sent the notification but selected nothing, so any selected
        // row found here was selected by the dialog. LB_GETSEL gives a negative value on error,
        // hence the test for more than zero.
        for (int i = 0; i < ::SendMessageA(members, LB_GETCOUNT, 0, 0); ++i)
            if (::SendMessageA(members, LB_GETSEL, i, 0) > 0) selected.push_back(i);
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    {
        CGroupDlg group(g_frame, g_frame->FrontTree(), &slot, FromText("BR"), false);
        EXPECT_EQ(group.DoModal(), IDOK);
        // The ordinal counts from one, so the second group is 2.
        EXPECT_EQ(group.ordinal, 2);
    }
    Answer(nullptr);
    EXPECT_EQ(LastMessage(), "Select an element group");
    EXPECT_FALSE(selected.empty());
    // Pointers are compared: the caller's slot and BR must both refer to the existing list itself,
    // not to a copy with equal contents.
    EXPECT_EQ(slot, second);
    EXPECT_EQ(br->attList, second);
}

} // namespace
} // namespace report_test
