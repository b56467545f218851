// The preferences sheet, the report export and print dialogs, Save Changes?.
#include "dialogs.h"
#include "report.h"
#include "shell_fixture.h"

#include "win32/commctrl.h"

#include <sys/stat.h>

namespace {

using shell_test::ShellTest;
using shell_test::Text;

// The text is cut at 255 characters by the buffer, which is enough for the short fields read here.
std::string ItemText(HWND dialog, int id) {
    char text[256] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

class DialogsTest : public ShellTest {
  protected:
    // Runs the sheet: `act` works on the active page (each page made active in turn by index),
    // then OK.
    void RunSheet(CPrefTabDlgs& sheet, const std::vector<std::pair<int, std::function<void(HWND)>>>& steps) {
        // The function given to Answer is called again for as long as the dialog is up: returning
        // nullopt leaves the dialog running, while a value ends it. Each call does one step, and
        // the call after the last step presses OK.
        size_t next = 0;
        Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (next < steps.size()) {
                ::SendMessageA(d.dialog, PSM_SETCURSEL, static_cast<WPARAM>(steps[next].first), 0);
                // Read only after the page has been made active, because a property sheet creates
                // a page's window when it is first shown.
                CPropertyPage* page = sheet.GetPage(steps[next].first);
                steps[next].second(page->m_hWnd);
                ++next;
                return std::nullopt;
            }
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        // A failed ASSERT leaves only this helper, not the test that called it. The preferences
        // are applied after DoModal has returned, by the separate call to Apply.
        ASSERT_EQ(sheet.DoModal(), IDOK);
        sheet.Apply();
    }
};

// Types limits out of range and a minimum above the maximum, then checks both the running
// preferences and the stored settings.
TEST_F(DialogsTest, TextPageClampsSizesAndMarginsAndConvertsUnits) {
    Start();
    {
        CPrefTabDlgs sheet(g_frame);
        std::string unitShown, converted, back;
        RunSheet(sheet, {{1, [&](HWND page) {
                              ::SetDlgItemTextA(page, IDC_MARGIN_TOP, "1.00");
                              // The button switches the unit and shows the new one as its label.
                              // 1.00 inch becomes 2.54 cm, and a second press must bring back
                              // exactly 1.00.
                              standin::PressDialogButton(page, IDC_UNIT);
                              unitShown = ItemText(page, IDC_UNIT);
                              converted = ItemText(page, IDC_MARGIN_TOP);
                              standin::PressDialogButton(page, IDC_UNIT);
                              back = ItemText(page, IDC_MARGIN_TOP);
                              ::SetDlgItemTextA(page, IDC_MARGIN_TOP, "-1");
                              ::SetDlgItemTextA(page, IDC_MARGIN_LEFT, "5000");
                              ::SetDlgItemTextA(page, IDC_MIN_SIZE, "14");
                              ::SetDlgItemTextA(page, IDC_MAX_SIZE, "10");
                          }}});
        EXPECT_EQ(unitShown, "cm");
        EXPECT_EQ(converted, "2.54");
        EXPECT_EQ(back, "1.00");
    }
    // The minimum of 14 was above the maximum of 10 and is brought down to it, so both are 10.
    EXPECT_EQ(g_prefs.textSizeMin, 10);
    EXPECT_EQ(g_prefs.textSizeMax, 10);
    // A margin is held between 0 and 1000: -1 becomes 0 and 5000 becomes 1000.
    EXPECT_DOUBLE_EQ(g_prefs.margins[0], 0);
    EXPECT_DOUBLE_EQ(g_prefs.margins[1], 1000);
    // The unit was pressed twice, so it is back at inches.
    EXPECT_EQ(g_prefs.measureInInches, 1);
    EXPECT_EQ(Stored("InitValues", "TextSize"), "10,10");
    EXPECT_EQ(Stored("Report", "Margins"), "0.00,1000.00");
    EXPECT_EQ(Stored("Report", "MeasurementIn"), "inches");
    // No step touched the colours, yet they are written along with the rest.
    EXPECT_EQ(Stored("Colours", "TreeColours2"),
              "C0C0C0,0,FFFFFF,FFFFFF,BFBF00,0,808000,8000,800000,800080,808080");
}

// Checks the mapping between the stored code and the two check boxes in both directions, then
// through the real page.
TEST_F(DialogsTest, OmitTagCodesAndChecks) {
    struct Case {
        int code, start, end;
    };
    // Each row is code, start, end. The code is not a plain bit mask: 1 is end alone, 2 is both
    // and 3 is start alone.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 1}, {3, 1, 0}};
    for (const Case& c : cases) {
        int start = -1, end = -1;
        CPrefPageEntity::OmitChecks(c.code, start, end);
        EXPECT_EQ(start, c.start) << c.code;
        EXPECT_EQ(end, c.end) << c.code;
        EXPECT_EQ(CPrefPageEntity::OmitCode(c.start, c.end), c.code);
    }
    int start = -1, end = -1;
    CPrefPageEntity::OmitChecks(7, start, end);
    // The two results are folded into one number, start as the tens, so 10 means start checked and
    // end not.
    EXPECT_EQ(start * 10 + end, 10) << "any other code shows as 3";

    // Written before Start, so that the program finds the setting when it reads its preferences.
    Settings("[InitValues]\nOmitTag=3\n");
    Start();
    CPrefTabDlgs sheet(g_frame);
    int shownStart = -1, shownEnd = -1;
    RunSheet(sheet, {{2, [&](HWND page) {
                          shownStart = ::IsDlgButtonChecked(page, IDC_OMIT_START);
                          shownEnd = ::IsDlgButtonChecked(page, IDC_OMIT_END);
                      }}});
    EXPECT_EQ(shownStart, 1);
    EXPECT_EQ(shownEnd, 0);
    // Confirming the sheet without a change must store the same code again.
    EXPECT_EQ(Stored("InitValues", "OmitTag"), "3");
}

// With the save box unchecked, changes still apply to the running program, but nothing except that
// choice itself is stored.
TEST_F(DialogsTest, WithoutSavePreferencesOnlySavePrefIsWritten) {
    Start();
    CPrefTabDlgs sheet(g_frame);
    RunSheet(sheet, {{0,
                      [](HWND page) {
                          ::CheckDlgButton(page, IDC_SAVE_PREFS, BST_UNCHECKED);
                          ::CheckDlgButton(page, IDC_MAXIMIZE_CHILD, BST_CHECKED);
                      }},
                     {3, [](HWND page) { ::CheckDlgButton(page, IDC_INCLUDE_DOCTYPE, BST_UNCHECKED); }}});
    EXPECT_EQ(g_prefs.childMaximized, 1) << "the running program changes";
    EXPECT_EQ(g_prefs.exportProlog, 0);
    // The whole stored text is compared, so any other key written by mistake would fail the test.
    EXPECT_EQ(StoredSettings(), "[InitValues]\r\nSavePref=False\r\n");
}

// Opens the dialog twice: the first run chooses a delimiter of its own, the second must start from
// it and then goes back to the tab.
TEST_F(DialogsTest, ReportExportRemembersTheDelimiter) {
    Start();
    char file[256] = "";
    std::string target = work + "/report.txt";
    {
        CReportExportFileDlg dialog("Export Report", file, nullptr);
        Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // The delimiter controls sit in a child dialog, while the file name and the OK button
            // belong to the outer one. Each press therefore has to go to the right window.
            HWND child = dialog.child;
            EXPECT_EQ(::IsDlgButtonChecked(child, IDC_DELIM_TAB), BST_CHECKED);
            standin::PressDialogButton(child, IDC_DELIM_USER);
            ::SetDlgItemTextA(d.dialog, edt1, target.c_str());
            // On the first round the field is empty and OK must be refused. With ";" filled in,
            // the second press is accepted.
            if (ItemText(child, IDC_DELIMITER).empty()) {
                // An empty user-defined delimiter keeps the dialog.
                standin::PressDialogButton(d.dialog, IDOK);
                EXPECT_TRUE(::IsWindow(d.dialog));
                ::SetDlgItemTextA(child, IDC_DELIMITER, ";");
            }
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(g_reportDelimiter, ';');
    {
        CReportExportFileDlg dialog("Export Report", file, nullptr);
        std::string shown;
        int userChecked = -1;
        Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // Read before anything is pressed, so these are the values the dialog opened with.
            shown = ItemText(dialog.child, IDC_DELIMITER);
            userChecked = ::IsDlgButtonChecked(dialog.child, IDC_DELIM_USER);
            standin::PressDialogButton(dialog.child, IDC_DELIM_TAB);
            ::SetDlgItemTextA(d.dialog, edt1, target.c_str());
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(shown, ";");
        EXPECT_EQ(userChecked, BST_CHECKED);
    }
    EXPECT_EQ(g_reportDelimiter, '\t');
    EXPECT_NE(Stored("Report", "ExportDirectory"), "<none>");
}

TEST_F(DialogsTest, PrintModelDefaultsAndAPageRangeBackwardsIsRefused) {
    Start();
    // Layout and point size of zero stand for nothing chosen yet. Confirming the dialog untouched
    // must fill in screen layout and 12 points.
    g_prefs.printLayout = 0;
    g_prefs.printPointSize = 0;
    {
        CPrintModelDlg print(g_frame);
        Answer([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        ASSERT_EQ(print.DoModal(), IDOK);
    }
    EXPECT_EQ(g_prefs.printLayout, IDC_PRINT_SCREEN);
    EXPECT_EQ(g_prefs.printPointSize, 12);

    // The report dialog is used through a pointer to the model dialog, and both must refuse the
    // range in the same way.
    for (bool report : {false, true}) {
        // Names the dialog in the failure message, since both passes run the same checks.
        SCOPED_TRACE(report ? "report" : "model");
        std::unique_ptr<CPrintModelDlg> print(report ? new CPrintReportDlg(g_frame)
                                                     : new CPrintModelDlg(g_frame));
        int rounds = 0;
        bool stayed = false, toSelected = false;
        Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // The first call enters the pages 5 to 3 and presses OK; the second, reached only
            // because the dialog is still open, cancels it.
            if (rounds++ == 0) {
                if (!report) standin::PressDialogButton(d.dialog, IDC_PRINT_TILED);
                standin::PressDialogButton(d.dialog, rad3);
                ::SetDlgItemTextA(d.dialog, edt1, "5");
                ::SetDlgItemTextA(d.dialog, edt2, "3");
                standin::PressDialogButton(d.dialog, IDOK);
                // Taken right after the press: the dialog must still exist and the focus must be
                // in the field for the last page.
                stayed = ::IsWindow(d.dialog) != 0;
                toSelected = ::GetFocus() == ::GetDlgItem(d.dialog, edt2);
                return std::nullopt;
            }
            return 0; // cancelled
        });
        // The cancel of the second call is the expected result. An accepted range would have given
        // IDOK.
        EXPECT_EQ(print->DoModal(), IDCANCEL);
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(toSelected);
    }
}

TEST_F(DialogsTest, SaveChangesYesAsksForAFileAndCancelKeepsThePrompt) {
    StartWithChangedModel();
    // Yes opens the save dialog; cancelling it leaves Save Changes? open; Cancel there keeps the
    // program running.
    std::vector<std::string> seen;
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // A template given by number is named "#" and the number; this one is the Save Changes?
        // prompt, and any other dialog in this run is counted as the file dialog.
        if (d.templateName == "#1049") {
            seen.push_back("ask");
            // The first prompt is answered with Yes. The prompt that comes back after the file
            // dialog was cancelled gets Cancel, which also keeps the run from going round for
            // ever.
            if (seen.size() == 1) {
                standin::PressDialogButton(d.dialog, IDOK);
                return std::nullopt;
            }
            return IDCANCEL;
        }
        seen.push_back("file");
        return 0; // cancelled
    });
    Command(CMD_EXIT);
    EXPECT_EQ(seen, (std::vector<std::string>{"ask", "file", "ask"}));
    // An ASSERT, because the next line reads through the pointer.
    ASSERT_NE(g_frame, nullptr);
    EXPECT_EQ(g_frame->windowCount, 1);

    // Yes with a file name saves the model and closes.
    std::string path = work + "/saved.mbf";
    // The path answers the file dialog, and the function answers the prompt with Yes.
    AnswerFiles({path}, [](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    Command(CMD_CLOSE_WINDOW);
    // Lets messages that are still waiting be handled before the windows are counted.
    Pump();
    EXPECT_EQ(g_frame->windowCount, 0);
    struct stat st;
    // A result of 0 from stat means that the file exists.
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
}

} // namespace

namespace {

// Runs the dialog three times on the same ring: read-only, with three new lines, and with the text
// removed.
TEST_F(DialogsTest, SummaryTextEditsTheCommentLines) {
    Start();
    PtrRing<XString> lines;
    lines.Append(new XString(AppString("first")));
    lines.Append(new XString(AppString("second")));
    auto texts = [&] {
        std::vector<std::string> all;
        for (auto* c = lines.FirstCell(); c; c = lines.NextCell(c))
            all.push_back(Text(*c->data));
        return all;
    };
    // Opens the dialog once and confirms it. The pointers may be null: without typed text the edit
    // stays as it is, and the other two are filled only if wanted.
    auto run = [&](bool readOnly, const char* typed, bool* enabled, std::string* shown) {
        SummaryTextDlg dialog(g_frame, DialogPosition(IDD_SUMMARY), &lines, AppString("Summary of x"),
                              readOnly);
        Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            HWND edit = ::GetDlgItem(d.dialog, IDC_TEXT_EDIT);
            if (enabled) *enabled = ::IsWindowEnabled(edit) != 0;
            if (shown) *shown = ItemText(d.dialog, IDC_TEXT_EDIT);
            if (typed) ::SetWindowTextA(edit, typed);
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
    };
    bool enabled = true;
    std::string shown;
    run(true, nullptr, &enabled, &shown);
    EXPECT_FALSE(enabled) << "read-only";
    // There is a break between the lines but none after the last.
    EXPECT_EQ(shown, "first\r\nsecond");
    // OK in a read-only dialog must leave the ring as it was.
    EXPECT_EQ(texts(), (std::vector<std::string>{"first", "second"}));

    run(false, "one\r\ntwo\r\nthree", nullptr, nullptr);
    EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three"}));
    // This last run also frees the strings, so the ring ends the test empty.
    run(false, "", nullptr, nullptr);
    EXPECT_TRUE(texts().empty()) << "an emptied edit leaves no lines";
}

// Every check box and radio button of the program's dialogs shows its whole label: the text
// after the mark (13 pixels and a gap of 4) fits the button in the dialog's font.
TEST_F(DialogsTest, CheckAndRadioLabelsFitTheirButtons) {
    Start();
    HMODULE module = AfxGetResourceHandle();
    std::vector<WORD> ids;
    ::EnumResourceNamesA(
        module, RT_DIALOG,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR list) -> BOOL {
            // Only templates named by number are collected; for those the name pointer holds the
            // number itself and not a string.
            if (IS_INTRESOURCE(name))
                reinterpret_cast<std::vector<WORD>*>(list)->push_back(
                    static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&ids));
    // Makes sure that the enumeration found the dialogs, since the loop below would pass without
    // checking anything on an empty list.
    ASSERT_GT(ids.size(), 20u);
    int checked = 0;
    for (WORD id : ids) {
        // Each dialog is created from its template alone, with a procedure that handles nothing,
        // so labels and sizes are those of the resource.
        HWND dialog = ::CreateDialogParamA(
            module, MAKEINTRESOURCEA(id), nullptr,
            [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        if (!dialog) continue; // a page of a sheet or a panel that needs its owner's classes
        for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            char cls[32] = "";
            ::GetClassNameA(c, cls, sizeof cls);
            // The low four bits of a button's style hold its kind. In other window classes the
            // same bits mean something else, so the class name is tested as well.
            LONG type = ::GetWindowLongA(c, GWL_STYLE) & 0x0F;
            bool mark = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                        type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
            if (lstrcmpiA(cls, "Button") != 0 || !mark) continue;
            char text[256] = "";
            ::GetWindowTextA(c, text, sizeof text);
            std::string label;
            // Removes the mark of the access key, which takes no width: "&Save" becomes "Save". A
            // doubled "&&" is shown as one, so its first character is kept and its second dropped.
            for (const char* t = text; *t; ++t)
                if (*t != '&' || t[1] == '&') label += *t;
            HDC dc = ::GetDC(c);
            // The label is measured in the font the control uses itself; a fresh context would
            // measure in its default font.
            HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(c, WM_GETFONT, 0, 0)));
            SIZE size{};
            ::GetTextExtentPoint32A(dc, label.c_str(), static_cast<int>(label.size()), &size);
            ::SelectObject(dc, old);
            ::ReleaseDC(c, dc);
            RECT r;
            ::GetClientRect(c, &r);
            // A button 100 pixels wide has 83 left for its label.
            EXPECT_LE(size.cx, r.right - 13 - 4) << "dialog " << id << ": \"" << label << "\"";
            ++checked;
        }
        ::DestroyWindow(dialog);
    }
    // Guards against a pass in which hardly any button was recognized.
    EXPECT_GT(checked, 30);
}

// The message history opens on its newest line, nothing selected, with both scroll bars.
TEST_F(DialogsTest, MessageHistoryShowsTheNewestLineWithNothingSelected) {
    Start();
    // The numbers make every message different, so none is dropped as a repeat, and 40 stay below
    // the history's limit of 100. The last one is shown as an error.
    for (int i = 1; i <= 40; ++i)
        g_frame->ShowMessage(AppString(("message number " + std::to_string(i)).c_str()), i == 40);
    // Started with different values, so the comparison below fails if the edit did not fill them
    // in.
    DWORD start = 1, end = 0;
    int firstVisible = -1, lines = 0;
    LONG style = 0;
    bool focused = false;
    bool shown = false;
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // The dialog posts the messages that place the caret, so the first call only lets them
        // run. Checking at once could see the whole text still selected.
        if (!shown) { // once what the dialog posted itself has run
            shown = true;
            return std::nullopt;
        }
        HWND edit = ::GetDlgItem(d.dialog, IDC_TEXT_EDIT);
        focused = ::GetFocus() == edit;
        ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        firstVisible = static_cast<int>(::SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
        lines = static_cast<int>(::SendMessageA(edit, EM_GETLINECOUNT, 0, 0));
        style = ::GetWindowLongA(edit, GWL_STYLE);
        return IDOK;
    });
    g_frame->statusPanel->ShowHistory();
    EXPECT_TRUE(focused);
    EXPECT_EQ(start, end) << "nothing selected";
    // With about 40 lines the view must have moved well down from the top, where the first visible
    // line would be 0.
    EXPECT_GT(firstVisible, 20) << "scrolled to the newest lines of " << lines;
    EXPECT_NE(style & WS_VSCROLL, 0);
    EXPECT_NE(style & WS_HSCROLL, 0);
}

} // namespace
